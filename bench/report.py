#!/usr/bin/env python3
"""Turns the measurements that bench/run.sh leaves in MEASURE_DIR into the
markdown table RESULTS_DIR/latest.md and the charts RESULTS_DIR/throughput.svg
(per algorithm) and RESULTS_DIR/parallel.svg (-jobs against one job).

Each row is declared once below: its label, the source of its figures, its
unit and its targets. The commands come from the program's algorithm table.

Usage: report.py MEASURE_DIR RESULTS_DIR
"""
import sys
from pathlib import Path

import chart
import measurements
from algorithms import by_tag, read_algorithms
from rows import (LARGE_BLOCK, MIB, MINE, SMALL_BLOCK, AheadOfPeers, Context, Judged, Matches,
                  NearCeiling, PeakMemory, ReadCalls, Record, Row, Throughput, Time, Under, Versus,
                  speed_ratio, verdict_line)

# Peers that digest with libcrypto, as multisum does for the algorithms whose
# engine is libcrypto's (rhash links it): against these the same speed is the
# most that can be asked, so within 3% of the fastest passes.
LIBCRYPTO_PEERS = {"openssl", "rhash"}
# Table columns in this order; contenders that no row has are left out.
CONTENDERS = ["file digest", "one job", "nproc jobs", "without -progress", "openssl", "coreutils",
              "busybox", "rhash", "bash glob", "plain -r", "whole tree", "hashdeep"]


# ------------------------------------------------------------ the rows

def size_text(size):
    if size >= 1 << 30 and size % (1 << 30) == 0:
        return f"{size >> 30} GiB"
    return f"{size // MIB} MiB"


def throughput_rows(meta, algorithms):
    size = meta["file_mib"] * MIB
    return [Row(f"{a.command} ({a.tag}), {size_text(size)} file", f"throughput-{a.command}",
                Throughput(size), (AheadOfPeers(LIBCRYPTO_PEERS if a.uses_libcrypto else ()),),
                algorithm=a, ceiling_block=SMALL_BLOCK)
            for a in algorithms]


def startup_rows(stream, small):
    ms = Time("ms", scale=1e3, digits=2)
    not_slower = Versus("not slower than coreutils", "coreutils")
    return [Row(f"start-up: {stream.command} </dev/null", "startup-stdin", ms, (not_slower,)),
            Row(f"start-up: {small.command} of one 5-byte file", "startup-tiny", ms,
                (not_slower,))]


def stdin_rows(meta, stream):
    size = meta["stdin_mib"] * MIB
    seconds = Time("s", size=size)
    near_file = Versus("within 5% of the file digest", ("stdin-file", MINE), at_least=1 / 1.05)
    return [Row(f"{stream.command}, {size_text(size)} piped in", "stdin-pipe", seconds,
                (near_file,), algorithm=stream, ceiling_block=SMALL_BLOCK),
            Row(f"{stream.command}, the same {size_text(size)} from a file", "stdin-file",
                seconds, algorithm=stream, ceiling_block=SMALL_BLOCK),
            Row(f"peak memory, {size_text(size)} piped in", "rss-stdin", PeakMemory(),
                (Under(8, "MiB"),))]


def many_files_rows(meta, small):
    count = meta["many_files"]
    faster = Versus("faster than coreutils with shell expansion", "coreutils", strict=True)
    return [Row(f"{small.command} of {count:,} files of 1 KiB in one directory", "many",
                Time("s"), (faster,)),
            Row(f"peak memory, {count:,} files", "rss-many", PeakMemory())]


def expansion_rows(meta):
    def per_name(count):
        return Time("µs/name", scale=1e6 / count)

    return [Row(f"expansion: '*.none' over {meta['names']:,} names", "expand-none",
                per_name(meta["names"]), (Record(),)),
            Row(f"expansion: '*a*a*a*a*a*a*a*a*a*a*b' over {meta['patho_names']:,} names "
                f"of 255 bytes", "expand-patho", per_name(meta["patho_names"]), (Record(),))]


