#!/usr/bin/env python3
"""Measures multisum beside its peers, row by row (bench/rows.py), and
writes the record.

  harness.py [--quick] [--publish] [--cpus LIST] [ROW-OR-GROUP...]
  harness.py --list | --rewrite

With no row named, every row is measured and the record in bench/results/
replaced, README table included. Rows named (exactly, by group, or by a
pattern such as 'jobs-*') are measured and written to build/bench/results/;
with --publish they replace their rows of the published record instead.
--quick measures each selected row once on small data, into
build/bench/quick/, never published. --rewrite writes latest.md, the charts
and the README table again from the published record, measuring nothing.

Whatever the harness starts (the measured commands, the process that keeps
a processor busy, the trees on tmpfs) ends or goes when it ends, Ctrl-C
included.
"""
import argparse
import contextlib
import fnmatch
import json
import os
import signal
import sys
import tempfile
from dataclasses import dataclass, fields, replace
from pathlib import Path

import commands
import declare
import machine
import measure
import record
import rows  # noqa: F401  (declares the rows)
from data import Data, say
from record import Figures
from targets import MINE, judge

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "bench"
RESULTS = ROOT / "bench" / "results"


@dataclass(frozen=True)
class Sizes:
    file_mib: int = 1024          # the file digested per algorithm
    stdin_mib: int = 2048         # bytes piped to standard input
    part_mib: int = 256           # each of the files digested together by two jobs
    parts: int = 4
    many_files: int = 100_000     # 1 KiB files in one directory
    names: int = 200_000          # empty names for pattern expansion
    patho_names: int = 20_000     # 255-byte names for the hard pattern
    list_lines: int = 1_000_000   # lines of the long lists, for memory
    tree_files: int = 200_000     # 1 KiB files in the tree that -r walks
    tree_dirs: int = 2_000
    merge_lines: int = 100_000    # lines of each merged list
    merged_lists: int = 10
    exclude_files: int = 100_000
    piped_names: int = 1_000_000  # names piped to -files-from, for memory
    audit_new: int = 1_000        # files added before -update
    state_edits: int = 1_000      # files of the -r tree edited before -update -state
    big_files: int = 2_000        # files of the tree of large files, kept in the scratch directory
    big_mib: int = 4              # the size of each
    big_edits: int = 20           # of them edited before -update -state
    scrub_percent: int = 10       # the share a scrub reads
    runs: int = 5
    startup_runs: int = 300
    jobs_runs: int = 10           # the ratios of -jobs to one job are narrow targets
    progress_runs: int = 10       # and so is the cost of -progress
    timeout: int = 120            # seconds before a contender's check is given up


QUICK = Sizes(file_mib=16, stdin_mib=16, part_mib=4, many_files=2000, names=2000,
              patho_names=500, list_lines=20_000, tree_files=2000, tree_dirs=20,
              merge_lines=2000, exclude_files=2000, piped_names=20_000, audit_new=100,
              state_edits=100, big_files=40, big_mib=1, big_edits=2,
              runs=1, startup_runs=1, jobs_runs=1, progress_runs=1, timeout=60)


def sizes_text(sizes):
    full = Sizes()
    changed = [f"{f.name}={getattr(sizes, f.name)}" for f in fields(Sizes)
               if getattr(sizes, f.name) != getattr(full, f.name)]
    return "the full sizes" if not changed else "quick sizes: " + ", ".join(changed)


# ------------------------------------------------------------- selecting

def select(words):
    """The names of the rows WORDS select, in the record's order."""
    if not words:
        return list(declare.REGISTRY)
    chosen = set()
    for word in words:
        found = {name for name, (group, _) in declare.REGISTRY.items()
                 if word in (name, group) or fnmatch.fnmatchcase(name, word)}
        if not found:
            raise SystemExit(f"no row or group is named {word!r}: see bench/run.sh --list")
        chosen |= found
    return [name for name in declare.REGISTRY if name in chosen]


def list_rows():
    for name, (group, declaration) in declare.REGISTRY.items():
        print(f"{group:12} {name}")


# ------------------------------------------------------------- measuring

def round_trip(bench, processors):
    status, out = commands.run([bench.bin("core_round_trip"), processors[0], processors[-1]],
                               timeout=60)
    return [int(out)] if status == 0 and out.strip() else []


