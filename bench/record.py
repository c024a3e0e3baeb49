"""The record: record.json (every row's figures, where and when they were
measured, each target met or missed), latest.md made from it, the charts,
and the README's table of headline ratios between its markers.

Everything here reads the record alone, so that the record can be written
again, merged with a run of a few rows, or its README table redrawn,
without measuring.
"""
import json
from dataclasses import asdict, dataclass, field
from pathlib import Path

import chart
from targets import MINE
from units import MIB, speed_ratio

README_START = "<!-- The harness writes this table (bench/run.sh); do not edit it by hand. -->"
README_END = "<!-- End of the harness's table. -->"


@dataclass
class Figures:
    """One row of the record."""
    name: str
    label: str
    group: str
    unit: str
    higher_is_better: bool | None
    values: dict = field(default_factory=dict)   # contender -> figure
    shown: dict = field(default_factory=dict)    # contender -> figure as shown
    notes: dict = field(default_factory=dict)    # contender -> why no figure
    own: list = field(default_factory=list)      # contenders that are multisum's other ways
    cpu: dict = field(default_factory=dict)      # contender -> [user s, kernel s] a run
    seconds: dict = field(default_factory=dict)  # contender -> median wall-clock s a run
    runs: int = 0
    ceiling: dict = field(default_factory=dict)  # "8 KiB"/"1 MiB" -> bytes per second
    ceiling_ratio: float | None = None
    verdicts: list = field(default_factory=list)  # [rule, evidence, holds]
    processors: list = field(default_factory=list)
    busy: int | None = None                      # the processor kept busy meanwhile
    round_trip: list = field(default_factory=list)  # ns, before and after
    load: list = field(default_factory=list)     # load average before and after
    others: float = 0.0                          # share of its processors others took
    wall: float = 0.0                            # seconds its measurement took
    date: str = ""
    chart: str | None = None
    algorithm: str | None = None
    headlines: list = field(default_factory=list)  # [text, against]
    note: str | None = None

    def others_values(self):
        return {k: v for k, v in self.values.items() if k != MINE}

    def best_other(self, peers_only=False):
        figures = [v for k, v in self.others_values().items()
                   if not (peers_only and k in self.own)]
        if not figures or self.higher_is_better is None:
            return None
        return max(figures) if self.higher_is_better else min(figures)


# ------------------------------------------------------------------ files

def load(path):
    """The record at PATH, or an empty one."""
    if not Path(path).exists():
        return {"runs": [], "ceiling": {}, "rows": []}
    record = json.loads(Path(path).read_text())
    record["rows"] = [Figures(**row) for row in record["rows"]]
    return record


def save(record, path):
    plain = dict(record, rows=[asdict(row) for row in record["rows"]])
    Path(path).write_text(json.dumps(plain, indent=1, ensure_ascii=False) + "\n")


def merge(old, new, order):
    """OLD with NEW's rows in place of its rows of the same names, in the
    declared ORDER; NEW's run is added to the runs the record came from."""
    rows = {row.name: row for row in old["rows"]}
    rows.update({row.name: row for row in new["rows"]})
    names = [name for name in order if name in rows] + [n for n in rows if n not in order]
    used = {row.date for row in rows.values()}
    runs = [run for run in old["runs"] + new["runs"] if run["date"] in used]
    ceiling = dict(old["ceiling"], **new["ceiling"])
    return {"runs": runs, "ceiling": ceiling, "rows": [rows[name] for name in names]}


# ------------------------------------------------------------------ latest.md

def ratio_text(ratio):
    return "—" if ratio is None else f"{ratio:.2f}×"


def mark(holds):
    return "—" if holds is None else ("met" if holds else "**missed**")


def cell(row, name):
    if name not in row.values:
        return row.notes.get(name, "—")
    text = row.shown[name]
    best = row.best_other()
    if name != MINE and best is not None:
        text += f" ({ratio_text(speed_ratio(row.higher_is_better, row.values[name], best))})"
    return text


def rate_text(rate):
    return "—" if not rate else f"{rate / MIB:,.0f} MiB/s"


def table(rows, dated):
    contenders = []
    for row in rows:
        for name in [*row.values, *row.notes]:
            if name != MINE and name not in contenders:
                contenders.append(name)
    ceilings = any(row.ceiling for row in rows)
    head = ["Measure", "unit", *(["measured"] if dated else []), "others' share", "multisum",
            "÷ best peer"]
    head += ["÷ ceiling", "ceiling 8 KiB", "ceiling 1 MiB"] if ceilings else []
    lines = ["| " + " | ".join(head + contenders) + " |",
             "|" + "|".join(["---"] + ["---:"] * (len(head) + len(contenders) - 1)) + "|"]
    for row in rows:
        mine = row.values.get(MINE)
        fields = [row.label, row.unit, *([row.date] if dated else []), f"{row.others:.0%}",
                  cell(row, MINE),
                  ratio_text(speed_ratio(row.higher_is_better, mine, row.best_other()))]
        if ceilings:
            fields += [ratio_text(row.ceiling_ratio), rate_text(row.ceiling.get("8 KiB")),
                       rate_text(row.ceiling.get("1 MiB"))]
        lines.append("| " + " | ".join(fields + [cell(row, n) for n in contenders]) + " |")
    return lines


