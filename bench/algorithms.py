#!/usr/bin/env python3
"""The algorithms as the program's one table lists them
(src/digest/algorithms.def), so that no benchmark script lists the commands
itself.

Run as a program, it prints one row a line, "COMMAND TAG ENGINE LENGTH", for
bench/run.sh.
"""
import re
import sys
from dataclasses import dataclass
from pathlib import Path

TABLE = Path(__file__).resolve().parent.parent / "src" / "digest" / "algorithms.def"
PREFIX = "MULTISUM_ALGORITHM"
# MULTISUM_ALGORITHM("COMMAND", "TAG", ENGINE, LENGTH); the table
# keeps each row on one line so that this holds.
ROW = re.compile(r'^MULTISUM_ALGORITHM\(\s*"([^"]+)",\s*"([^"]+)",\s*(\w+),\s*(\d+)\s*\)')


@dataclass(frozen=True)
class Algorithm:
    command: str  # the name that selects it
    tag: str      # its name in a tagged checksum line, e.g. SHA3-256
    engine: str   # the table's engine constant
    length: int   # digest length in bytes

    @property
    def uses_libcrypto(self):
        """Whether the program digests it with the same library code as
        openssl (and rhash, which links libcrypto)."""
        return "Libcrypto" in self.engine


def read_algorithms(path=TABLE):
    """Every row of the table, in its order. A line that starts like a row
    but does not read as one stops the benchmark instead of being skipped."""
    rows = []
    for line in Path(path).read_text().splitlines():
        if not line.startswith(PREFIX):
            continue
        match = ROW.match(line)
        if not match:
            raise SystemExit(f"{path}: cannot read the row {line!r}")
        command, tag, engine, length = match.groups()
        rows.append(Algorithm(command, tag, engine, int(length)))
    if not rows:
        raise SystemExit(f"{path}: no {PREFIX} rows")
    return rows


def by_tag(algorithms, tag):
    """The row whose tag is TAG."""
    for algorithm in algorithms:
        if algorithm.tag == tag:
            return algorithm
    raise SystemExit(f"no algorithm tagged {tag} in {TABLE}")


def main():
    for a in read_algorithms(sys.argv[1] if len(sys.argv) > 1 else TABLE):
        print(a.command, a.tag, a.engine, a.length)


if __name__ == "__main__":
    main()
