"""Every row of the benchmark, each declared once: its data, its contenders
as argument lists, the check their outputs pass before timing, its unit and
its targets. `bench/run.sh NAME...` measures the rows named (or whole
groups); `bench/run.sh --list` lists them.

To add a row, write a function of the bench `b` returning a Row and put
@row("its-name", "its group") on it. `b.data` makes the data (made once a
run, shared by the rows), `b.peers(algorithm, *operands)` gives multisum
and the peers digesting the operands, `b.with_jobs(...)` multisum with
-jobs and one job, `b.xargs_peers(...)` the peers under xargs -P. A
contender is a name and a pipeline of argument lists; a word in Glob()
goes to the shell unquoted. Check the row in seconds with
`bench/run.sh --quick its-name`.

An algorithm added to src/digest/algorithms.def gets its throughput and
verification rows by itself, with the peers found by its tag (openssl dgst
-TAG, rhash --TAG, coreutils' command of the same name, BusyBox's applet);
a peer whose answer differs from the reference's (hashlib, or another tool
for the algorithms hashlib lacks: data.REFERENCE_TOOLS) is left out with a
note. A row for more jobs declares its job count (parallel(..., jobs=4)),
runs on as many processors, and is noted as such where the machine has
fewer.
"""
import hashlib
import os
import shlex
import shutil
import subprocess

from commands import Glob, contender, mine
from declare import Headline, Row, group, row
from data import numbered
from measure import digest_is, digests_of, exactly, line_count, lines_of, same_lines, verifies
from targets import (AheadOfPeers, Matches, NearCeiling, Under, Versus, ahead_of,
                     at_most_times, faster_than, times_one_job)
from units import (MIB, KernelTime, PeakMemory, ReadCalls, Throughput, Time, milliseconds,
                   per_name, size_text)
from algorithms import by_tag, read_algorithms

SMALL_BLOCK, LARGE_BLOCK = 8192, 1 << 20
# Peers that digest with libcrypto, as multisum does for the algorithms whose
# engine is libcrypto's (rhash links it): against these the same speed is the
# most that can be asked, so within 3% of the fastest passes.
LIBCRYPTO_PEERS = ("openssl", "rhash")

group("throughput", "Throughput")
group("start-up", "Start-up")
group("stdin", "Standard input")
group("many", "Many small files")
group("verify", "Verification")
group("expansion", "Pattern expansion")
group("reads", "Read calls")
group("jobs", "Parallel jobs")
group("tree", "Whole trees")
group("progress", "Progress")
group("names", "Names files, merging, excludes")
group("audit", "Keeping a list in step")


def large_file(b):
    return b.data.random_file(b.sizes.file_mib)


def stream_file(b):
    return b.data.random_file(b.sizes.stdin_mib, "stream", ends=b"x")


def parts(b):
    return [b.data.random_file(b.sizes.part_mib, f"part{i}") for i in range(b.sizes.parts)]


def many(b):
    return b.data.flat_tree(b.sizes.many_files)


def many_digest(b):
    return b.data.body_digest(b.small.tag)


def sized(path):
    """The size of the file PATH, as the labels write it."""
    return size_text(path.stat().st_size)


def listing(path, lines):
    """Writes the list PATH of LINES pairs (digest, name) in the plain form."""
    path.write_bytes(b"".join(f"{digest}  {name}\n".encode() for digest, name in lines))
    return path


# ------------------------------------------------------------- throughput

# The xxHash family is held to xxHash's own tool, within 10%: the two run
# the same library code, read at the same speed, and differ by start-up.
XXHSUM_TARGET = Versus("within 10% of xxhsum", "xxhsum", at_least=0.9)


def throughput(algorithm):
    def declare(b):
        file = large_file(b)
        same = LIBCRYPTO_PEERS if algorithm.uses_libcrypto else ()
        targets = ((XXHSUM_TARGET,) if algorithm.linked_library == "libxxhash"
                   else (AheadOfPeers(same),))
        return Row(f"{algorithm.command} ({algorithm.tag}), {sized(file)} file",
                   Throughput(file.stat().st_size), b.peers(algorithm, file),
                   digest_is(b.data.digest(file, algorithm.tag)), targets,
                   warmup=0, algorithm=algorithm, ceiling_block=SMALL_BLOCK, chart=algorithm.tag,
                   headlines=(Headline(f"{algorithm.name} of a "
                                       f"{sized(file)} file"),)
                   if algorithm.tag in ("MD5", "SHA256", "SHA3-256") else ())
    return declare


for each in read_algorithms():
    row(f"throughput-{each.command}", "throughput")(throughput(each))


# --------------------------------------------------------------- start-up

@row("startup-stdin", "start-up")
def startup_stdin(b):
    return Row(f"start-up: {b.stream.command} </dev/null", milliseconds(),
               b.peers(b.stream, only=("multisum", "coreutils", "busybox")),
               digest_is(b.data.digest("/dev/null", b.stream.tag)),
               (Versus("not slower than coreutils", "coreutils"),),
               runs=b.sizes.startup_runs, warmup=20)


@row("startup-tiny", "start-up")
def startup_tiny(b):
    tiny = b.data.text("tiny.txt", b"tiny\n")
    return Row(f"start-up: {b.small.command} of one 5-byte file", milliseconds(),
               b.peers(b.small, tiny, only=("multisum", "coreutils", "busybox")),
               digest_is(b.data.digest(tiny, b.small.tag)),
               (Versus("not slower than coreutils", "coreutils"),),
               runs=b.sizes.startup_runs, warmup=20,
               headlines=(Headline("start-up, one 5-byte file", "coreutils"),))


