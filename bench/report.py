#!/usr/bin/env python3
"""Turns the measurements that bench/run.sh leaves in MEASURE_DIR into the
markdown table (RESULTS_DIR/latest.md) and the chart data
(MEASURE_DIR/throughput.dat).

Every ratio is a speed ratio against the best peer of the same row, so above
1.00x always means better than that peer: faster for times and throughputs,
lighter for memory.

Usage: report.py MEASURE_DIR RESULTS_DIR
"""
import json
import statistics
import sys
from pathlib import Path

COMMANDS = ["md5sum", "sha1sum", "sha256sum", "sha384sum", "sha512sum",
            "sha3sum224", "sha3sum256", "sha3sum384", "sha3sum512"]
ALGORITHMS = {"md5sum": "MD5", "sha1sum": "SHA-1", "sha256sum": "SHA-256",
              "sha384sum": "SHA-384", "sha512sum": "SHA-512",
              "sha3sum224": "SHA3-224", "sha3sum256": "SHA3-256",
              "sha3sum384": "SHA3-384", "sha3sum512": "SHA3-512"}
PEERS = ["openssl", "coreutils", "busybox", "rhash", "bash glob"]
# Peers that digest with the same library code as multisum (openssl, and
# rhash through libcrypto): for these "within 3% of the fastest" is the
# target, for every other peer "ahead".
LIBCRYPTO_PEERS = {"openssl", "rhash"}
SAME_CODE = {command: LIBCRYPTO_PEERS
             for command in ["md5sum", "sha1sum", "sha256sum", "sha384sum", "sha512sum"]}
MIB = 1 << 20
SMALL_BLOCK, LARGE_BLOCK = 8192, 1 << 20


class Row:
    """One line of the table: multisum's figure and each peer's."""

    def __init__(self, label, unit, values, notes, higher_is_better,
                 ceiling=None, ceiling_large=None, show=None):
        self.label = label
        self.unit = unit
        self.values = values          # name -> number
        self.notes = notes            # name -> why there is no number
        self.higher_is_better = higher_is_better
        self.ceiling = ceiling        # bytes/s at 8 KiB blocks
        self.ceiling_large = ceiling_large
        self.show = show or (lambda v: f"{v:,.2f}")
        self.bytes_per_second = None  # multisum's, for the ceiling ratio

    def best_peer(self):
        figures = [self.values[p] for p in PEERS if p in self.values]
        if not figures:
            return None
        return max(figures) if self.higher_is_better else min(figures)

    def speed_ratio(self, value):
        best = self.best_peer()
        if best is None or value is None or value == 0:
            return None
        return value / best if self.higher_is_better else best / value


def hyperfine_results(path):
    """Results of a hyperfine export, or of all its rounds (path.rN.json)
    merged: name -> {"times": [...], "user": [...], "system": [...]}."""
    parts = [path] if path.exists() else sorted(path.parent.glob(path.stem + ".r*.json"))
    merged = {}
    for part in parts:
        for r in json.loads(part.read_text())["results"]:
            entry = merged.setdefault(r["command"], {"times": [], "user": [], "system": []})
            entry["times"] += r["times"]
            entry["user"].append(r["user"])
            entry["system"].append(r["system"])
    return merged


def load_hyperfine(path):
    """name -> median seconds over all runs."""
    return {name: statistics.median(r["times"]) for name, r in hyperfine_results(path).items()}


def load_cpu_time(path):
    """name -> (mean user seconds, mean system (kernel) seconds) per run."""
    return {name: (statistics.mean(r["user"]), statistics.mean(r["system"]))
            for name, r in hyperfine_results(path).items()}


def load_notes(path):
    notes = {}
    if path.exists():
        for line in path.read_text().splitlines():
            name, _, text = line.partition("\t")
            notes[name] = text
    return notes


def load_ceiling(path):
    """(command, block size) -> median bytes per second."""
    ceiling = {}
    if not path.exists():
        return ceiling
    for bench in json.loads(path.read_text())["benchmarks"]:
        if bench.get("aggregate_name") != "median":
            continue
        command, block = bench["run_name"].split("/")[:2]
        ceiling[(command, int(block))] = bench["bytes_per_second"]
    return ceiling


def load_rss(path):
    """Median peak resident memory in MiB, or None."""
    if not path.exists():
        return None
    figures = [int(line) for line in path.read_text().split()]
    return statistics.median(figures) / 1024 if figures else None


def load_reads(path):
    """Number of read calls from an strace -c summary, or None."""
    if not path.exists():
        return None
    for line in path.read_text().splitlines():
        fields = line.split()
        if fields and fields[-1] == "read":
            return int(fields[3])
    return None