def verdict_line(row):
    if not row.verdicts:
        shown = row.shown.get(MINE)
        return f"- {row.label}: {shown} {row.unit}, for the record" if shown else None
    return f"- {row.label}: " + "; ".join(f"{rule} ({evidence}): {mark(holds)}"
                                          for rule, evidence, holds in row.verdicts)


def run_line(run):
    processors = ",".join(map(str, run["used"]))
    versions = "; ".join(run["versions"].values())
    share = (f"other processes took {run['others']:.0%} of the machine and "
             f"{run['others_rows']:.0%} of the rows' processors while they were measured")
    busy = f"**{share}: these figures are not reliable**" if run["others_rows"] > 0.1 else share
    return (f"- {run['date']}: {run['cpu']}, {run['cores_online']} processors online, "
            f"{run['cores_available']} available, the rows run on processors {processors} "
            f"(taskset; each row on as many as it declares); Linux {run['kernel']}; code {run['commit']}; "
            f"load average {run['load'][0]:.2f} before, {run['load'][1]:.2f} after; {busy}; "
            f"{run['sizes']}. Peers: {versions}.")


EXPLANATION = (
    "Ratios are speeds against the best other contender of the row (above 1.00× is faster or "
    "lighter for multisum); multisum's other ways (one job, the file digest, -r alone) count "
    "as contenders there. Times are medians of the runs, taken in rounds in which every "
    "contender runs in turn. The ceiling is the digest library alone on a buffer in the cache "
    "(bench/digest_ceiling.cpp, Google Benchmark), fed 8 KiB or 1 MiB at a time; ÷ ceiling "
    "divides by the 8 KiB figure, the file digest's read size, and for verification, whose "
    "read size is its own, by the 1 MiB figure. \"others' share\" is the share of the row's "
    "processors that other processes took while it was measured.")


def group_notes(rows):
    notes = []
    for row in rows:
        if row.note and row.note not in notes:
            notes.append(row.note)
    trips = [ns for row in rows for ns in row.round_trip]
    if trips:
        notes.append(f"A cache line's round trip between the first and last processor of the "
                     f"parallel rows took {min(trips)}–{max(trips)} ns, measured before and "
                     f"after each (bench/core_round_trip.cpp).")
    busy = {row.busy for row in rows if row.busy is not None}
    if busy:
        notes.append(f"In the row with one processor kept busy, a shell loop ran on processor "
                     f"{', '.join(map(str, sorted(busy)))} all along.")
    return notes


def stream_note(rows, ceiling, stream):
    """What the small reads cost the stream algorithm: in the library, in
    read calls and in kernel time."""
    by_name = {row.name: row for row in rows}
    throughput, reads = by_name.get(f"throughput-{stream}"), by_name.get("reads")
    alone = by_name.get("reads-alone")
    small, large = (ceiling.get(stream, {}).get(k) for k in ("8 KiB", "1 MiB"))
    lines = []
    if small and large:
        lines.append(f"In the library alone, {stream} fed 8 KiB at a time runs at "
                     f"{small / large:.2f}× its speed on 1 MiB blocks "
                     f"({small / MIB:,.0f} vs {large / MIB:,.0f} MiB/s).")
    rate = throughput.values.get(MINE) * MIB if throughput and MINE in throughput.values else None
    if rate and small and reads and MINE in reads.values:
        lines.append(f"multisum makes {reads.values[MINE]:,} read calls on the file and reaches "
                     f"{rate / small:.2f}× the 8 KiB ceiling: the reads, the copy out of the page "
                     f"cache and start-up take the rest.")
    if alone and len(alone.values) == 2 and throughput and MINE in throughput.seconds:
        digest_time = throughput.seconds[MINE]
        small_reads, large_reads = alone.values.values()
        lines.append(f"Reading the file alone costs the kernel {small_reads:.3f} s in 8 KiB reads "
                     f"and {large_reads:.3f} s in 1 MiB reads: {small_reads / digest_time:.0%} and "
                     f"{large_reads / digest_time:.0%} of multisum's {digest_time:.3f} s for "
                     f"{stream}.")
    return lines


def time_split_note(rows):
    """For each throughput row that misses its target, where the time goes:
    user time is the digest itself, kernel time mostly the read calls."""
    lines = []
    for row in rows:
        if not row.name.startswith("throughput-") or MINE not in row.cpu:
            continue
        if not any(holds is False for _, _, holds in row.verdicts):
            continue
        faster = [p for p, v in row.others_values().items() if p in row.cpu
                  and v > row.values[MINE]]
        split = "; ".join(f"{p} {row.cpu[p][0]:.3f} s and {row.cpu[p][1]:.3f} s" for p in faster)
        user, system = row.cpu[MINE]
        lines.append(f"{row.label}: multisum spends {user:.3f} s in user space (the digest) and "
                     f"{system:.3f} s in the kernel (the reads); the faster peers: {split}.")
    return lines