def startup_of(algorithm):
    """Start-up of ALGORITHM's command on one 5-byte file against the
    system's tool of that name, or xxHash's and rhash's where the name is
    multisum's own."""
    def declare(b):
        tiny = b.data.text("tiny.txt", b"tiny\n")
        peers = b.peers(algorithm, tiny, only=("multisum", "coreutils", "xxhsum", "rhash"))
        system = next((c.name for c in peers if c.name in ("coreutils", "xxhsum")), None)
        rule = (Versus(f"within 1.2× of {system}", system, at_least=1 / 1.2),) if system else ()
        return Row(f"start-up: {algorithm.command} of one 5-byte file", milliseconds(), peers,
                   digest_is(b.data.digest(tiny, algorithm.tag)), rule,
                   runs=b.sizes.startup_runs, warmup=20)
    return declare


for each in read_algorithms():
    row(f"startup-{each.command}", "start-up")(startup_of(each))


# --------------------------------------------------------- standard input

STDIN_PEERS = ("multisum", "openssl", "coreutils", "busybox")


def piped(b, prefix=()):
    stream = stream_file(b)
    return [contender(c.name, ["cat", stream], [*prefix, *c.commands[0]])
            for c in b.peers(b.stream, only=STDIN_PEERS)]


@row("stdin-pipe", "stdin")
def stdin_pipe(b):
    stream = stream_file(b)
    size = stream.stat().st_size
    # The stream neither begins nor ends with white space, so the trimmed
    # digest of standard input equals the digest of the file.
    return Row(f"{b.stream.command}, {size_text(size)} piped in", Time(size=size), piped(b),
               digest_is(b.data.digest(stream, b.stream.tag)),
               (Versus("within 5% of the file digest", ("stdin-file", "multisum"),
                       at_least=1 / 1.05),),
               algorithm=b.stream, ceiling_block=SMALL_BLOCK,
               headlines=(Headline(f"{b.stream.name} of {size_text(size)} piped in"),))


@row("stdin-file", "stdin")
def stdin_file(b):
    stream = stream_file(b)
    size = stream.stat().st_size
    return Row(f"{b.stream.command}, the same {size_text(size)} from a file", Time(size=size),
               b.peers(b.stream, stream, only=STDIN_PEERS),
               digest_is(b.data.digest(stream, b.stream.tag)), warmup=0,
               algorithm=b.stream, ceiling_block=SMALL_BLOCK)


@row("rss-stdin", "stdin")
def rss_stdin(b):
    size = stream_file(b).stat().st_size
    return Row(f"peak memory, {size_text(size)} piped in", PeakMemory(), piped(b),
               targets=(Under(8),))


# ------------------------------------------------------- many small files

def many_contenders(b):
    """multisum expanding the pattern itself, the peers given the names by
    the shell: the same bash start-up for every contender."""
    return [contender("multisum", [b.bin("multisum"), b.small.command, "*"]),
            *[contender(c.name, [*c.commands[0], Glob("*")])
              for c in b.peers(b.small, only=("coreutils", "busybox"))]]


@row("many", "many")
def many_files(b):
    count = b.sizes.many_files
    return Row(f"{b.small.command} of {count:,} files of 1 KiB in one directory", Time(),
               many_contenders(b), lines_of(count, many_digest(b)),
               (faster_than("coreutils", optional=False, how=" with shell expansion"),),
               cwd=many(b),
               headlines=(Headline(f"{b.small.command} of {count:,} files of 1 KiB"),))


@row("rss-many", "many")
def rss_many(b):
    return Row(f"peak memory, {b.sizes.many_files:,} files", PeakMemory(),
               [c for c in many_contenders(b) if c.name in ("multisum", "coreutils")],
               cwd=many(b))


# ----------------------------------------------------------- verification

def verify_large(algorithm):
    """Verification of a list naming the large file. Its read size is its
    own, so it is held against the library's large-block figure."""
    def declare(b):
        file = large_file(b)
        digest = b.data.digest(file, algorithm.tag) or own_digest(b, algorithm, file)
        plain = b.data.scratch / f"verify-{algorithm.command}.list"
        listing(plain, [(digest, file.name)])
        verifiers = b.peers(algorithm, "-c", plain.name, only=("multisum", "coreutils"))
        return Row(f"{algorithm.command} -c, a list of the {sized(file)} file",
                   Throughput(file.stat().st_size),
                   [*verifiers, mine("file digest", [b.bin(algorithm.command), file.name],
                                     check=digest_is(digest))],
                   verifies(1),
                   (Versus("not slower than the file digest", "file digest"),
                    Versus("ahead of coreutils -c", "coreutils", strict=True, optional=True),
                    NearCeiling(0.9)),
                   cwd=b.data.scratch, warmup=0, algorithm=algorithm,
                   ceiling_block=LARGE_BLOCK, chart=algorithm.tag)
    return declare


def own_digest(b, algorithm, file):
    """FILE's digest as multisum's digest mode gives it, for an algorithm
    no other implementation here computes: -c is then held to agree with
    the digest mode, whose value the tests hold to the algorithm's check
    value."""
    out = subprocess.run([str(b.bin(algorithm.command)), str(file)], capture_output=True,
                         check=True).stdout
    return out.split()[0].decode()


for each in read_algorithms():
    row(f"verify-{each.command}", "verify")(verify_large(each))


def many_list(b, lines, name):
    """The list NAME of LINES lines naming the small files in turn."""
    count, digest = b.sizes.many_files, many_digest(b)
    return b.data.once(("list", name, lines), lambda: listing(
        b.data.scratch / name, ((digest, f"{i % count:06d}") for i in range(lines))))


