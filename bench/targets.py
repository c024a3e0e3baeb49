"""The targets a row is judged by.

A target judges a row's figures as the record keeps them (values, shown
texts, notes, the ratio to the library ceiling), together with the other
rows of the record, so that a row may be held against another one. Each
judgement is (rule, evidence, holds), holds None where a figure is missing.
"""
from units import speed_ratio

MINE = "multisum"


def figure_text(row, contender):
    if contender not in row.values:
        return row.notes.get(contender, "no figure")
    return f"{row.shown[contender]} {row.unit}"


class Target:
    rule = ""

    def applies(self, row):
        return True


class AheadOfPeers(Target):
    """Ahead of every other contender; behind a peer in SAME_CODE (one that
    runs the very library code multisum runs) by at most 3% passes too."""

    def __init__(self, same_code=()):
        self.same_code = set(same_code)
        self.rule = ("ahead of every peer, or within 3% of the fastest that runs the same "
                     "libcrypto code" if self.same_code else "ahead of every peer")

    def judge(self, row, rows):
        mine, others = row.values.get(MINE), row.others_values()
        if not mine or not others:
            return None, figure_text(row, MINE)
        ratio = {peer: speed_ratio(row.higher_is_better, mine, value)
                 for peer, value in others.items()}
        fastest_same = max((v for p, v in others.items() if p in self.same_code), default=None)
        holds = all(ratio[peer] > 1 or (peer in self.same_code and speed_ratio(
            row.higher_is_better, mine, fastest_same) >= 0.97) for peer in others)
        return holds, ", ".join(f"{ratio[peer]:.2f}× {peer}" for peer in others)


class Versus(Target):
    """multisum's figure against one other: contender THAN of the row, or
    (row name, contender) of another row. Holds when multisum's speed ratio
    is at least AT_LEAST (above it when STRICT). An OPTIONAL comparison is
    left out where THAN was not even tried (a peer without the algorithm)."""

    def __init__(self, rule, than, at_least=1.0, strict=False, optional=False):
        self.rule, self.than, self.at_least = rule, than, at_least
        self.strict, self.optional = strict, optional

    def other(self, row, rows):
        if isinstance(self.than, tuple):
            name, contender = self.than
            other = rows.get(name)
            return (other, contender) if other else (None, contender)
        return row, self.than

    def applies(self, row):
        tried = isinstance(self.than, tuple) or self.than in row.values or self.than in row.notes
        return tried or not self.optional

    def judge(self, row, rows):
        mine = row.values.get(MINE)
        other, contender = self.other(row, rows)
        theirs = other.values.get(contender) if other else None
        evidence = (f"{figure_text(row, MINE)} vs "
                    f"{figure_text(other, contender) if other else 'no figure'}")
        if not mine or not theirs:
            return None, evidence
        return self.holds(speed_ratio(row.higher_is_better, mine, theirs)), evidence

    def holds(self, ratio):
        return ratio > self.at_least if self.strict else ratio >= self.at_least


class Matches(Versus):
    """multisum's figure equal to another's within TOLERANCE either way."""

    def __init__(self, rule, than, tolerance):
        super().__init__(rule, than)
        self.tolerance = tolerance

    def holds(self, ratio):
        return abs(ratio - 1) <= self.tolerance


class Under(Target):
    """multisum's figure below LIMIT, in the row's unit."""

    def __init__(self, limit):
        self.limit = limit

    def judge(self, row, rows):
        self.rule = f"under {self.limit} {row.unit}"
        mine = row.values.get(MINE)
        if mine is None:
            return None, figure_text(row, MINE)
        return mine < self.limit, f"{mine:,.2f} {row.unit}"


class NearCeiling(Target):
    """multisum's rate at least AT_LEAST times the row's library ceiling."""

    def __init__(self, at_least):
        self.at_least = at_least
        self.rule = f"within {1 - at_least:.0%} of the library ceiling"

    def judge(self, row, rows):
        ratio = row.ceiling_ratio
        if ratio is None:
            return None, figure_text(row, MINE) if MINE not in row.values else "no ceiling figure"
        return ratio >= self.at_least, f"{ratio:.2f}× the ceiling"


def faster_than(peer, strict=True, optional=True, how=""):
    return Versus(f"faster than {peer}{how}", peer, strict=strict, optional=optional)


def ahead_of(peer, how=""):
    return Versus(f"ahead of {peer}{how}", peer, strict=True, optional=True)


def times_one_job(factor):
    return Versus(f"at least {factor}× as fast as one job", "one job", at_least=factor)


def at_most_times(factor, than, what):
    return Versus(f"at most {factor}× the time of {what}", than, at_least=1 / factor)


def judge(targets, row, rows):
    """The row's verdicts: [rule, evidence, holds] for each target that
    applies."""
    verdicts = []
    for target in targets:
        if target.applies(row):
            holds, evidence = target.judge(row, rows)
            verdicts.append([target.rule, evidence, holds])
    return verdicts