def measure_ceiling(bench, processors, quick, scratch):
    """(command -> {"8 KiB": bytes/s, "1 MiB": bytes/s}) of the library alone."""
    say("library ceiling (Google Benchmark)")
    out = Path(scratch) / "ceiling.json"
    repetitions = ["--benchmark_min_time=0.01"] if quick else [
        "--benchmark_repetitions=3", "--benchmark_min_time=0.3",
        "--benchmark_report_aggregates_only=true"]
    status, _ = commands.run([bench.bin("digest_ceiling"), *repetitions,
                              f"--benchmark_out={out}", "--benchmark_out_format=json"],
                             processors[:1], stdout=None, stderr=None)
    if status != 0:
        raise SystemExit("digest_ceiling failed")
    found = {}
    for entry in json.loads(out.read_text())["benchmarks"]:
        if quick or entry.get("aggregate_name") == "median":
            command, block = entry["run_name"].split("/")[:2]
            label = "8 KiB" if int(block) == 8192 else "1 MiB"
            found.setdefault(command, {})[label] = entry["bytes_per_second"]
    return found


def figures_of(row, raw, passing, notes, processors):
    unit = row.unit
    values = {c.name: unit.figure(raw[c.name]) for c in passing if c.name in raw}
    found = Figures(row.name, row.label, row.group, unit.name, unit.higher_is_better,
                    values=values, shown={k: unit.show(v) for k, v in values.items()},
                    notes=notes, own=[c.name for c in row.contenders if c.own],
                    processors=processors, chart=row.chart, note=row.note,
                    algorithm=row.algorithm.command if row.algorithm else None,
                    headlines=[[h.text, h.against] for h in row.headlines])
    if unit.method == "time":
        found.cpu = {k: [sum(r["user"]) / len(r["user"]), sum(r["system"]) / len(r["system"])]
                     for k, r in raw.items()}
        found.seconds = {k: sorted(r["times"])[len(r["times"]) // 2] for k, r in raw.items()}
        found.runs = max(len(r["times"]) for r in raw.values()) if raw else 0
    return found


def add_ceiling(found, row, ceilings):
    if row.algorithm is None or row.ceiling_block is None:
        return
    found.ceiling = ceilings.get(row.algorithm.command, {})
    block = "8 KiB" if row.ceiling_block == 8192 else "1 MiB"
    rate = row.unit.bytes_per_second(found.values[MINE]) if MINE in found.values else None
    if rate and found.ceiling.get(block):
        found.ceiling_ratio = rate / found.ceiling[block]


def checked(row, shell, processors, timeout):
    """The contenders that pass the row's check, and why each other fails."""
    notes, passing = {}, []
    for contender in row.contenders:
        why = measure.passes(row, contender, shell, processors, timeout)
        if why:
            say(f"{row.name}: {contender.name} left out: {why}")
            notes[contender.name] = why
        else:
            passing.append(contender)
    return passing, notes


def timed(bench, row, passing, shell, processors, scratch):
    """The raw measurements of the row's unit, and the watch of the load
    meanwhile, with the last processor kept busy if the row says so."""
    method = measure.METHODS[row.unit.method]
    busy = commands.Busy(processors[-1]) if row.busy else contextlib.nullcontext()
    with machine.Watch(processors) as watch, busy:
        raw = method(row, passing, shell, processors, row.runs or bench.sizes.runs,
                     0 if bench.quick else row.warmup, scratch)
    return raw, watch


def measure_row(bench, name, processors, scratch, ceilings):
    """The row's figures, and its targets."""
    group, declaration = declare.REGISTRY[name]
    bench.after = []
    try:
        row = replace(declaration(bench), name=name, group=group)
        if row.cores > len(processors):
            return Figures(name, row.label, group, row.unit.name, row.unit.higher_is_better,
                           notes={MINE: f"needs {row.cores} processors, {len(processors)} "
                                        f"available"}, date=bench.date), row.targets
        if row.ceiling_block and not ceilings:
            ceilings.update(measure_ceiling(bench, processors, bench.quick, scratch))
        mine = processors[:row.cores]
        say(f"{name}: {row.label}")
        shell = any(c.needs_shell for c in row.contenders)
        passing, notes = checked(row, shell, mine, bench.sizes.timeout)
        trips = round_trip(bench, mine) if row.round_trip else []
        raw, watch = timed(bench, row, passing, shell, mine, scratch)
        trips += round_trip(bench, mine) if row.round_trip else []
        found = figures_of(row, raw, passing, notes, mine)
        found.busy = mine[-1] if row.busy else None
        found.round_trip, found.load, found.others = trips, watch.load, watch.others
        found.wall = watch.seconds
        found.date = bench.date
        add_ceiling(found, row, ceilings)
        say(f"{name}: " + "; ".join(f"{k} {v} {found.unit}" for k, v in found.shown.items()))
        return found, row.targets
    finally:
        for undo in bench.after:
            undo()


def measure_rows(bench, names, processors, scratch):
    """The library ceiling (measured when a row needs it), and each row's
    (figures, targets)."""
    ceilings = {}
    return ceilings, [measure_row(bench, name, processors, scratch, ceilings) for name in names]


# ------------------------------------------------------------- recording

def judge_rows(measured, context_rows):
    """Judges each measured row by its targets, beside CONTEXT_ROWS."""
    context = {row.name: row for row in context_rows}
    for found, targets in measured:
        found.verdicts = judge(targets, found, context)


def write(rec, results, bench_stream, readme=None):
    results.mkdir(parents=True, exist_ok=True)
    record.save(rec, results / "record.json")
    (results / "latest.md").write_text(record.latest(rec, declare.GROUPS, bench_stream))
    record.draw_charts(rec, results)
    if readme:
        record.write_readme(readme, rec)
    say(f"written: {results / 'latest.md'}")


def stop(signum, frame):
    raise SystemExit(128 + signum)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("rows", nargs="*", help="rows or groups to measure (default: all)")
    parser.add_argument("--quick", action="store_true", help="each row once, on small data")
    parser.add_argument("--publish", action="store_true",
                        help="put the rows measured into bench/results/")
    parser.add_argument("--cpus", help="processors the rows may use, e.g. 0-3 or 2,3 "
                                       "(default: those the harness may use)")
    parser.add_argument("--tmpfs", default="/dev/shm", help="a tmpfs for the trees on tmpfs")
    parser.add_argument("--list", action="store_true", help="list the rows and their groups")
    parser.add_argument("--rewrite", action="store_true",
                        help="write latest.md, the charts and the README table again from "
                             "bench/results/record.json")
    args = parser.parse_args()
    if args.list:
        return list_rows()
    if args.rewrite:
        published = record.load(RESULTS / "record.json")
        return write(published, RESULTS, "sha256sum", ROOT / "README.md")
    names = select(args.rows)
    processors = (parse_cpus(args.cpus) if args.cpus else sorted(os.sched_getaffinity(0)))
    sizes = QUICK if args.quick else Sizes()
    # Ctrl-C ends the run even where it was started with SIGINT ignored (in
    # the background); the other signals that end a run end it the same way.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop)
    data = Data(BUILD / "scratch", args.tmpfs)
    bench = declare.Bench(sizes, data, BUILD / "bin", args.quick)
    bench.date = machine.now()
    try:
        with tempfile.TemporaryDirectory(dir=data.scratch) as scratch, machine.Watch() as watch:
            ceilings, measured = measure_rows(bench, names, processors, scratch)
    except KeyboardInterrupt:
        say("interrupted: nothing written")
        return 130
    finally:
        commands.stop_all()
        data.remove()
    found = [figures for figures, _ in measured]
    run = dict(machine.describe(processors, ROOT, bench.small.command), date=bench.date,
               load=watch.load, others=watch.others, sizes=sizes_text(sizes),
               used=sorted({p for r in found for p in r.processors}),
               others_rows=sum(r.others * r.wall for r in found) / max(
                   sum(r.wall for r in found), 1e-9))
    new = {"runs": [run], "ceiling": ceilings, "rows": found}
    whole = not args.rows and not args.quick
    if whole or (args.publish and not args.quick):
        old = {"runs": [], "ceiling": {}, "rows": []} if whole else record.load(
            RESULTS / "record.json")
        merged = record.merge(old, new, list(declare.REGISTRY))
        judge_rows(measured, merged["rows"])
        write(merged, RESULTS, bench.stream.command, ROOT / "README.md")
    else:
        judge_rows(measured, found)
        write(new, BUILD / ("quick" if args.quick else "results"), bench.stream.command)
    return 0


def parse_cpus(text):
    found = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        found += range(int(first), int(last or first) + 1)
    return found


if __name__ == "__main__":
    sys.exit(main())