@row("verify-many", "verify")
def verify_many(b):
    count = b.sizes.many_files
    plain = many_list(b, count, f"verify-many-{count}.list")
    return Row(f"{b.small.command} -c, a list of {count:,} files of 1 KiB", Time(),
               b.peers(b.small, "-c", plain, only=("multisum", "coreutils")), verifies(count),
               (Versus("faster than coreutils -c", "coreutils", strict=True),),
               cwd=many(b),
               headlines=(Headline(f"{b.small.command} -c of {count:,} files of 1 KiB",
                                   "coreutils"),))


@row("rss-verify-long", "verify")
def rss_verify_long(b):
    lines = b.sizes.list_lines
    plain = many_list(b, lines, f"verify-long-{lines}.list")
    return Row(f"peak memory, {b.small.command} -c of a {lines:,}-line list", PeakMemory(),
               b.peers(b.small, "-c", plain, only=("multisum", "coreutils")), verifies(lines),
               (Under(8),), cwd=many(b))


@row("also-sha256-md5", "throughput")
def also_sha256_md5(b):
    """One reading of the large file for SHA-256 and MD5 together, against
    each alone: at most 1.1× the slower, each digest on its own processor."""
    file = large_file(b)
    md5 = by_tag(b.algorithms, "MD5")
    together = b.data.scratch / "also-MD5SUMS"
    return Row(f"sha256sum -also md5sum, {sized(file)} file", Time(size=file.stat().st_size),
               [contender("multisum", [b.bin(b.stream.command), "-also",
                                       f"{md5.command}={together}", file]),
                mine("sha256sum alone", [b.bin(b.stream.command), file]),
                mine("md5sum alone", [b.bin(md5.command), file])],
               targets=(at_most_times(1.1, "md5sum alone", "the slower alone"),), warmup=0)


# -------------------------------------------------------------- expansion

def expansion(b, name, directory, pattern, count):
    shell = f"shopt -s nullglob; cd {shlex.quote(str(directory))} && names=({pattern})"
    return Row(f"expansion: '{pattern}' over {name}", per_name(count),
               [contender("multisum", [b.bin("multisum"), b.small.command,
                                       f"{directory}/{pattern}"]),
                contender("bash glob", ["bash", "-c", shell])])


@row("expand-none", "expansion")
def expand_none(b):
    count = b.sizes.names
    names = b.data.flat_tree(count, 0, name=f"names-{count}")
    return expansion(b, f"{count:,} names", names, "*.none", count)


@row("expand-patho", "expansion")
def expand_patho(b):
    # Mostly 'a', never ending in 'b': the worst case for naive star matching.
    count = b.sizes.patho_names
    names = b.data.flat_tree(count, 0, digits=5, suffix="a" * 250, name=f"patho-{count}")
    return expansion(b, f"{count:,} names of 255 bytes", names, "*a*a*a*a*a*a*a*a*a*a*b", count)


# ------------------------------------------------------------- read calls

@row("reads", "reads")
def reads(b):
    file = large_file(b)
    return Row(f"read calls for {b.stream.command} of the {sized(file)} file",
               ReadCalls(file.stat().st_size), b.peers(b.stream, file))


@row("reads-alone", "reads")
def reads_alone(b):
    """The kernel's share of reading the file alone, without any digest, in
    the file digest's 8 KiB and in 1 MiB."""
    file = large_file(b)
    loop = 'open(F, "<", $ARGV[0]) or die; while (sysread(F, $b, $ARGV[1])) {}'
    return Row(f"kernel time of reading the {sized(file)} file alone",
               KernelTime(),
               [mine(f"{size_text(block)} reads", ["perl", "-e", loop, file, block])
                for block in (SMALL_BLOCK, LARGE_BLOCK)])


# ---------------------------------------------------------- parallel jobs

PARALLEL_NOTE = (
    "In the -jobs rows multisum's figure is with -jobs {jobs} and \"one job\" is the same "
    "command without it; the peers run {jobs} at a time as `ls | xargs -P{jobs} -n {batch} "
    "md5sum`, which loses the order of the lines and, where the processes' writes meet, can "
    "mix lines into one another: their output is checked for the right bytes in any order. "
    "The contenders take turns, as the targets are narrow ratios of two runs.")


def small_on_tmpfs(b):
    """The small files of the -jobs rows: a copy of the many-files tree on
    tmpfs, where the page cache never drops them between runs and no disk's
    file system adds its locking to the figures of two jobs."""
    return b.data.on_tmpfs(many(b))


def parallel(b, label, contenders, check, targets, chart, jobs=None, **options):
    """A row of JOBS jobs (by default Bench.jobs), on as many processors."""
    jobs = b.jobs if jobs is None else jobs
    return Row(label, Time(), contenders, check, targets, runs=b.sizes.jobs_runs,
               cores=jobs, round_trip=True, chart=chart,
               note=PARALLEL_NOTE.format(jobs=jobs, batch=b.batch), **options)


def many_label(b):
    return f"{b.sizes.many_files:,} files of 1 KiB ({b.data.tmpfs_kind})"


def parts_label(b):
    return f"{b.sizes.parts} files of {size_text(b.sizes.part_mib * MIB)}"


def parts_list(b):
    files = parts(b)
    return b.data.once("parts.list", lambda: listing(
        b.data.scratch / "parts.list",
        [(b.data.digest(f, b.stream.tag), f.name) for f in files]))


def xargs_ahead(b, jobs=None, peers=("coreutils", "busybox", "rhash")):
    return tuple(ahead_of(peer, f" under xargs -P{jobs or b.jobs}") for peer in peers)


@row("jobs-many", "jobs")
def jobs_many(b):
    files = small_on_tmpfs(b)
    return parallel(b, f"{b.small.command} -jobs {b.jobs} of {many_label(b)}",
                    [*b.with_jobs(b.small.command, "*"), *b.xargs_peers(b.small, ["ls"], [])],
                    lines_of(b.sizes.many_files, many_digest(b)),
                    (times_one_job(1.6), *xargs_ahead(b)), f"{b.sizes.many_files:,} files",
                    cwd=files, headlines=(
                        Headline(f"{b.small.command} -jobs {b.jobs} of {b.sizes.many_files:,} "
                                 f"small files, against one job", "one job"),
                        Headline(f"the same, against the peers under xargs -P{b.jobs}")))