def verify_rows(meta, algorithms):
    """Verification of a list naming the large file. Its read size is its
    own, so it is held against the library's large-block figure."""
    size = meta["file_mib"] * MIB
    targets = (Versus("not slower than the file digest", "file digest"),
               Versus("ahead of coreutils -c", "coreutils", strict=True, optional=True),
               NearCeiling(0.9))
    return [Row(f"{a.command} -c, a list of the {size_text(size)} file", f"verify-{a.command}",
                Throughput(size), targets, algorithm=a, ceiling_block=LARGE_BLOCK)
            for a in algorithms]


def verify_small_rows(meta, small):
    count, lines = meta["many_files"], meta["list_lines"]
    return [Row(f"{small.command} -c, a list of {count:,} files of 1 KiB", "verify-many",
                Time("s"), (Versus("faster than coreutils -c", "coreutils", strict=True),)),
            Row(f"peak memory, {small.command} -c of a {lines:,}-line list", "rss-verify-long",
                PeakMemory(), (Under(8, "MiB"),))]


def reads_row(meta, stream):
    size = meta["file_mib"] * MIB
    return Row(f"read calls for {stream.command} of the {size_text(size)} file", "reads",
               ReadCalls(size))


def jobs_rows(meta, stream, small):
    """-jobs against one job, on many small files, on a few large ones and
    on one, digesting and verifying; on the small files against the peers
    under xargs too."""
    jobs, seconds = meta["jobs"], Time("s")
    many = f"{meta['many_files']:,} files of 1 KiB ({meta['tmpfs_kind']})"
    parts = f"{meta['parts']} files of {size_text(meta['part_mib'] * MIB)}"
    whole = f"the {size_text(meta['file_mib'] * MIB)} file"

    def times_one_job(factor):
        return Versus(f"at least {factor}× as fast as one job", "one job", at_least=factor)

    near_one_job = Versus("within 3% of one job", "one job", at_least=0.97)
    ahead = tuple(Versus(f"ahead of {peer} under xargs -P{jobs}", peer, strict=True, optional=True)
                  for peer in ("coreutils", "busybox"))
    small_files = f"{meta['many_files']:,} files"
    large_files = f"{meta['parts']} × {size_text(meta['part_mib'] * MIB)}"
    one_file = size_text(meta['file_mib'] * MIB)
    return [Row(f"{small.command} -jobs {jobs} of {many}", "jobs-many", seconds,
                (times_one_job(1.6), *ahead), chart_label=small_files),
            Row(f"{stream.command} -jobs {jobs} of {parts}", "jobs-parts", seconds,
                (times_one_job(1.8),), chart_label=large_files),
            Row(f"{stream.command} -jobs {jobs} of {whole}", "jobs-file", seconds, (near_one_job,),
                chart_label=one_file),
            Row(f"{small.command} -jobs {jobs} -c, a list of {many}", "jobs-verify-many", seconds,
                (times_one_job(1.6),), chart_label=f"-c {small_files}"),
            Row(f"{stream.command} -jobs {jobs} -c, a list of {parts}", "jobs-verify-parts",
                seconds, (times_one_job(1.8),), chart_label=f"-c {large_files}"),
            Row(f"{stream.command} -jobs {jobs} -c, a list of {whole}", "jobs-verify-file",
                seconds, (near_one_job,), chart_label=f"-c {one_file}"),
            Row(f"{stream.command} -jobs 0 of {parts}", "jobs-zero", seconds,
                (Matches(f"equal to -jobs {meta['cores']}, the processor count, within 3% "
                         f"either way", "nproc jobs", 0.03),)),
            Row(f"{small.command} -jobs {jobs} of {many}, another process keeping one "
                f"processor busy", "jobs-busy", seconds,
                (Versus("at most 1.2× the time of one job", "one job", at_least=1 / 1.2),),
                chart_label=f"{small_files}, one core busy")]


