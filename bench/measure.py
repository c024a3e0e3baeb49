"""Checking a row's contenders and measuring them.

Before any timing each contender runs once and its output passes the row's
check, or it is left out with a note: a wrong or missing answer is never
shown as a speed. Times come from hyperfine (its JSON), split into rounds
that each run every contender in turn, each round starting with the next
one, so that a burst of outside load is shared among the contenders instead
of landing on one; peak memory from GNU time; read calls from strace.
"""
import collections
import json
import re
import shlex
import subprocess
import tempfile
from pathlib import Path

from commands import argv, run, serial_of

HEX = re.compile(rb"[0-9a-f]{8,128}")
ROUNDS = 5


# ------------------------------------------------------------------ checks

def digest_is(reference):
    """The first word that looks like a digest is REFERENCE; any output
    passes where there is no reference."""
    def check(out):
        if reference is None:
            return True
        found = HEX.search(out)
        return bool(found) and found.group().decode() == reference
    return check


def lines_of(count, digest):
    """COUNT lines, each starting with DIGEST."""
    prefix = digest.encode()
    def check(out):
        lines = out.splitlines()
        return len(lines) == count and all(line.startswith(prefix) for line in lines)
    return check


def digests_of(expected):
    """Lines "DIGEST  PATH" whose pairs (digest, base name of the path) are
    the set EXPECTED, one line each."""
    def check(out):
        lines = out.splitlines()
        found = set()
        for line in lines:
            digest, _, path = line.partition(b"  ")
            found.add((digest.decode(), path.rsplit(b"/", 1)[-1].decode()))
        return len(lines) == len(expected) and found == expected
    return check


def verifies(count):
    """COUNT lines, each "NAME: OK"."""
    def check(out):
        lines = out.splitlines()
        return len(lines) == count and all(line.endswith(b": OK") for line in lines)
    return check


def exactly(expected):
    def check(out):
        return out == expected
    return check


def same_lines(expected):
    """EXPECTED's lines in any order."""
    def check(out):
        return sorted(out.splitlines()) == sorted(expected.splitlines())
    return check


def line_count(count):
    def check(out):
        return out.count(b"\n") == count
    return check


def passes(row, contender, shell, processors, timeout):
    """Why CONTENDER fails the row's check, or None when it passes. A peer
    under xargs -P loses the order of its lines and, where two processes'
    writes meet, mixes lines into one another: it passes when its serial form
    passes the check and it writes the very same bytes in some order."""
    check = contender.check or row.check
    subject = serial_of(contender) if contender.serial else contender
    status, out = run(argv(subject, shell), processors, timeout, cwd=row.cwd)
    if status is None:
        return f"over {timeout} s"
    if status != 0 or (check is not None and not check(out)):
        return "wrong or no output"
    if contender.serial:
        status, parallel = run(argv(contender, shell), processors, timeout, cwd=row.cwd)
        if status != 0 or collections.Counter(parallel) != collections.Counter(out):
            return "wrong or no output"
    return None


# ---------------------------------------------------------------- measuring

def hyperfine(row, contenders, shell, processors, runs, warmup, scratch):
    """name -> {"times": [...], "user": [...], "system": [...]} over every
    round."""
    rounds = min(runs, ROUNDS)
    merged = {}
    order = list(contenders)
    for number in range(rounds):
        out = Path(scratch) / f"{row.name}.r{number}.json"
        args = ["hyperfine", "-N", "--style", "none", "--runs", str(-(-runs // rounds)),
                "--warmup", str(warmup), "--export-json", str(out)]
        if row.prepare:
            args += ["--prepare", shlex.join(row.prepare)]
        for contender in order:
            args += [f"--command-name={contender.name}", shlex.join(argv(contender, shell))]
        status, _ = run(args, processors, stdout=None, stderr=None, cwd=row.cwd)
        if status != 0:
            raise SystemExit(f"hyperfine failed on the row {row.name}")
        for result in json.loads(out.read_text())["results"]:
            entry = merged.setdefault(result["command"], {"times": [], "user": [], "system": []})
            entry["times"] += result["times"]
            entry["user"].append(result["user"])
            entry["system"].append(result["system"])
        order = order[1:] + order[:1]
    return merged


def peak_memory(row, contenders, shell, processors, runs, warmup, scratch):
    """name -> peak resident KiB of its own command, one figure a run."""
    found = {}
    with tempfile.TemporaryDirectory(dir=scratch) as where:
        report = Path(where) / "rss"
        for contender in contenders:
            timed = contender.with_own(["/usr/bin/time", "-f", "%M", "-o", report])
            figures = []
            for _ in range(runs):
                run(argv(timed, shell or timed.needs_shell), processors,
                    stdout=subprocess.DEVNULL, cwd=row.cwd)
                figures.append(int(report.read_text().split()[-1]))
            found[contender.name] = figures
    return found


def read_calls(row, contenders, shell, processors, runs, warmup, scratch):
    """name -> read calls that strace counted."""
    found = {}
    with tempfile.TemporaryDirectory(dir=scratch) as where:
        summary = Path(where) / "strace"
        for contender in contenders:
            traced = contender.with_own(["strace", "-f", "-c", "-e", "trace=read", "-o", summary])
            run(argv(traced, shell or traced.needs_shell), processors,
                stdout=subprocess.DEVNULL, cwd=row.cwd)
            for line in summary.read_text().splitlines():
                fields = line.split()
                if fields and fields[-1] == "read":
                    found[contender.name] = int(fields[3])
    return found


METHODS = {"time": hyperfine, "memory": peak_memory, "reads": read_calls}