@row("jobs-parts", "jobs")
def jobs_parts(b):
    return parallel(b, f"{b.stream.command} -jobs {b.jobs} of {parts_label(b)}",
                    b.with_jobs(b.stream.command, *[p.name for p in parts(b)]),
                    exactly(parts_list(b).read_bytes()), (times_one_job(1.8),),
                    f"{b.sizes.parts} × {size_text(b.sizes.part_mib * MIB)}",
                    cwd=b.data.scratch, warmup=0)


@row("jobs-file", "jobs")
def jobs_file(b):
    file = large_file(b)
    return parallel(b, f"{b.stream.command} -jobs {b.jobs} of the "
                       f"{sized(file)} file",
                    b.with_jobs(b.stream.command, file),
                    digest_is(b.data.digest(file, b.stream.tag)),
                    (Versus("within 3% of one job", "one job", at_least=0.97),),
                    sized(file), warmup=0)


@row("jobs-verify-many", "jobs")
def jobs_verify_many(b):
    count = b.sizes.many_files
    files = small_on_tmpfs(b)
    plain = b.data.once("jobs-verify-many", lambda: listing(
        b.data.tmpfs_home() / "verify-many.list",
        ((many_digest(b), f"{i:06d}") for i in range(count))))
    return parallel(b, f"{b.small.command} -jobs {b.jobs} -c, a list of {many_label(b)}",
                    b.with_jobs(b.small.command, "-c", plain), verifies(count),
                    (times_one_job(1.6),), f"-c {count:,} files", cwd=files)


@row("jobs-verify-parts", "jobs")
def jobs_verify_parts(b):
    return parallel(b, f"{b.stream.command} -jobs {b.jobs} -c, a list of {parts_label(b)}",
                    b.with_jobs(b.stream.command, "-c", parts_list(b).name),
                    verifies(b.sizes.parts), (times_one_job(1.8),),
                    f"-c {b.sizes.parts} × {size_text(b.sizes.part_mib * MIB)}",
                    cwd=b.data.scratch, warmup=0)


@row("jobs-verify-file", "jobs")
def jobs_verify_file(b):
    file = large_file(b)
    plain = listing(b.data.scratch / "jobs-file.list",
                    [(b.data.digest(file, b.stream.tag), file.name)])
    return parallel(b, f"{b.stream.command} -jobs {b.jobs} -c, a list of the "
                       f"{sized(file)} file",
                    b.with_jobs(b.stream.command, "-c", plain.name), verifies(1),
                    (Versus("within 3% of one job", "one job", at_least=0.97),),
                    f"-c {sized(file)}", cwd=b.data.scratch, warmup=0)


@row("jobs-zero", "jobs")
def jobs_zero(b):
    # -jobs 0 takes one job per processor that the run may use: it should
    # match -jobs with that count, the row's processors.
    names = [p.name for p in parts(b)]
    return parallel(b, f"{b.stream.command} -jobs 0 of {parts_label(b)}",
                    [contender("multisum", [b.bin(b.stream.command), "-jobs", 0, *names]),
                     mine("nproc jobs", [b.bin(b.stream.command), "-jobs", b.jobs, *names])],
                    exactly(parts_list(b).read_bytes()),
                    (Matches(f"equal to -jobs {b.jobs}, the processor count, within 3% either "
                             f"way", "nproc jobs", 0.03),), None, cwd=b.data.scratch, warmup=0)


@row("jobs-busy", "jobs")
def jobs_busy(b):
    # Another process keeps the last processor of the row busy all along: a
    # worker put aside for it then holds up the others, which should cost
    # them little more than one job's time.
    files = small_on_tmpfs(b)
    return parallel(b, f"{b.small.command} -jobs {b.jobs} of {many_label(b)}, another process "
                       f"keeping one processor busy",
                    b.with_jobs(b.small.command, "*"),
                    lines_of(b.sizes.many_files, many_digest(b)),
                    (at_most_times(1.2, "one job", "one job"),),
                    f"{b.sizes.many_files:,} files, one core busy", cwd=files, busy=True)


# ------------------------------------------------------------ whole trees

TREE_NOTE = (
    "In the -r rows coreutils runs as `find DIR -type f -print0 | sort -z | xargs -0 md5sum` "
    "and rhash as `rhash -r --md5 DIR`; with -jobs {jobs} they and BusyBox take find's list, "
    "unsorted, through `xargs -0 -P{jobs} -n {batch}`. Peak memory is of multisum's and "
    "rhash's own process.")


def tree(b):
    return b.data.nested_tree(b.sizes.tree_files, b.sizes.tree_dirs)


def tree_digests(b):
    """(digest, name) of each file of the tree, with the small files' algorithm."""
    def make():
        found = set()
        for i in range(b.sizes.tree_files):
            digest = hashlib.new(b.small.tag.lower(), numbered(i)).hexdigest()
            found.add((digest, f"{i:07d}"))
        return found
    return b.data.once("tree digests", make)


def tree_label(b):
    return (f"a tree of {b.sizes.tree_files:,} files of 1 KiB in {b.sizes.tree_dirs:,} "
            f"directories ({b.data.tmpfs_kind})")


def tree_contenders(b):
    """multisum -r, coreutils fed find's list in sorted order, rhash's own walk."""
    home, name = tree(b)
    found = [contender("multisum", [b.bin(b.small.command), "-r", name])]
    peers = b.peer_commands(b.small)
    if "coreutils" in peers:
        found.append(contender("coreutils", ["find", name, "-type", "f", "-print0"],
                               ["sort", "-z"], ["xargs", "-0", *peers["coreutils"]]))
    found.append(contender("rhash", [*peers["rhash"], "-r", name]))
    return found