def tree_rows(meta, small):
    """-r over a tree against the peers' walks, alone and with jobs."""
    jobs = meta["jobs"]
    tree = (f"a tree of {meta['tree_files']:,} files of 1 KiB in {meta['tree_dirs']:,} "
            f"directories ({meta['tmpfs_kind']})")
    faster = tuple(Versus(f"faster than {peer}", peer, strict=True, optional=True)
                   for peer in ("coreutils", "rhash"))
    ahead = tuple(Versus(f"ahead of {peer} under xargs -P{jobs}", peer, strict=True,
                         optional=True) for peer in ("coreutils", "busybox", "rhash"))
    return [Row(f"{small.command} -r of {tree}", "tree", Time("s"), faster),
            Row(f"{small.command} -r -jobs {jobs} of the same tree", "tree-jobs", Time("s"), ahead),
            Row(f"peak memory, {small.command} -r of the tree", "rss-tree", PeakMemory(),
                (Under(4, "MiB"),))]


def audit_rows(meta, small):
    """-audit and -update of the tree's list, and their memory on a long list."""
    lines = f"{meta['list_lines']:,}"
    return [Row(f"{small.command} -audit LIST -r of the -r tree against its own list", "audit",
                Time("s"),
                (Versus("at most 1.1× the time of -r alone", "plain -r", at_least=1 / 1.1),
                 Versus("ahead of hashdeep -r -a -k", "hashdeep", strict=True, optional=True))),
            Row(f"{small.command} -update LIST -r of the tree with 1,000 new files of 1 KiB",
                "update", Time("s"),
                (Versus("at most a fifth of the time of digesting the whole tree", "whole tree",
                        at_least=5),
                 Versus("ahead of rhash -u", "rhash", strict=True, optional=True))),
            Row(f"peak memory, {small.command} -audit of a {lines}-line list in byte order",
                "rss-audit-long", PeakMemory(), (Under(16, "MiB"),)),
            Row(f"peak memory, {small.command} -update of the same list", "rss-update-long",
                PeakMemory(), (Under(16, "MiB"),))]


def progress_row(meta, stream):
    return Row(f"{stream.command} -progress of the {size_text(meta['file_mib'] * MIB)} file, "
               f"standard error a terminal", "progress", Time("s"),
               (Versus("within 1% of the run without", "without -progress", at_least=1 / 1.01),))


def names_rows(meta, small):
    """-files-from against operands and xargs, -merge against sort -m, a walk
    with -exclude against the walk of everything, and the memory of each."""
    if "merge_lines" not in meta:
        return []
    many, lists, lines = meta["many_files"], meta["merged_lists"], meta["merge_lines"]
    seconds, ms = Time("s"), Time("ms", scale=1000, digits=1)
    ahead = tuple(Versus(f"ahead of xargs -0 {peer}", peer, strict=True, optional=True)
                  for peer in ("coreutils", "busybox"))
    merged = f"{lists} lists of {lines:,} lines"
    as_fast_as_sort = (Versus("at least as fast as LC_ALL=C sort -m", "sort -m"),)
    return [Row(f"{small.command} -files-from, {many:,} names of 1 KiB files", "files-from",
                seconds, (Versus("as fast as the same names as operands, within 5%",
                                 "operands", at_least=0.95),) + ahead),
            Row(f"peak memory, {small.command} -files-from - of {meta['piped_names']:,} names "
                f"piped in", "rss-files-from", PeakMemory(), (Record(),)),
            Row(f"{small.command} -merge, {merged}, dealt round robin", "merge-rr", ms,
                as_fast_as_sort),
            Row(f"{small.command} -merge, {merged}, each a run of names", "merge-runs", ms,
                as_fast_as_sort),
            Row(f"peak memory, {small.command} -merge of {merged}", "rss-merge", PeakMemory(),
                (Under(16, "MiB"),)),
            Row(f"{small.command} -r -exclude node_modules, {meta['exclude_files']:,} files of "
                f"1 KiB, nine in ten below node_modules", "exclude", seconds,
                (Versus("at most 0.3× the time of the walk without", "without -exclude",
                        at_least=1 / 0.3),))]