def latest(record, groups, stream):
    rows = record["rows"]
    met = sum(1 for row in rows for *_, holds in row.verdicts if holds)
    missed = sum(1 for row in rows for *_, holds in row.verdicts if holds is False)
    parts = ["# Benchmark record", "",
             "Written by `bench/run.sh` from `record.json` beside it; every figure below comes "
             "from it. Runs the rows come from (each row names its date in record.json):", "",
             *map(run_line, record["runs"]), "", EXPLANATION, "",
             f"Targets: {met} met, {missed} missed (listed at the end)."]
    for name, title in groups.items():
        shown = [row for row in rows if row.group == name]
        if not shown:
            continue
        parts += ["", f"## {title}", "", *table(shown, len(record["runs"]) > 1)]
        notes = group_notes(shown)
        if name == "reads":
            notes += stream_note(rows, record["ceiling"], stream)
        if name == "throughput":
            notes += time_split_note(shown)
        if notes:
            parts += ["", *notes]
    parts += ["", "## Targets", "", *filter(None, map(verdict_line, rows))]
    return "\n".join(parts) + "\n"


# ------------------------------------------------------------------ README

def headline_lines(record):
    rows = [row for row in record["rows"] if row.headlines]
    lines = ["| Measure | multisum | against | speed ratio |", "|---|---:|---|---:|"]
    for row in rows:
        mine = row.values.get(MINE)
        for text, against in row.headlines:
            if against is None:
                best = row.best_other(peers_only=True)
                against = next((k for k, v in row.values.items()
                                if v == best and k != MINE and k not in row.own), None)
            theirs = row.values.get(against)
            if mine is None or theirs is None:
                continue
            ratio = speed_ratio(row.higher_is_better, mine, theirs)
            lines.append(f"| {text} | {row.shown[MINE]} {row.unit} | {against} "
                         f"{row.shown[against]} {row.unit} | {ratio:.2f}× |")
    return [README_START, "", *lines, "",
            f"Above 1.00× multisum is faster (or lighter). Measured on "
            f"{measured_where(record, rows)}; every row, its "
            f"targets and the machine's load are in "
            f"[bench/results/latest.md](bench/results/latest.md).", "", README_END]


def measured_where(record, rows):
    """The runs that ROWS come from, each machine said once: 'AMD EPYC, rows
    on 2 of 15 processors, 2027-01-03 07:18 and 08:19 UTC'."""
    dates = {row.date for row in rows}
    machines = {}
    for run in record["runs"]:
        if run["date"] in dates:
            machine = (f"{run['cpu']}, rows on {len(run['used'])} of "
                       f"{run['cores_available']} processors")
            machines.setdefault(machine, []).append(run["date"])
    return "; ".join(f"{machine}, {dates_text(sorted(days))}"
                     for machine, days in machines.items())


def dates_text(dates):
    """'2027-01-03 07:18 and 08:19 UTC' for dates of one day, else each whole."""
    days = {date.split()[0] for date in dates}
    if len(days) != 1 or not all(date.endswith(" UTC") for date in dates):
        return ", ".join(dates)
    times = [date.split()[1] for date in dates]
    listed = times[0] if len(times) == 1 else ", ".join(times[:-1]) + " and " + times[-1]
    return f"{days.pop()} {listed} UTC"


def write_readme(readme, record):
    text = Path(readme).read_text()
    start, end = text.find(README_START), text.find(README_END)
    if start < 0 or end < 0:
        raise SystemExit(f"{readme} has no markers for the headline table")
    block = "\n".join(headline_lines(record))
    Path(readme).write_text(text[:start] + block + text[end + len(README_END):])


# ------------------------------------------------------------------ charts

def draw_charts(record, results):
    rows = {row.name: row for row in record["rows"]}
    last = record["runs"][-1] if record["runs"] else {"cpu": "", "date": ""}
    where = f"\n{last['cpu']}, {last['date']}"
    groups = []
    for row in record["rows"]:
        if row.group == "throughput" and row.values and row.chart:
            figures = dict(row.values)
            ceiling = row.ceiling.get("8 KiB")
            figures["ceiling"] = ceiling / MIB if ceiling else None
            verify = rows.get(row.name.replace("throughput-", "verify-"))
            figures["multisum -c"] = verify.values.get(MINE) if verify else None
            groups.append((row.chart, figures))
    if groups:
        chart.draw(results / "throughput.svg", "Throughput on a file in the page cache "
                   f"(higher is better){where}", "MiB/s", chart.THROUGHPUT, groups)
    jobs = []
    for row in record["rows"]:
        one = row.values.get("one job")
        if row.group == "jobs" and row.chart and one:
            jobs.append((row.chart, {k: one / v for k, v in row.values.items() if v}))
    if jobs:
        chart.draw(results / "parallel.svg", f"-jobs against one job (higher is better){where}",
                   "times as fast as one job", chart.JOBS, jobs, digits=2)