@row("tree", "tree")
def tree_walk(b):
    home, _ = tree(b)
    return Row(f"{b.small.command} -r of {tree_label(b)}", Time(), tree_contenders(b),
               digests_of(tree_digests(b)),
               (faster_than("coreutils"), faster_than("rhash")), cwd=home,
               note=TREE_NOTE.format(jobs=b.jobs, batch=b.batch),
               headlines=(Headline(f"{b.small.command} -r of {b.sizes.tree_files:,} files"),))


@row("tree-jobs", "tree")
def tree_jobs(b):
    home, name = tree(b)
    return Row(f"{b.small.command} -r -jobs {b.jobs} of the same tree", Time(),
               [contender("multisum", [b.bin(b.small.command), "-r", "-jobs", b.jobs, name]),
                *b.xargs_peers(b.small, ["find", name, "-type", "f", "-print0"], ["-0"])],
               digests_of(tree_digests(b)), xargs_ahead(b), cwd=home,
               cores=b.jobs, round_trip=True, note=TREE_NOTE.format(jobs=b.jobs, batch=b.batch),
               headlines=(Headline(f"{b.small.command} -r -jobs {b.jobs} of the same files, "
                                   f"against the peers under xargs -P{b.jobs}"),))


@row("rss-tree", "tree")
def rss_tree(b):
    home, _ = tree(b)
    return Row(f"peak memory, {b.small.command} -r of the tree", PeakMemory(),
               [c for c in tree_contenders(b) if c.name in ("multisum", "rhash")],
               targets=(Under(4),), cwd=home)


# --------------------------------------------------------------- progress

@row("progress", "progress")
def progress(b):
    # script gives both runs the terminal, so that the option is the only
    # difference.
    file = large_file(b)
    def at_terminal(name, *options):
        return (mine if options == () else contender)(name, [
            "script", "-qfec", shlex.join([str(b.bin(b.stream.command)), *options, str(file)]),
            "/dev/null"])
    return Row(f"{b.stream.command} -progress of the {sized(file)} file, "
               f"standard error a terminal", Time(),
               [at_terminal("multisum", "-progress"), at_terminal("without -progress")],
               digest_is(b.data.digest(file, b.stream.tag)),
               (Versus("within 1% of the run without", "without -progress", at_least=1 / 1.01),),
               runs=b.sizes.progress_runs,
               note="The -progress row runs both commands under `script`, so that standard "
                    "error is a terminal in both and the option is the only difference.")


# ------------------------------------------------------------------ names

def names_files(b):
    """The small files' names, one a line and NUL-ended."""
    def make():
        names = sorted(p.name for p in many(b).iterdir())
        text = b.data.scratch / f"names-{len(names)}.txt"
        nul = b.data.scratch / f"names-{len(names)}.nul"
        text.write_text("".join(f"{n}\n" for n in names))
        nul.write_text("".join(f"{n}\0" for n in names))
        return text, nul
    return b.data.once("names", make)


@row("files-from", "names")
def files_from(b):
    count = b.sizes.many_files
    text, nul = names_files(b)
    command = b.bin(b.small.command)
    return Row(f"{b.small.command} -files-from, {count:,} names of 1 KiB files", Time(),
               [contender("multisum", [command, "-files-from", text]),
                mine("operands", [command, Glob(f"$(cat {shlex.quote(str(text))})")]),
                *[contender(c.name, ["xargs", "-0", *c.commands[0]], stdin=nul)
                  for c in b.peers(b.small, only=("coreutils", "busybox"))]],
               lines_of(count, many_digest(b)),
               (Versus("as fast as the same names as operands, within 5%", "operands",
                       at_least=0.95),
                Versus("ahead of xargs -0 coreutils", "coreutils", strict=True, optional=True),
                Versus("ahead of xargs -0 busybox", "busybox", strict=True, optional=True)),
               cwd=many(b),
               headlines=(Headline(f"{b.small.command} -files-from, {count:,} names"),))


@row("rss-files-from", "names")
def rss_files_from(b):
    count = b.sizes.piped_names
    home, program = b.data.piped_names(count)
    return Row(f"peak memory, {b.small.command} -files-from - of {count:,} names piped in",
               PeakMemory(),
               [contender("multisum", ["awk", program],
                          [b.bin(b.small.command), "-files-from", "-"])], cwd=home)


def merged_lists(b):
    """The lists to merge: merged_lists lists of merge_lines lines each, the
    lines of a tree's files in byte order of names, dealt to the lists one
    line each in turn (shards cut round robin) or in runs (lists made per
    directory); and the one list they make."""
    def make():
        lists, per_list = b.sizes.merged_lists, b.sizes.merge_lines
        names = sorted(f"photos/d{i % 1000:04d}/IMG_{i:08d}.jpg" for i in range(lists * per_list))
        lines = [f"{hashlib.md5(n.encode()).hexdigest()}  {n}\n".encode() for n in names]
        top = b.data.scratch / f"merge-{lists}-{per_list}"
        top.mkdir(exist_ok=True)
        (top / "merged.sum").write_bytes(b"".join(lines))
        shapes = {"rr": [], "runs": []}
        for k in range(lists):
            for shape, part in (("rr", lines[k::lists]),
                                ("runs", lines[k * per_list:(k + 1) * per_list])):
                path = top / f"{shape}-{k}.sum"
                path.write_bytes(b"".join(part))
                shapes[shape].append(path.name)
        return top, b"".join(lines), shapes
    return b.data.once("merge", make)


