"""The algorithms as the program's one table lists them
(src/digest/algorithms.def), so that no benchmark row lists the commands
itself.
"""
import re
from dataclasses import dataclass
from pathlib import Path

TABLE = Path(__file__).resolve().parent.parent / "src" / "digest" / "algorithms.def"
# The grammar written at the top of the table, which the build holds it to
# as well: every line is blank, a "//" comment, or one whole row.
NAME = r"[A-Za-z0-9_-]+"
ROW = re.compile(rf'MULTISUM_ALGORITHM\("({NAME})", *"({NAME})", *"((?:{NAME})?)", *"({NAME})", *'
                 r"([A-Za-z_][A-Za-z0-9_]*), *([A-Za-z_][A-Za-z0-9_]*), *([0-9]+), *(true|false), *"
                 rf'"((?:{NAME})?)", *"((?:{NAME})?)", *(kPlainLines|kLengthOption|kTaggedLines)\)')


@dataclass(frozen=True)
class Algorithm:
    command: str       # the name that selects it
    tag: str           # its name in a tagged checksum line, e.g. SHA3-256
    other_tag: str     # another tag a list may name it by, e.g. SHA2-256; or empty
    name: str          # its name as the documents write it, e.g. SHA-256
    linked_engine: str  # the engine where the digest libraries are linked in
    loaded_engine: str  # the engine where they are loaded as shared libraries
    length: int        # digest length in bytes
    system_name: bool  # whether the system's own tools carry the command name
    linked_library: str  # the library the linked engine runs, e.g. libcrypto; or empty
    loaded_library: str  # the library the loaded engine runs; or empty
    form: str          # kPlainLines, kLengthOption or kTaggedLines

    @property
    def engine(self):
        """The engine of the benchmark's build, which links the digest
        libraries in (the "bench" preset)."""
        return self.linked_engine

    @property
    def uses_libcrypto(self):
        """Whether the program digests it with the same library code as
        openssl (and rhash, which links libcrypto)."""
        return self.linked_library == "libcrypto" and "Libcrypto" in self.engine


def read_algorithms(path=TABLE):
    """Every row of the table, in its order. A line that does not read stops
    the benchmark instead of being skipped."""
    rows = []
    for line in Path(path).read_text().split("\n"):
        if line == "" or line.startswith("//"):
            continue
        match = ROW.fullmatch(line)
        if not match:
            raise SystemExit(f"{path}: this line is neither blank, a comment nor a row: {line!r}")
        (command, tag, other_tag, name, linked, loaded, length, system_name, linked_library,
         loaded_library, form) = match.groups()
        if any(row.command == command for row in rows):
            raise SystemExit(f"{path}: the command {command} has two rows")
        rows.append(Algorithm(command, tag, other_tag, name, linked, loaded, int(length),
                              system_name == "true", linked_library, loaded_library, form))
    if not rows:
        raise SystemExit(f"{path}: no MULTISUM_ALGORITHM rows")
    return rows


def by_tag(algorithms, tag):
    """The row whose tag is TAG."""
    for algorithm in algorithms:
        if algorithm.tag == tag:
            return algorithm
    raise SystemExit(f"no algorithm tagged {tag} in {TABLE}")