def throughput_rows(measure, meta, ceiling):
    size = meta["file_mib"] * MIB
    rows = []
    for command in COMMANDS:
        medians = load_hyperfine(measure / f"throughput-{command}.json")
        values = {name: size / seconds / MIB for name, seconds in medians.items()}
        row = Row(f"{command} ({ALGORITHMS[command]}), {size_text(size)} file",
                  "MiB/s", values, load_notes(measure / f"throughput-{command}.notes"),
                  True, ceiling.get((command, SMALL_BLOCK)),
                  ceiling.get((command, LARGE_BLOCK)), lambda v: f"{v:,.0f}")
        if "multisum" in values:
            row.bytes_per_second = values["multisum"] * MIB
        rows.append(row)
    return rows


def time_row(label, unit, scale, path, notes_path, show, size=None, ceiling=(None, None)):
    medians = load_hyperfine(path)
    values = {name: seconds * scale for name, seconds in medians.items()}
    row = Row(label, unit, values, load_notes(notes_path), False, show=show)
    if size is not None and "multisum" in medians:
        row.bytes_per_second = size / medians["multisum"]
        row.ceiling, row.ceiling_large = ceiling
    return row


def rss_row(label, measure, stem, names):
    values = {}
    for name in names:
        figure = load_rss(measure / f"{stem}-{name}.rss")
        if figure is not None:
            values[name] = figure
    return Row(label, "MiB", values, {}, False, show=lambda v: f"{v:,.1f}")


def size_text(size):
    if size >= 1 << 30 and size % (1 << 30) == 0:
        return f"{size >> 30} GiB"
    return f"{size // MIB} MiB"


def collect_rows(measure, meta, ceiling):
    rows = throughput_rows(measure, meta, ceiling)
    ms = lambda v: f"{v:,.2f}"
    sec = lambda v: f"{v:,.3f}"
    rows.append(time_row("start-up: sha256sum </dev/null", "ms", 1e3,
                         measure / "startup-stdin.json", measure / "startup-stdin.notes", ms))
    rows.append(time_row("start-up: md5sum of one 5-byte file", "ms", 1e3,
                         measure / "startup-tiny.json", measure / "startup-tiny.notes", ms))
    stream = meta["stdin_mib"] * MIB
    sha256_ceiling = (ceiling.get(("sha256sum", SMALL_BLOCK)),
                      ceiling.get(("sha256sum", LARGE_BLOCK)))
    rows.append(time_row(f"sha256sum, {size_text(stream)} piped in", "s", 1,
                         measure / "stdin-pipe.json", measure / "stdin-pipe.notes", sec,
                         stream, sha256_ceiling))
    rows.append(time_row(f"sha256sum, the same {size_text(stream)} from a file", "s", 1,
                         measure / "stdin-file.json", measure / "stdin-file.notes", sec,
                         stream, sha256_ceiling))
    rows.append(rss_row(f"peak memory, {size_text(stream)} piped in", measure, "rss-stdin",
                        ["multisum", "openssl", "coreutils", "busybox"]))
    many = meta["many_files"]
    rows.append(time_row(f"md5sum of {many:,} files of 1 KiB in one directory", "s", 1,
                         measure / "many.json", measure / "many.notes", sec))
    rows.append(rss_row(f"peak memory, {many:,} files", measure, "rss-many",
                        ["multisum", "coreutils"]))
    per_name = lambda v: f"{v:,.3f}"
    rows.append(time_row(f"expansion: '*.none' over {meta['names']:,} names", "µs/name",
                         1e6 / meta["names"], measure / "expand-none.json",
                         measure / "expand-none.notes", per_name))
    rows.append(time_row(f"expansion: '*a*a*a*a*a*a*a*a*a*a*b' over "
                         f"{meta['patho_names']:,} names of 255 bytes", "µs/name",
                         1e6 / meta["patho_names"], measure / "expand-patho.json",
                         measure / "expand-patho.notes", per_name))
    return rows


def ratio_text(ratio):
    return "—" if ratio is None else f"{ratio:.2f}×"


def cell(row, name):
    if name in row.values:
        value = row.values[name]
        text = row.show(value)
        if name != "multisum" and row.best_peer() is not None:
            text += f" ({ratio_text(row.speed_ratio(value))})"
        return text
    return row.notes.get(name, "—")


def ceiling_text(bytes_per_second):
    return "—" if bytes_per_second is None else f"{bytes_per_second / MIB:,.0f} MiB/s"