def merge(b, shape, how):
    top, merged, shapes = merged_lists(b)
    lists = f"{b.sizes.merged_lists} lists of {b.sizes.merge_lines:,} lines"
    return Row(f"{b.small.command} -merge, {lists}, {how}", milliseconds(1),
               [contender("multisum", [b.bin(b.small.command), "-merge", *shapes[shape]],
                          check=exactly(merged)),
                contender("sort -m", ["sort", "-m", *shapes[shape]], check=same_lines(merged),
                          env={"LC_ALL": "C"})],
               targets=(Versus("at least as fast as LC_ALL=C sort -m", "sort -m"),), cwd=top,
               headlines=(Headline(f"{b.small.command} -merge of {lists}", "sort -m"),)
               if shape == "rr" else ())


@row("merge-rr", "names")
def merge_rr(b):
    return merge(b, "rr", "dealt round robin")


@row("merge-runs", "names")
def merge_runs(b):
    return merge(b, "runs", "each a run of names")


@row("rss-merge", "names")
def rss_merge(b):
    top, merged, shapes = merged_lists(b)
    return Row(f"peak memory, {b.small.command} -merge of {b.sizes.merged_lists} lists of "
               f"{b.sizes.merge_lines:,} lines", PeakMemory(),
               [contender("multisum", [b.bin(b.small.command), "-merge", *shapes["rr"]])],
               exactly(merged), (Under(16),), cwd=top)


