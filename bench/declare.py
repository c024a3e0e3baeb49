"""What a row is declared with, and the registry of rows.

A row is a function of the bench (its sizes, its data, the commands)
returning a Row, registered under its name and group with @row; bench/rows.py
declares them all. Only the selected rows' functions are called, so a row
makes only the data it needs.
"""
import shutil
import subprocess
from dataclasses import dataclass

from algorithms import by_tag, read_algorithms
from commands import contender, mine

REGISTRY = {}  # name -> (group, declaration), in the order of the record
GROUPS = {}    # group -> its title in the record


@dataclass
class Headline:
    """A line of the README's table of headline ratios: TEXT, multisum's
    figure against AGAINST (a contender; by default the best peer)."""
    text: str
    against: str | None = None


@dataclass
class Row:
    label: str
    unit: object
    contenders: list
    check: object = None          # a function of a contender's output
    targets: tuple = ()
    cwd: object = None            # the directory the contenders run in
    runs: int | None = None       # by default the sizes' runs
    warmup: int = 1
    prepare: list | None = None   # an argument list run before each timing
    cores: int = 2                # processors the row runs on
    busy: bool = False            # another process keeps the last of them busy
    round_trip: bool = False      # a cache line's round trip between them, before and after
    algorithm: object = None      # the ceiling columns are this one's
    ceiling_block: int | None = None
    chart: str | None = None      # its cluster's label in the group's chart
    headlines: tuple = ()
    note: str | None = None       # how the row's contenders run, said under its table
    name: str = ""
    group: str = ""


def group(name, title):
    GROUPS[name] = title


def row(name, group_name):
    """Registers a declaration, a function of the bench returning a Row."""
    def register(declaration):
        if name in REGISTRY:
            raise SystemExit(f"two rows are named {name}")
        REGISTRY[name] = (group_name, declaration)
        return declaration
    return register


# ---------------------------------------------------------------- the bench

class Bench:
    """What a declaration may use: SIZES, DATA, the commands and peers."""
    jobs = 2        # the parallel rows: -jobs 2 against the peers 2 at a time
    batch = 5000    # names per process under xargs

    def __init__(self, sizes, data, bin_dir, quick):
        self.sizes, self.data, self.bin_dir, self.quick = sizes, data, bin_dir, quick
        self.algorithms = read_algorithms()
        self.stream = by_tag(self.algorithms, "SHA256")  # streams, read calls, pipes
        self.small = by_tag(self.algorithms, "MD5")      # small files: their opening is measured
        self.after = []

    def bin(self, command):
        return self.bin_dir / command

    def run(self, args, **options):
        """Runs ARGS to its end for the data of a row; a failure stops the run."""
        subprocess.run([str(a) for a in args], check=True, **options)

    def have(self, program):
        return shutil.which(program) is not None

    def after_row(self, undo):
        """Runs UNDO once the row being declared is measured."""
        self.after.append(undo)

    # ---------------------------------------------------------- peers

    def peer_commands(self, algorithm):
        """name -> the argument list that digests with ALGORITHM, for
        multisum and each peer that has it, in the record's column order."""
        tag = algorithm.tag.lower()
        found = {"multisum": [self.bin(algorithm.command)]}
        openssl = ["openssl", "dgst", f"-{OPENSSL_NAMES.get(algorithm.tag, tag)}"]
        if shutil.which("openssl") and takes(openssl):
            found["openssl"] = openssl
        if coreutils_has(algorithm.command):
            found["coreutils"] = [f"/usr/bin/{algorithm.command}"]
        if busybox := busybox_command(algorithm.tag):
            found["busybox"] = busybox
        if shutil.which("rhash") and takes(["rhash", f"--{tag}"]):
            found["rhash"] = ["rhash", f"--{tag}"]
        if shutil.which("xxhsum") and algorithm.tag in XXHSUM_ALGORITHMS:
            found["xxhsum"] = ["xxhsum", f"-H{XXHSUM_ALGORITHMS[algorithm.tag]}"]
        return found

    def peers(self, algorithm, *operands, only=None):
        """Contenders that digest OPERANDS with ALGORITHM: multisum and the
        peers (those in ONLY, if given)."""
        return [contender(name, [*command, *operands])
                for name, command in self.peer_commands(algorithm).items()
                if only is None or name in only]

    def xargs_peers(self, algorithm, names, xargs, jobs=None,
                    only=("coreutils", "busybox", "rhash")):
        """The peers of ALGORITHM fed the names that the argument list NAMES
        prints, JOBS (by default Bench.jobs) at a time in batches under
        xargs, with XARGS options of its own (-0)."""
        jobs = self.jobs if jobs is None else jobs
        def batches(processes):
            return ["xargs", *xargs, f"-P{processes}", "-n", self.batch]
        return [contender(name, names, [*batches(jobs), *command],
                          serial=[names, [*batches(1), *command]])
                for name, command in self.peer_commands(algorithm).items() if name in only]

    def with_jobs(self, command, *operands, jobs=None):
        """multisum's COMMAND with -jobs, and "one job", the same without."""
        jobs = self.jobs if jobs is None else jobs
        return [contender("multisum", [self.bin(command), "-jobs", jobs, *operands]),
                mine("one job", [self.bin(command), *operands])]


# The names openssl gives the algorithms whose tags it does not take as
# they are, and xxhsum's -H for each algorithm of its family.
OPENSSL_NAMES = {"BLAKE2b": "blake2b512"}
XXHSUM_ALGORITHMS = {"XXH32": 0, "XXH64": 1, "XXH128": 2, "XXH3": 3}


def takes(command):
    """Whether the peer's COMMAND digests at all (it knows the algorithm)."""
    return subprocess.run([*command, "/dev/null"], capture_output=True).returncode == 0


def coreutils_has(command):
    path = f"/usr/bin/{command}"
    if not shutil.which(path):
        return False
    version = subprocess.run([path, "--version"], capture_output=True).stdout
    return b"coreutils" in version


def busybox_command(tag):
    """busybox's applet for the algorithm TAG, as an argument list, or None.
    The applet is named after the tag's family (SHA3 for SHA3-256), and a
    width after the dash goes to -a."""
    if not shutil.which("busybox"):
        return None
    family, _, bits = tag.partition("-")
    applet = f"{family.lower()}sum"
    if subprocess.run(["busybox", applet, "--help"], capture_output=True).returncode != 0:
        return None
    return ["busybox", applet, *(["-a", bits] if bits else [])]