def table(rows, read_row):
    head = ["Measure", "unit", "multisum", "÷ best peer", "÷ ceiling",
            "ceiling 8 KiB", "ceiling 1 MiB"] + PEERS
    lines = ["| " + " | ".join(head) + " |",
             "|" + "|".join(["---"] + ["---:"] * (len(head) - 1)) + "|"]
    for row in rows:
        multisum = row.values.get("multisum")
        to_ceiling = None
        if row.ceiling and row.bytes_per_second:
            to_ceiling = row.bytes_per_second / row.ceiling
        fields = [row.label, row.unit, cell(row, "multisum"),
                  ratio_text(row.speed_ratio(multisum)), ratio_text(to_ceiling),
                  ceiling_text(row.ceiling), ceiling_text(row.ceiling_large)]
        fields += [cell(row, peer) for peer in PEERS]
        lines.append("| " + " | ".join(fields) + " |")
    lines.append("| " + " | ".join(read_row) + " |")
    return lines


def reads_row(measure, meta):
    """Read calls on the large file, as 'calls x bytes per call' for each."""
    size = meta["file_mib"] * MIB

    def text(name):
        calls = load_reads(measure / f"reads-{name}.txt")
        return "—" if not calls else f"{calls:,} × {size / calls / 1024:,.1f} KiB"

    return ([f"read calls for sha256sum of the {size_text(size)} file", "calls × size",
             text("multisum")] + ["—"] * 4 + [text(peer) for peer in PEERS])


def verdicts(rows, meta):
    """The targets, each with its figure and whether it holds."""
    by_label = {row.label: row for row in rows}
    out = []

    def say(holds, text):
        mark = "—" if holds is None else ("met" if holds else "**missed**")
        out.append(f"- {text}: {mark}")

    for command, row in zip(COMMANDS, rows):
        say(*throughput_verdict(command, row))
    for row in rows[len(COMMANDS):len(COMMANDS) + 2]:
        mine, theirs = row.values.get("multisum"), row.values.get("coreutils")
        holds = None if not (mine and theirs) else mine <= theirs
        say(holds, f"{row.label} not slower than coreutils "
                   f"({fmt(mine, 'ms')} vs {fmt(theirs, 'ms')})")
    pipe, file, rss, many = (rows[len(COMMANDS) + i] for i in range(2, 6))
    mine, from_file = pipe.values.get("multisum"), file.values.get("multisum")
    holds = None if not (mine and from_file) else mine <= 1.05 * from_file
    say(holds, f"standard input within 5% of the file digest "
               f"({fmt(mine, 's', 3)} vs {fmt(from_file, 's', 3)})")
    mine = rss.values.get("multisum")
    say(None if mine is None else mine < 8, f"peak memory on standard input under 8 MiB "
                                            f"({fmt(mine, 'MiB')})")
    mine, theirs = many.values.get("multisum"), many.values.get("coreutils")
    say(None if not (mine and theirs) else mine < theirs,
        f"{meta['many_files']:,} small files faster than coreutils with shell expansion "
        f"({fmt(mine, 's', 3)} vs {fmt(theirs, 's', 3)})")
    for row in rows[-2:]:
        mine = row.values.get("multisum")
        text = fmt(mine, "µs per name", 3) if mine else row.notes.get("multisum", "no figure")
        out.append(f"- {row.label}: {text}")
    return out


def throughput_verdict(command, row):
    """Whether multisum is ahead of every peer that has the algorithm, or
    within 3% of the fastest peer that runs the same library code, and the
    text that shows the ratios."""
    mine = row.values.get("multisum")
    peers = {p: v for p, v in row.values.items() if p in PEERS}
    same = SAME_CODE.get(command, set())
    label = row.label.split(",")[0]
    rule = ("ahead of every peer, or within 3% of the fastest that runs the same "
            "libcrypto code" if same else "ahead of every peer")
    if not mine or not peers:
        return None, f"{label} {rule} (no figure)"
    fastest_same = max((v for p, v in peers.items() if p in same), default=None)
    holds = all(mine > value or (peer in same and mine >= 0.97 * fastest_same)
                for peer, value in peers.items())
    ratios = ", ".join(f"{mine / value:.2f}× {peer}" for peer, value in peers.items())
    return holds, f"{label} {rule} ({ratios})"