@row("exclude", "names")
def exclude(b):
    count = b.sizes.exclude_files
    home = b.data.exclude_tree(count)
    command = b.bin(b.small.command)
    return Row(f"{b.small.command} -r -exclude node_modules, {count:,} files of 1 KiB, nine in "
               f"ten below node_modules", Time(),
               [contender("multisum", [command, "-r", "-exclude", "node_modules", "project"],
                          check=line_count(count // 10)),
                mine("without -exclude", [command, "-r", "project"], check=line_count(count))],
               targets=(at_most_times(0.3, "without -exclude", "the walk without"),), cwd=home)


# ------------------------------------------------------------------ audit

AUDIT_NOTE = (
    "In the -audit rows hashdeep runs as `hashdeep -c md5 -r -a -k LIST DIR` against its own "
    "list of the tree; in the -update row rhash runs as `rhash -r --md5 -u LIST DIR`, and each "
    "run of either update starts from a copy of the list without the new files. \"plain -r\" "
    "and \"whole tree\" are multisum -r of the same tree.")


def audited_tree(b):
    """The tree, with its own lists beside it: multisum's and hashdeep's."""
    home, name = tree(b)
    def make():
        command = b.bin(b.small.command)
        with open(home / "audit.list", "wb") as out:
            b.run([command, "-r", name], cwd=home, stdout=out)
        if b.have("hashdeep"):
            with open(home / "audit.hashdeep", "wb") as out:
                b.run(["hashdeep", "-c", "md5", "-r", name], cwd=home, stdout=out)
        with open(home / "base.rhash", "wb") as out:
            b.run(["rhash", "-r", "--md5", name], cwd=home, stdout=out)
        return home, name
    return b.data.once("audited", make)


@row("audit", "audit")
def audit(b):
    home, name = audited_tree(b)
    command = b.bin(b.small.command)
    hashdeep = ([contender("hashdeep", ["hashdeep", "-c", "md5", "-r", "-a", "-k",
                                        "audit.hashdeep", name])] if b.have("hashdeep") else [])
    return Row(f"{b.small.command} -audit LIST -r of the -r tree against its own list", Time(),
               [contender("multisum", [command, "-audit", "audit.list", "-r", name]),
                mine("plain -r", [command, "-r", name]), *hashdeep],
               targets=(at_most_times(1.1, "plain -r", "-r alone"),
                        Versus("ahead of hashdeep -r -a -k", "hashdeep", strict=True,
                               optional=True)),
               cwd=home, note=AUDIT_NOTE,
               headlines=(Headline(f"{b.small.command} -audit of {b.sizes.tree_files:,} files, "
                                   f"against -r alone", "plain -r"),))


@row("audit-jobs", "audit")
def audit_jobs(b):
    home, name = audited_tree(b)
    command = b.bin(b.small.command)
    return Row(f"{b.small.command} -jobs {b.jobs} -audit LIST -r of the same tree", Time(),
               [contender("multisum", [command, "-jobs", b.jobs, "-audit", "audit.list", "-r",
                                       name]),
                mine(f"-jobs {b.jobs} -r", [command, "-jobs", b.jobs, "-r", name])],
               targets=(at_most_times(1.1, f"-jobs {b.jobs} -r", f"-jobs {b.jobs} -r alone"),),
               cwd=home, cores=b.jobs, round_trip=True, note=AUDIT_NOTE)


@row("update", "audit")
def update(b):
    home, name = audited_tree(b)
    added = home / name / "new"
    added.mkdir()
    for i in range(b.sizes.audit_new):
        (added / f"{i}").write_bytes(bytes(1024))
    b.after_row(lambda: shutil.rmtree(added))
    command = b.bin(b.small.command)
    return Row(f"{b.small.command} -update LIST -r of the tree with {b.sizes.audit_new:,} new "
               f"files of 1 KiB", Time(),
               [contender("multisum", [command, "-update", "update.list", "-r", name]),
                mine("whole tree", [command, "-r", name]),
                contender("rhash", ["rhash", "-r", "--md5", "-u", "update.rhash", name])],
               targets=(Versus("at most a fifth of the time of digesting the whole tree",
                               "whole tree", at_least=5),
                        Versus("ahead of rhash -u", "rhash", strict=True, optional=True)),
               prepare=["bash", "-c", "cp audit.list update.list && cp base.rhash update.rhash"],
               cwd=home, note=AUDIT_NOTE,
               headlines=(Headline(f"{b.small.command} -update after {b.sizes.audit_new:,} new "
                                   f"files, against digesting the whole tree", "whole tree"),))


def long_list(b):
    """A list of list_lines lines in byte order: the small files' names, each
    listed list_lines / files times in a row."""
    lines, count = b.sizes.list_lines, b.sizes.many_files
    return b.data.once(("long", lines), lambda: listing(
        b.data.scratch / f"audit-long-{lines}.list",
        ((many_digest(b), f"{i * count // lines:06d}") for i in range(lines))))


@row("rss-audit-long", "audit")
def rss_audit_long(b):
    return Row(f"peak memory, {b.small.command} -audit of a {b.sizes.list_lines:,}-line list "
               f"in byte order", PeakMemory(),
               [contender("multisum", [b.bin(b.small.command), "-audit", long_list(b), "-r", "."])],
               targets=(Under(16),), cwd=many(b))


@row("rss-update-long", "audit")
def rss_update_long(b):
    return Row(f"peak memory, {b.small.command} -update of the same list", PeakMemory(),
               [contender("multisum", [b.bin(b.small.command), "-update", long_list(b), "-r",
                                       "."])],
               targets=(Under(16),), cwd=many(b))


# ---------------------------------------------------------------- a state

STATE_NOTE = (
    "In the rows with a state the list is the tree's own, with its state beside it made by "
    "an audit with -state; the rows of -update -state edit files first (their first eight "
    "bytes turned over, a new modification time) and put them back after the row, and each "
    "run starts from copies of the list and its state as they were before the edits. \"full "
    "audit\" is multisum -audit of the edited tree against a list of it with the same -jobs, "
    "reading every file; \"status floor\" is the program's own walk of the tree with one "
    "status call per name and nothing else (bench/status_floor.cpp), what a rescan cannot go "
    "below. rhash runs as `rhash -r --md5 -u LIST DIR`, which reads no file it lists and so "
    "misses every edit, and hashdeep as `hashdeep -c md5 -r -a -k LIST DIR` against its own "
    "list of the edited tree.")


def turn_over(path):
    """An edit of the file PATH: its first eight bytes turned over (done
    again, it puts them back), its modification time now."""
    with open(path, "r+b") as f:
        head = f.read(8)
        f.seek(0)
        f.write(bytes(byte ^ 0xff for byte in head))


def edited(b, home, name, paths, lists):
    """The files PATHS (relative to HOME) edited for the row being declared
    and put back after it, with the lists of the edited tree beside it:
    multisum's edited.list, hashdeep's edited.hashdeep (made once: the
    edits are the same each time); LISTS tells them apart per tree."""
    for path in paths:
        turn_over(home / path)
    b.after_row(lambda: [turn_over(home / path) for path in paths])
    def make():
        with open(home / "edited.list", "wb") as out:
            b.run([b.bin(b.small.command), "-r", name], cwd=home, stdout=out)
        if b.have("hashdeep"):
            with open(home / "edited.hashdeep", "wb") as out:
                b.run(["hashdeep", "-c", "md5", "-r", name], cwd=home, stdout=out)
    b.data.once(("edited", lists), make)


def with_state(b, home, name, key):
    """state.list in HOME, the list of the tree NAME with its state beside it,
    and rhash's base.rhash, made once: the state by an audit that reads every
    file."""
    def make():
        command = b.bin(b.small.command)
        if not (home / "state.list").is_file():
            with open(home / "state.list", "wb") as out:
                b.run([command, "-r", name], cwd=home, stdout=out)
        b.run([command, "-audit", "state.list", "-state", "-quiet", "-r", name], cwd=home)
        if not (home / "base.rhash").is_file():
            with open(home / "base.rhash", "wb") as out:
                b.run(["rhash", "-r", "--md5", name], cwd=home, stdout=out)
    b.data.once(("state", key), make)
    return home, name


def state_tree(b):
    home, name = audited_tree(b)
    return with_state(b, home, name, "tree")


def large(b):
    home, name = b.data.large_tree(b.sizes.big_files, b.sizes.big_mib)
    return with_state(b, home, name, "large")


def large_label(b):
    return f"{b.sizes.big_files:,} files of {size_text(b.sizes.big_mib * MIB)}"


# Each run of an update starts from the list and the state as they were.
UPDATE_COPIES = ("cp state.list upd.list && cp state.list.multisum-state upd.list.multisum-state "
                 "&& rm -f upd.list.multisum-journal && cp base.rhash upd.rhash")


def update_contenders(b, name, edits, files, jobs, peers):
    """The update with a state of the edited tree NAME, the full audit and the
    status floor with the same JOBS, and with PEERS the peers."""
    command = b.bin(b.small.command)
    options = ["-jobs", jobs] if jobs > 1 else []
    found = [contender("multisum", [command, *options, "-update", "upd.list", "-r", name],
                       check=line_count(edits)),
             mine("full audit", [command, *options, "-audit", "edited.list", "-r", name],
                  check=verifies(files)),
             mine("status floor", [b.bin("status_floor"), jobs, name],
                  check=exactly(f"{files}\n".encode()))]
    if peers:
        found.append(contender("rhash", ["rhash", "-r", "--md5", "-u", "upd.rhash", name]))
        if b.have("hashdeep"):
            found.append(contender("hashdeep", ["hashdeep", "-c", "md5", "-r", "-a", "-k",
                                                "edited.hashdeep", name]))
    return found


def update_row(b, home, name, label, edits, files, paths, key, factor, jobs, prepare=None,
               peers=True, **options):
    edited(b, home, name, paths, key)
    b.run(["bash", "-c", UPDATE_COPIES], cwd=home)
    targets = [at_most_times(factor, "full audit", f"the full audit with the same -jobs")]
    if peers:
        targets += [ahead_of("rhash", " -u"), ahead_of("hashdeep", " -a")]
    jobs_text = f" -jobs {jobs}" if jobs > 1 else ""
    return Row(f"{b.small.command}{jobs_text} -update LIST with a state, {label}, {edits:,} of them "
               f"edited", Time(), update_contenders(b, name, edits, files, jobs, peers),
               targets=tuple(targets), prepare=prepare or ["bash", "-c", UPDATE_COPIES],
               cwd=home, note=STATE_NOTE, **options)


def tree_edits(b):
    files, step = b.sizes.tree_files, b.sizes.tree_files // b.sizes.state_edits
    _, name = tree(b)
    return [f"{name}/d{i % b.sizes.tree_dirs:05d}/{i:07d}" for i in range(0, files, step)]


def large_edits(b):
    files, step = b.sizes.big_files, b.sizes.big_files // b.sizes.big_edits
    _, name = large(b)
    return [f"{name}/d{i % 100:03d}/{i:06d}.bin" for i in range(0, files, step)]


def audit_state_row(b, jobs):
    home, name = state_tree(b)
    command = b.bin(b.small.command)
    options = ["-jobs", jobs] if jobs > 1 else []
    jobs_text = f" -jobs {jobs}" if jobs > 1 else ""
    return Row(f"{b.small.command}{jobs_text} -audit LIST -r of the -r tree, a state beside the "
               f"list, every file read", Time(),
               [contender("multisum", [command, *options, "-audit", "state.list", "-r", name]),
                mine("without a state", [command, *options, "-audit", "audit.list", "-r", name])],
               verifies(b.sizes.tree_files),
               (at_most_times(1.1, "without a state", "the same audit without a state"),),
               cwd=home, note=STATE_NOTE, cores=max(2, jobs), round_trip=jobs > 1)


@row("audit-state", "audit")
def audit_state(b):
    return audit_state_row(b, 1)


@row("audit-state-jobs", "audit")
def audit_state_jobs(b):
    return audit_state_row(b, b.jobs)


@row("update-state", "audit")
def update_state(b):
    home, name = state_tree(b)
    return update_row(b, home, name, tree_label(b), b.sizes.state_edits, b.sizes.tree_files,
                      tree_edits(b), "tree", 0.3, 1)


@row("update-state-jobs", "audit")
def update_state_jobs(b):
    home, name = state_tree(b)
    return update_row(b, home, name, "the same tree", b.sizes.state_edits, b.sizes.tree_files,
                      tree_edits(b), "tree", 0.3, b.jobs, peers=False, cores=b.jobs,
                      round_trip=True)


@row("update-state-large", "audit")
def update_state_large(b):
    home, name = large(b)
    return update_row(b, home, name, large_label(b), b.sizes.big_edits, b.sizes.big_files,
                      large_edits(b), "large", 0.05, 1, warmup=0)


@row("update-state-large-jobs", "audit")
def update_state_large_jobs(b):
    home, name = large(b)
    return update_row(b, home, name, f"the same {large_label(b)}", b.sizes.big_edits,
                      b.sizes.big_files, large_edits(b), "large", 0.05, b.jobs, peers=False,
                      warmup=0, cores=b.jobs, round_trip=True)


@row("update-state-disk", "audit")
def update_state_disk(b):
    # The page cache dropped before each run, so that both read the disk.
    home, name = large(b)
    drop = "sync && echo 3 > /proc/sys/vm/drop_caches"
    if os.geteuid() != 0:
        drop = f"sudo -n sh -c {shlex.quote(drop)}"
    return update_row(b, home, name, f"{large_label(b)} on the disk, its page cache dropped",
                      b.sizes.big_edits, b.sizes.big_files, large_edits(b), "large", 0.05, 1,
                      prepare=["bash", "-c", f"{UPDATE_COPIES} && {drop}"], peers=False,
                      warmup=0, runs=3)


@row("scrub-large", "audit")
def scrub_large(b):
    home, name = large(b)
    command = b.bin(b.small.command)
    share = b.sizes.scrub_percent
    files = b.sizes.big_files
    # Each run reads the share that waits longest, and records its readings.
    return Row(f"{b.small.command} -audit LIST -scrub {share} of {large_label(b)}", Time(),
               [contender("multisum", [command, "-audit", "state.list", "-scrub", share, "-r",
                                       name], check=line_count(files * share // 100)),
                mine("full audit", [command, "-audit", "state.list", "-r", name],
                     check=verifies(files))],
               targets=(at_most_times(0.15, "full audit", "the full audit"),), cwd=home,
               note=STATE_NOTE, warmup=0)


def state_long_list(b):
    """A copy of the long list, with a state beside it made once."""
    def make():
        copy = b.data.scratch / f"state-long-{b.sizes.list_lines}.list"
        shutil.copy(long_list(b), copy)
        b.run([b.bin(b.small.command), "-audit", copy, "-state", "-quiet", "-r", "."],
              cwd=many(b))
        return copy
    return b.data.once(("state-long", b.sizes.list_lines), make)


@row("rss-audit-state-long", "audit")
def rss_audit_state_long(b):
    return Row(f"peak memory, {b.small.command} -audit of a {b.sizes.list_lines:,}-line list "
               f"in byte order with its state", PeakMemory(),
               [contender("multisum", [b.bin(b.small.command), "-audit", state_long_list(b),
                                       "-r", "."])],
               targets=(Under(16),), cwd=many(b))


@row("rss-update-state-long", "audit")
def rss_update_state_long(b):
    return Row(f"peak memory, {b.small.command} -update of the same list with its state",
               PeakMemory(),
               [contender("multisum", [b.bin(b.small.command), "-update", state_long_list(b),
                                       "-r", "."])],
               targets=(Under(16),), cwd=many(b))
