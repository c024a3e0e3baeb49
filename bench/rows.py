"""The parts a row of the benchmark table is declared with: the unit that
reads and shows its figures, and the targets it is judged by.

A row names its source, the measurement that bench/run.sh made under that
name; each figure of the row belongs to a contender ("multisum", a peer, or
another way of multisum's, such as "file digest").

Every ratio is a speed ratio, so that above 1.00x always means better for
multisum: faster for times and throughputs, lighter for memory.
"""
from dataclasses import dataclass, field

import measurements
from algorithms import Algorithm

MIB = 1 << 20
SMALL_BLOCK, LARGE_BLOCK = 8192, 1 << 20
MINE = "multisum"


# ------------------------------------------------------------------ units

class Throughput:
    """Hyperfine medians of digesting SIZE bytes, shown in MiB/s."""
    name = "MiB/s"
    higher_is_better = True

    def __init__(self, size):
        self.size = size

    def load(self, measure, source):
        return {contender: self.size / seconds / MIB
                for contender, seconds in measurements.median_seconds(measure, source).items()}

    def show(self, value):
        return f"{value:,.0f}"

    def bytes_per_second(self, value):
        return value * MIB


class Time:
    """Hyperfine medians in seconds times SCALE; with SIZE, the bytes each
    run digests, a time also gives a rate to hold against the ceiling."""
    higher_is_better = False

    def __init__(self, name, scale=1.0, digits=3, size=None):
        self.name, self.scale, self.digits, self.size = name, scale, digits, size

    def load(self, measure, source):
        return {contender: seconds * self.scale
                for contender, seconds in measurements.median_seconds(measure, source).items()}

    def show(self, value):
        return f"{value:,.{self.digits}f}"

    def bytes_per_second(self, value):
        return None if self.size is None else self.size / (value / self.scale)


class PeakMemory:
    """Medians of the peak resident memory that GNU time measured."""
    name = "MiB"
    higher_is_better = False

    def load(self, measure, source):
        figures = {contender: measurements.peak_memory_mib(path)
                   for contender, path in measurements.per_contender(measure, source, ".rss").items()}
        return {contender: mib for contender, mib in figures.items() if mib is not None}

    def show(self, value):
        return f"{value:,.1f}"

    def bytes_per_second(self, value):
        return None


class ReadCalls:
    """Read calls that strace counted on a file of SIZE bytes, shown with
    the bytes per call; a count is no speed, so it has no ratio."""
    name = "calls × size"
    higher_is_better = None

    def __init__(self, size):
        self.size = size

    def load(self, measure, source):
        figures = {contender: measurements.read_calls(path)
                   for contender, path in measurements.per_contender(measure, source, ".txt").items()}
        return {contender: calls for contender, calls in figures.items() if calls}

    def show(self, calls):
        return f"{calls:,} × {self.size / calls / 1024:,.1f} KiB"

    def bytes_per_second(self, value):
        return None


def speed_ratio(unit, mine, theirs):
    """How many times better MINE is than THEIRS; None without both."""
    if unit.higher_is_better is None or not mine or not theirs:
        return None
    return mine / theirs if unit.higher_is_better else theirs / mine


# ------------------------------------------------------------------- rows

@dataclass
class Row:
    label: str
    source: str
    unit: object
    targets: tuple = ()
    algorithm: Algorithm | None = None  # the ceiling columns are this one's
    ceiling_block: int | None = None    # the ceiling that "÷ ceiling" divides by
    chart_label: str | None = None      # its cluster's name in a chart, if in one
    values: dict = field(default_factory=dict)  # contender -> figure
    notes: dict = field(default_factory=dict)   # contender -> why no figure

    def load(self, measure):
        self.values = self.unit.load(measure, self.source)
        self.notes = measurements.notes(measure, self.source)

    @property
    def mine(self):
        return self.values.get(MINE)

    def others(self):
        return {name: value for name, value in self.values.items() if name != MINE}

    def best_other(self):
        figures = list(self.others().values())
        if not figures or self.unit.higher_is_better is None:
            return None
        return max(figures) if self.unit.higher_is_better else min(figures)

    def ratio_to_best(self, value):
        return speed_ratio(self.unit, value, self.best_other())

    def ceiling(self, ceilings, block):
        if self.algorithm is None or block is None:
            return None
        return ceilings.get((self.algorithm.command, block))

    def ratio_to_ceiling(self, ceilings):
        ceiling = self.ceiling(ceilings, self.ceiling_block)
        rate = self.unit.bytes_per_second(self.mine) if self.mine else None
        return rate / ceiling if rate and ceiling else None

    def missing_text(self):
        return self.notes.get(MINE, "no figure")

    def figure_text(self, value):
        return f"{self.unit.show(value)} {self.unit.name}"