def time_split_note(rows, measure):
    """For each algorithm that misses its target, where the time goes: user
    time is the digest itself, kernel time mostly the read calls."""
    lines = []
    for command, row in zip(COMMANDS, rows):
        holds, _ = throughput_verdict(command, row)
        if holds is not False:
            continue
        cpu = load_cpu_time(measure / f"throughput-{command}.json")
        if "multisum" not in cpu:
            continue
        peers = [p for p in PEERS if p in cpu and row.values.get(p, 0) > row.values["multisum"]]
        split = "; ".join(f"{p} {cpu[p][0]:.3f} s and {cpu[p][1]:.3f} s" for p in peers)
        user, system = cpu["multisum"]
        lines.append(f"{command}: multisum spends {user:.3f} s in user space (the "
                     f"digest) and {system:.3f} s in the kernel (the reads); "
                     f"the faster peers: {split}.")
    return lines


def fmt(value, unit, digits=2):
    return "no figure" if value is None else f"{value:,.{digits}f} {unit}"


def block_note(rows, ceiling, meta, measure):
    sha256 = rows[COMMANDS.index("sha256sum")]
    small = ceiling.get(("sha256sum", SMALL_BLOCK))
    large = ceiling.get(("sha256sum", LARGE_BLOCK))
    calls = load_reads(measure / "reads-multisum.txt")
    lines = []
    if small and large:
        lines.append(f"In the library alone, SHA-256 fed 8 KiB at a time runs at "
                     f"{small / large:.2f}× its speed on 1 MiB blocks "
                     f"({small / MIB:,.0f} vs {large / MIB:,.0f} MiB/s).")
    if sha256.bytes_per_second and small and calls:
        lines.append(f"On the {size_text(meta['file_mib'] * MIB)} file multisum makes "
                     f"{calls:,} read calls and reaches "
                     f"{sha256.bytes_per_second / small:.2f}× the 8 KiB ceiling: the reads, "
                     f"the copy out of the page cache and start-up take the rest.")
    alone = {name: system for name, (_, system) in
             load_cpu_time(measure / "reads-alone.json").items()}
    if sha256.bytes_per_second and "8 KiB" in alone and "1 MiB" in alone:
        digest_time = meta["file_mib"] * MIB / sha256.bytes_per_second
        lines.append(f"Reading the file alone costs the kernel {alone['8 KiB']:.3f} s in 8 KiB "
                     f"reads and {alone['1 MiB']:.3f} s in 1 MiB reads: "
                     f"{alone['8 KiB'] / digest_time:.0%} and "
                     f"{alone['1 MiB'] / digest_time:.0%} of multisum's "
                     f"{digest_time:.3f} s for SHA-256.")
    return lines


def chart_data(rows, path):
    names = ["multisum", "ceiling", "openssl", "coreutils", "busybox", "rhash"]
    lines = ["# algorithm " + " ".join(names) + "  (MiB/s, '-' = not measured)"]
    for command, row in zip(COMMANDS, rows):
        figures = []
        for name in names:
            if name == "ceiling":
                value = row.ceiling / MIB if row.ceiling else None
            else:
                value = row.values.get(name)
            figures.append("-" if value is None else f"{value:.1f}")
        lines.append(f"{ALGORITHMS[command]} " + " ".join(figures))
    path.write_text("\n".join(lines) + "\n")


def main():
    measure, results = Path(sys.argv[1]), Path(sys.argv[2])
    meta = json.loads((measure / "meta.json").read_text())
    ceiling = load_ceiling(measure / "ceiling.json")
    rows = collect_rows(measure, meta, ceiling)
    versions = "; ".join(meta["versions"].values())
    text = [f"Measured {meta['date']} on {meta['cpu']} ({meta['cores']} cores, "
            f"Linux {meta['kernel']}), medians of {meta['runs']} runs "
            f"({meta['startup_runs']} for start-up); other processes took "
            f"{meta['other_load']:.0%} of the machine meanwhile. Peers: {versions}.", ""]
    if meta["other_load"] > 0.1:
        text[0:0] = ["**The machine was busy with other work during this run: these "
                     "figures are not reliable.**", ""]
    text += table(rows, reads_row(measure, meta))
    text += ["", "Ratios are speeds against the best peer of the row (above 1.00× is "
             "faster or lighter); the ceiling is the digest library alone on a buffer "
             "in the cache (Google Benchmark), fed 8 KiB or 1 MiB at a time.", ""]
    text += block_note(rows, ceiling, meta, measure)
    split = time_split_note(rows, measure)
    if split:
        text += [""] + split
    text += ["", "Targets:", ""] + verdicts(rows, meta)
    results.mkdir(parents=True, exist_ok=True)
    (results / "latest.md").write_text("\n".join(text) + "\n")
    chart_data(rows, measure / "throughput.dat")
    (measure / "title.txt").write_text(
        f"{size_text(meta['file_mib'] * MIB)} file, {meta['cpu']}, {meta['date']}\n")


if __name__ == "__main__":
    main()
