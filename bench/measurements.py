"""Reading the files that bench/run.sh leaves in its measure directory.

Each measurement has a source name, and its files are named after it:
SOURCE.rN.json (hyperfine, one file per round), SOURCE.notes (contenders
left out, "NAME<tab>why" a line), SOURCE-NAME.rss (GNU time's peak memory in
KiB, one run a line) and SOURCE-NAME.txt (strace -c summaries).
"""
import json
import statistics
from pathlib import Path


def hyperfine_results(measure, source):
    """All rounds of a hyperfine measurement merged:
    name -> {"times": [...], "user": [...], "system": [...]}."""
    single = measure / f"{source}.json"
    parts = [single] if single.exists() else sorted(measure.glob(f"{source}.r*.json"))
    merged = {}
    for part in parts:
        for result in json.loads(part.read_text())["results"]:
            entry = merged.setdefault(result["command"], {"times": [], "user": [], "system": []})
            entry["times"] += result["times"]
            entry["user"].append(result["user"])
            entry["system"].append(result["system"])
    return merged


def median_seconds(measure, source):
    """name -> median wall-clock seconds over all runs."""
    return {name: statistics.median(r["times"])
            for name, r in hyperfine_results(measure, source).items()}


def cpu_seconds(measure, source):
    """name -> (mean user seconds, mean kernel seconds) per run."""
    return {name: (statistics.mean(r["user"]), statistics.mean(r["system"]))
            for name, r in hyperfine_results(measure, source).items()}


def notes(measure, source):
    """name -> why that contender has no figure."""
    path = measure / f"{source}.notes"
    found = {}
    if path.exists():
        for line in path.read_text().splitlines():
            name, _, text = line.partition("\t")
            found[name] = text
    return found


def per_contender(measure, source, suffix):
    """name -> path of each SOURCE-NAME.SUFFIX file."""
    prefix = f"{source}-"
    return {path.name[len(prefix):-len(suffix)]: path
            for path in sorted(measure.glob(f"{source}-*{suffix}"))}


def peak_memory_mib(path):
    """Median peak resident memory in MiB of a .rss file, or None."""
    figures = [int(line) for line in path.read_text().split()]
    return statistics.median(figures) / 1024 if figures else None


def read_calls(path):
    """Number of read calls in an strace -c summary, or None."""
    for line in path.read_text().splitlines():
        fields = line.split()
        if fields and fields[-1] == "read":
            return int(fields[3])
    return None


def ceiling(measure):
    """(command, block size) -> median bytes per second of the digest
    library alone, as digest_ceiling measured it."""
    path = measure / "ceiling.json"
    found = {}
    if not path.exists():
        return found
    for bench in json.loads(path.read_text())["benchmarks"]:
        if bench.get("aggregate_name") != "median":
            continue
        command, block = bench["run_name"].split("/")[:2]
        found[(command, int(block))] = bench["bytes_per_second"]
    return found


def meta(measure):
    return json.loads((Path(measure) / "meta.json").read_text())