class Sections:
    """Every row in table order, and the per-algorithm rows that the chart
    and the notes take by algorithm."""

    def __init__(self, meta, algorithms):
        stream = by_tag(algorithms, meta["stream_tag"])
        small = by_tag(algorithms, meta["small_files_tag"])
        self.stream = stream
        self.throughput = throughput_rows(meta, algorithms)
        self.verify = verify_rows(meta, algorithms)
        self.reads = reads_row(meta, stream)
        self.jobs = jobs_rows(meta, stream, small)
        self.all = (self.throughput + startup_rows(stream, small) + stdin_rows(meta, stream)
                    + many_files_rows(meta, small) + self.verify + verify_small_rows(meta, small)
                    + expansion_rows(meta) + [self.reads] + self.jobs
                    + tree_rows(meta, small) + [progress_row(meta, stream)]
                    + names_rows(meta, small)
                    + audit_rows(meta, small))

    def throughput_of(self, algorithm):
        return next(row for row in self.throughput if row.algorithm == algorithm)


# ------------------------------------------------------------ the table

def ratio_text(ratio):
    return "—" if ratio is None else f"{ratio:.2f}×"


def columns(rows):
    seen = {name for row in rows for name in [*row.values, *row.notes] if name != MINE}
    return [name for name in CONTENDERS if name in seen] + sorted(seen - set(CONTENDERS))


def cell(row, name):
    if name not in row.values:
        return row.notes.get(name, "—")
    value = row.values[name]
    text = row.unit.show(value)
    if name != MINE and row.best_other() is not None:
        text += f" ({ratio_text(speed_ratio(row.unit, value, row.best_other()))})"
    return text


def ceiling_text(bytes_per_second):
    return "—" if bytes_per_second is None else f"{bytes_per_second / MIB:,.0f} MiB/s"


def table(rows, ceilings):
    others = columns(rows)
    head = ["Measure", "unit", "multisum", "÷ best peer", "÷ ceiling",
            "ceiling 8 KiB", "ceiling 1 MiB"] + others
    lines = ["| " + " | ".join(head) + " |",
             "|" + "|".join(["---"] + ["---:"] * (len(head) - 1)) + "|"]
    for row in rows:
        fields = [row.label, row.unit.name, cell(row, MINE), ratio_text(row.ratio_to_best(row.mine)),
                  ratio_text(row.ratio_to_ceiling(ceilings)),
                  ceiling_text(row.ceiling(ceilings, SMALL_BLOCK)),
                  ceiling_text(row.ceiling(ceilings, LARGE_BLOCK))]
        lines.append("| " + " | ".join(fields + [cell(row, name) for name in others]) + " |")
    return lines


# ------------------------------------------------------------ the notes

def header(meta):
    versions = "; ".join(meta["versions"].values())
    lines = [f"Measured {meta['date']} on {meta['cpu']} ({meta['cores']} cores, "
             f"Linux {meta['kernel']}), medians of {meta['runs']} runs "
             f"({meta['startup_runs']} for start-up); other processes took "
             f"{meta['other_load']:.0%} of the machine meanwhile. Peers: {versions}."]
    trips = [int(ns) for ns in meta.get("core_round_trip", "").split()]
    if trips:
        lines[0] += (f" A cache line's round trip between the two processors of the parallel "
                     f"rows took {min(trips)}–{max(trips)} ns as they were measured "
                     f"(bench/core_round_trip.cpp).")
    if meta["other_load"] > 0.1:
        lines[0:0] = ["**The machine was busy with other work during this run: these "
                      "figures are not reliable.**", ""]
    return lines


