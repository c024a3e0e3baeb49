"""The data the rows digest, made once per run and shared by the rows.

Large files and the trees that rows read from the disk's page cache live in
the scratch directory and are kept between runs (their names carry their
sizes, so a quick run keeps the full data). Trees that rows want on tmpfs,
where the walk and the jobs and not a disk's file system are measured, are
made afresh in a directory of the run's own there, removed when the run
ends however it ends.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from units import MIB

BODY = (b"multisum benchmark data\n" * 43)[:1024]


def numbered(i):
    """The 1 KiB body of the tree's file number I."""
    return f"{i:07d}\n".encode() + BODY[8:]


def say(text):
    print(f"== {text}", file=sys.stderr, flush=True)


def write_tree(top, names, body):
    """Files NAMES (relative paths) under TOP, each holding BODY."""
    made = set()
    for name in names:
        path = top / name
        if path.parent not in made:
            path.parent.mkdir(parents=True, exist_ok=True)
            made.add(path.parent)
        path.write_bytes(body)


class Data:
    def __init__(self, scratch, tmpfs):
        self.scratch, self.tmpfs = Path(scratch), Path(tmpfs)
        self.scratch.mkdir(parents=True, exist_ok=True)
        self.home = None   # the run's own directory on tmpfs
        self.made = {}     # key -> what a maker returned, made once per run
        self.digests = {}
        self.tmpfs_kind = subprocess.run(["stat", "-f", "-c", "%T", self.tmpfs],
                                         capture_output=True, text=True).stdout.strip()

    def once(self, key, make):
        if key not in self.made:
            self.made[key] = make()
        return self.made[key]

    def tmpfs_home(self):
        if self.home is None:
            if self.tmpfs_kind != "tmpfs":
                say(f"warning: {self.tmpfs} is not a tmpfs; the figures made there include "
                    f"its file system")
            self.remove_stale()
            self.home = Path(tempfile.mkdtemp(prefix=f"multisum-bench.{os.getpid()}.",
                                              dir=self.tmpfs))
        return self.home

    def remove_stale(self):
        """Removes what a run killed outright (SIGKILL) left on tmpfs: the
        directories of runs whose process is gone."""
        for stale in self.tmpfs.glob("multisum-bench.*.*"):
            pid = stale.name.split(".")[1]
            if pid.isdigit() and not Path(f"/proc/{pid}").exists():
                shutil.rmtree(stale, ignore_errors=True)

    def remove(self):
        if self.home is not None:
            shutil.rmtree(self.home, ignore_errors=True)
            self.home = None

    # ------------------------------------------------------------ makers

    def random_file(self, mib, name="file", ends=b""):
        """MIB MiB of pseudo-random bytes, kept between runs and loaded into
        the page cache; ENDS, if given, replaces its first and last byte (a
        stream without white space at either end)."""
        def make():
            path = self.scratch / f"{name}-{mib}M.bin"
            if not (path.is_file() and path.stat().st_size == mib * MIB):
                say(f"writing {path} ({mib} MiB)")
                part = path.with_suffix(".part")
                with open("/dev/urandom", "rb") as source, open(part, "wb") as out:
                    for _ in range(mib):
                        out.write(source.read(MIB))
                part.rename(path)
            if ends:
                with open(path, "r+b") as f:
                    f.write(ends)
                    f.seek(-len(ends), os.SEEK_END)
                    f.write(ends)
            with open(path, "rb") as f:
                while f.read(16 * MIB):
                    pass
            return path
        return self.once(("file", name, mib, ends), make)

    def text(self, name, body):
        def make():
            path = self.scratch / name
            path.write_bytes(body)
            return path
        return self.once(("text", name, body), make)

    def flat_tree(self, count, size=1024, digits=6, suffix="", name=None):
        """A directory in the scratch directory holding COUNT files of SIZE
        bytes named by their number in DIGITS digits and SUFFIX, kept between
        runs."""
        def make():
            top = self.scratch / (name or f"many-{count}-{size}")
            if top.is_dir() and sum(1 for _ in os.scandir(top)) == count:
                return top
            say(f"filling {top} with {count:,} files")
            shutil.rmtree(top, ignore_errors=True)
            top.mkdir(parents=True)
            write_tree(top, (f"{i:0{digits}d}{suffix}" for i in range(count)), BODY[:size])
            return top
        return self.once(("flat", count, size, digits, suffix, name), make)

    def on_tmpfs(self, path):
        """A copy of the directory PATH in the run's tmpfs directory."""
        def make():
            copy = self.tmpfs_home() / path.name
            say(f"copying {path} to {self.tmpfs}")
            shutil.copytree(path, copy)
            return copy
        return self.once(("copy", path), make)

    def nested_tree(self, count, dirs):
        """COUNT files of 1 KiB spread evenly over DIRS directories, on tmpfs:
        (its home, the tree's name relative to it). Each file holds bytes of
        its own (numbered()): a list of a tree whose files all had one digest
        would hold one digest many times, which no real tree does and which
        makes a peer's lookup of known digests quadratic."""
        def make():
            home = self.tmpfs_home() / "tree"
            name = f"tree-{count}-{dirs}"
            say(f"filling {home / name} with {count:,} files in {dirs:,} directories")
            top = home / name
            for d in range(dirs):
                (top / f"d{d:05d}").mkdir(parents=True)
            for i in range(count):
                (top / f"d{i % dirs:05d}" / f"{i:07d}").write_bytes(numbered(i))
            return home, name
        return self.once(("nested", count, dirs), make)

    def large_tree(self, count, mib):
        """COUNT files of MIB MiB in the scratch directory, in a hundred
        directories, kept between runs: (its home, the tree's name). Each
        file is one block of pseudo-random bytes under its own number, so
        that no two are alike."""
        def make():
            home = self.scratch / f"large-{count}-{mib}"
            name = "tree"
            top = home / name
            marker = home / "complete"
            if marker.is_file():
                return home, name
            say(f"writing {top} ({count:,} files of {mib} MiB)")
            shutil.rmtree(home, ignore_errors=True)
            with open("/dev/urandom", "rb") as source:
                block = bytearray(source.read(mib * MIB))
            for i in range(count):
                path = top / f"d{i % 100:03d}" / f"{i:06d}.bin"
                path.parent.mkdir(parents=True, exist_ok=True)
                block[:8] = i.to_bytes(8, "little")
                path.write_bytes(block)
            marker.write_text("")
            return home, name
        return self.once(("large", count, mib), make)

    def exclude_tree(self, count):
        """COUNT files of 1 KiB on tmpfs in PROJECT, nine in ten below
        node_modules directories: its home."""
        def make():
            home = self.tmpfs_home() / "exclude"
            say(f"filling {home} with {count:,} files, nine in ten below node_modules")
            names = (f"pkg{i % 20:02d}/node_modules/m{i % 500:03d}/{i:07d}.js" if i % 10
                     else f"pkg{i % 20:02d}/src/{i:07d}.c" for i in range(count))
            write_tree(home / "project", names, BODY)
            return home
        return self.once(("exclude", count), make)

    def piped_names(self, count, per_link=10000):
        """COUNT distinct names that all exist, without as many files: PER_LINK
        empty files in d, named through symbolic links l0, l1, ... to it:
        (its home, the awk program that prints the names)."""
        per_link = min(per_link, count)
        def make():
            home = self.tmpfs_home() / "piped"
            write_tree(home / "d", (f"{i:05d}" for i in range(per_link)), b"")
            for link in range((count + per_link - 1) // per_link):
                (home / f"l{link}").symlink_to("d")
            program = (f"BEGIN {{ for (i = 0; i < {count}; i++) "
                       f"printf \"l%d/%05d\\n\", i / {per_link}, i % {per_link} }}")
            return home, program
        return self.once(("piped", count), make)

    # ---------------------------------------------------------- answers

    def digest(self, path, tag):
        """The digest of the file PATH with the algorithm tagged TAG, as
        Python's hashlib computes it: the answer the contenders must give."""
        key = (Path(path), tag)
        if key not in self.digests:
            self.digests[key] = reference_digest(path, tag)
        return self.digests[key]

    def body_digest(self, tag, size=1024):
        return hashlib.new(tag.lower().replace("-", "_"), BODY[:size]).hexdigest()


# For the algorithms Python's hashlib lacks, another implementation that
# prints the digest first: xxHash's own tool, rhash.
REFERENCE_TOOLS = {"XXH32": ["xxhsum", "-H0"], "XXH64": ["xxhsum", "-H1"],
                   "XXH128": ["xxhsum", "-H2"], "XXH3": ["xxhsum", "-H3"],
                   "CRC32C": ["rhash", "--crc32c"]}


def reference_digest(path, tag):
    """The digest of PATH under TAG from another implementation than
    multisum's; None where there is none (CRC64NVME), and the row then
    checks nothing."""
    name = tag.lower().replace("-", "_")
    if name in hashlib.algorithms_available:
        digest = hashlib.new(name)
        with open(path, "rb") as f:
            while block := f.read(MIB):
                digest.update(block)
        return digest.hexdigest()
    tool = REFERENCE_TOOLS.get(tag)
    if tool is None or shutil.which(tool[0]) is None:
        return None
    out = subprocess.run([*tool, str(path)], capture_output=True, check=True).stdout.decode()
    words = out.split()
    return words[-1] if tag == "XXH3" else words[0]