@dataclass
class Context:
    """What a target may look at beyond its own row."""
    rows: dict      # source -> row
    ceilings: dict  # (command, block) -> bytes per second


# ---------------------------------------------------------------- targets

def mark(holds):
    return "—" if holds is None else ("met" if holds else "**missed**")


class Judged:
    """A target that holds or not; RULE says what it asks."""
    rule = ""

    def applies(self, row):
        return True

    def part(self, row, context):
        if not self.applies(row):
            return None
        holds, evidence = self.judge(row, context)
        return f"{self.rule} ({evidence}): {mark(holds)}"


class AheadOfPeers(Judged):
    """Ahead of every other contender; behind a peer in SAME_CODE (one that
    runs the very library code multisum runs) by at most 3% passes too."""

    def __init__(self, same_code):
        self.same_code = set(same_code)
        self.rule = ("ahead of every peer, or within 3% of the fastest that runs the same "
                     "libcrypto code" if self.same_code else "ahead of every peer")

    def judge(self, row, context):
        mine, others = row.mine, row.others()
        if not mine or not others:
            return None, row.missing_text()
        fastest_same = max((v for p, v in others.items() if p in self.same_code), default=None)
        holds = all(speed_ratio(row.unit, mine, value) > 1
                    or (peer in self.same_code and speed_ratio(row.unit, mine, fastest_same) >= 0.97)
                    for peer, value in others.items())
        return holds, ", ".join(f"{speed_ratio(row.unit, mine, value):.2f}× {peer}"
                                for peer, value in others.items())


class Versus(Judged):
    """multisum's figure against one other: contender THAN of the row, or
    (source, contender) of another row. Holds when multisum's speed ratio
    is at least AT_LEAST (above it when STRICT). An OPTIONAL comparison is
    left out where THAN was not even tried (a peer without the algorithm)."""

    def __init__(self, rule, than, at_least=1.0, strict=False, optional=False):
        self.rule, self.than, self.at_least = rule, than, at_least
        self.strict, self.optional = strict, optional

    def other(self, row, context):
        if isinstance(self.than, tuple):
            source, contender = self.than
            other = context.rows.get(source)
            return other.values.get(contender) if other else None
        return row.values.get(self.than)

    def applies(self, row):
        tried = isinstance(self.than, tuple) or self.than in row.values or self.than in row.notes
        return tried or not self.optional

    def judge(self, row, context):
        mine, theirs = row.mine, self.other(row, context)
        evidence = (f"{row.figure_text(mine) if mine else row.missing_text()} vs "
                    f"{row.figure_text(theirs) if theirs else 'no figure'}")
        if not mine or not theirs:
            return None, evidence
        return self.holds(speed_ratio(row.unit, mine, theirs)), evidence

    def holds(self, ratio):
        return ratio > self.at_least if self.strict else ratio >= self.at_least


class Matches(Versus):
    """multisum's figure equal to another's, as Versus names it, within
    TOLERANCE either way: neither side ahead by more."""

    def __init__(self, rule, than, tolerance):
        super().__init__(rule, than)
        self.tolerance = tolerance

    def holds(self, ratio):
        return abs(ratio - 1) <= self.tolerance


class Under(Judged):
    """multisum's figure below LIMIT, in the row's unit."""

    def __init__(self, limit, unit_name):
        self.limit = limit
        self.rule = f"under {limit} {unit_name}"

    def judge(self, row, context):
        if row.mine is None:
            return None, row.missing_text()
        return row.mine < self.limit, f"{row.mine:,.2f} {row.unit.name}"


class NearCeiling(Judged):
    """multisum's rate at least AT_LEAST times the row's library ceiling."""

    def __init__(self, at_least):
        self.at_least = at_least
        self.rule = f"within {1 - at_least:.0%} of the library ceiling"

    def judge(self, row, context):
        ratio = row.ratio_to_ceiling(context.ceilings)
        if ratio is None:
            return None, row.missing_text() if row.mine is None else "no ceiling figure"
        return ratio >= self.at_least, f"{ratio:.2f}× the ceiling"


class Record:
    """No target: the figure is reported for the record."""

    def part(self, row, context):
        if row.mine is None:
            return row.missing_text()
        return row.figure_text(row.mine)


def verdict_line(row, context):
    """The row's targets on one line, each with its figures and whether it
    holds; None for a row without targets. Without multisum's figure the
    rules are named once, with the reason."""
    rules = [t.rule for t in row.targets if isinstance(t, Judged) and t.applies(row)]
    if row.mine is None and rules:
        return f"- {row.label}: {'; '.join(rules)}: — ({row.missing_text()})"
    parts = [p for p in (t.part(row, context) for t in row.targets) if p is not None]
    return f"- {row.label}: " + "; ".join(parts) if parts else None