EXPLANATION = (
    "Ratios are speeds against the best peer of the row (above 1.00× is faster or lighter); "
    "in the verification rows the file digest of the same file counts as a peer. The ceiling "
    "is the digest library alone on a buffer in the cache (Google Benchmark), fed 8 KiB or "
    "1 MiB at a time; ÷ ceiling divides by the 8 KiB figure, the file digest's read size, "
    "and for verification, whose read size is its own, by the 1 MiB figure.")


def parallel_note(shown, meta):
    """How the peers run in the rows of -jobs, -r and -progress."""
    sources = {row.source.split("-")[0] for row in shown}
    jobs, batch = meta.get("jobs"), meta.get("batch")
    lines = []
    if "jobs" in sources:
        lines.append(f"In the -jobs rows multisum's figure is with -jobs {jobs} and \"one job\" is "
                     f"the same command without it; the peers run {jobs} at a time as "
                     f"`ls | xargs -P{jobs} -n {batch} md5sum`, which loses the order of the "
                     f"lines and, where the two processes' writes meet, can mix lines into one "
                     f"another: their output is checked for the right bytes in any order. "
                     f"Medians of {meta['jobs_runs']} runs, the contenders taking turns, as the "
                     f"targets are narrow ratios of two runs.")
    if "tree" in sources:
        lines.append(f"In the -r rows coreutils runs as `find DIR -type f -print0 | sort -z | "
                     f"xargs -0 md5sum` and rhash as `rhash -r --md5 DIR`; with -jobs {jobs} "
                     f"they and BusyBox take find's list, unsorted, through "
                     f"`xargs -0 -P{jobs} -n {batch}`. "
                     f"Peak memory is of multisum's and rhash's own process.")
    if "audit" in sources or "update" in sources:
        lines.append("In the -audit row hashdeep runs as `hashdeep -c md5 -r -a -k LIST DIR` "
                     "against its own list of the tree; in the -update row rhash runs as "
                     "`rhash -r --md5 -u LIST DIR`, and each run of either update starts from "
                     "a copy of the list without the new files. \"plain -r\" and \"whole "
                     "tree\" are multisum -r of the same tree.")
    if "progress" in sources:
        lines.append(f"The -progress row runs both commands under `script`, so that standard "
                     f"error is a terminal in both and the option is the only difference; medians "
                     f"of {meta['progress_runs']} runs, as its target is narrow.")
    return lines


def block_note(sections, ceilings, meta, measure):
    """What the small reads cost the stream algorithm: in the library, in
    read calls and in kernel time."""
    stream = sections.throughput_of(sections.stream)
    command, tag = sections.stream.command, sections.stream.tag
    small = ceilings.get((command, SMALL_BLOCK))
    large = ceilings.get((command, LARGE_BLOCK))
    reads = sections.reads.values.get(MINE)
    rate = stream.unit.bytes_per_second(stream.mine) if stream.mine else None
    lines = []
    if small and large:
        lines.append(f"In the library alone, {tag} fed 8 KiB at a time runs at "
                     f"{small / large:.2f}× its speed on 1 MiB blocks "
                     f"({small / MIB:,.0f} vs {large / MIB:,.0f} MiB/s).")
    if rate and small and reads:
        lines.append(f"On the {size_text(meta['file_mib'] * MIB)} file multisum makes "
                     f"{reads:,} read calls and reaches {rate / small:.2f}× the 8 KiB ceiling: "
                     f"the reads, the copy out of the page cache and start-up take the rest.")
    alone = {name: system for name, (_, system) in
             measurements.cpu_seconds(measure, "reads-alone").items()}
    if rate and "8 KiB" in alone and "1 MiB" in alone:
        digest_time = meta["file_mib"] * MIB / rate
        lines.append(f"Reading the file alone costs the kernel {alone['8 KiB']:.3f} s in 8 KiB "
                     f"reads and {alone['1 MiB']:.3f} s in 1 MiB reads: "
                     f"{alone['8 KiB'] / digest_time:.0%} and {alone['1 MiB'] / digest_time:.0%} "
                     f"of multisum's {digest_time:.3f} s for {tag}.")
    return lines


def misses(row, context):
    return any(target.judge(row, context)[0] is False
               for target in row.targets if isinstance(target, Judged))


def time_split_note(sections, context, measure):
    """For each algorithm that misses its target, where the time goes: user
    time is the digest itself, kernel time mostly the read calls."""
    lines = []
    for row in sections.throughput:
        if row.mine is None or not misses(row, context):
            continue
        cpu = measurements.cpu_seconds(measure, row.source)
        if MINE not in cpu:
            continue
        faster = [p for p, v in row.others().items() if p in cpu and v > row.mine]
        split = "; ".join(f"{p} {cpu[p][0]:.3f} s and {cpu[p][1]:.3f} s" for p in faster)
        user, system = cpu[MINE]
        lines.append(f"{row.algorithm.command}: multisum spends {user:.3f} s in user space (the "
                     f"digest) and {system:.3f} s in the kernel (the reads); "
                     f"the faster peers: {split}.")
    return lines


# ------------------------------------------------------------ the chart

def chart_groups(sections, ceilings):
    """Per algorithm the file digest's figures, the library's 8 KiB ceiling
    and, where measured, the verification of a list of the same file."""
    groups = []
    for row, verify in zip(sections.throughput, sections.verify):
        ceiling = row.ceiling(ceilings, SMALL_BLOCK)
        figures = dict(row.values)
        figures["ceiling"] = ceiling / MIB if ceiling else None
        figures["multisum -c"] = verify.mine
        groups.append((row.algorithm.tag, figures))
    return groups


def draw_chart(sections, ceilings, meta, path):
    if not any(row.values for row in sections.throughput):
        return
    title = (f"Throughput on a file in the page cache (higher is better)\n"
             f"{size_text(meta['file_mib'] * MIB)} file, {meta['cpu']}, {meta['date']}")
    chart.draw(path, title, "MiB/s", chart.THROUGHPUT, chart_groups(sections, ceilings))


def jobs_chart_groups(sections):
    """Per -jobs row measured against one job, each contender's speed as a
    multiple of one job's."""
    groups = []
    for row in sections.jobs:
        one_job = row.values.get("one job")
        if one_job:
            groups.append((row.chart_label, {name: one_job / value
                                             for name, value in row.values.items() if value}))
    return groups


def draw_jobs_chart(sections, meta, path):
    groups = jobs_chart_groups(sections)
    if not groups:
        return
    title = (f"-jobs {meta['jobs']} against one job (higher is better)\n"
             f"{meta['cpu']}, {meta['cores']} cores, {meta['date']}")
    chart.draw(path, title, "times as fast as one job", chart.JOBS, groups, digits=2)


def main():
    measure, results = Path(sys.argv[1]), Path(sys.argv[2])
    meta = measurements.meta(measure)
    ceilings = measurements.ceiling(measure)
    sections = Sections(meta, read_algorithms())
    for row in sections.all:
        row.load(measure)
    context = Context({row.source: row for row in sections.all}, ceilings)
    # A section left out of the run (BENCH_ONLY) leaves out its rows.
    shown = [row for row in sections.all if row.values or row.notes]
    verdicts = [line for line in (verdict_line(row, context) for row in shown) if line]
    paragraphs = [header(meta), table(shown, ceilings), [EXPLANATION],
                  block_note(sections, ceilings, meta, measure),
                  time_split_note(sections, context, measure), parallel_note(shown, meta),
                  ["Targets:", ""] + verdicts]
    results.mkdir(parents=True, exist_ok=True)
    (results / "latest.md").write_text(
        "\n\n".join("\n".join(lines) for lines in paragraphs if lines) + "\n")
    draw_chart(sections, ceilings, meta, results / "throughput.svg")
    draw_jobs_chart(sections, meta, results / "parallel.svg")


if __name__ == "__main__":
    main()
