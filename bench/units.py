"""The units a row's figures are measured and shown in.

A unit says which measurement gives its figures (`method`: "time" for
hyperfine, "memory" for GNU time's peak, "reads" for strace's count of read
calls), how a contender's raw measurement becomes its figure, and how the
figure is shown. Every ratio is a speed ratio, so that above 1.00x always
means better for multisum: faster for times and throughputs, lighter for
memory.
"""
import statistics

MIB = 1 << 20


def size_text(size):
    if size >= 1 << 30 and size % (1 << 30) == 0:
        return f"{size >> 30} GiB"
    if size >= MIB:
        return f"{size // MIB} MiB"
    return f"{size // 1024} KiB"


class Throughput:
    """Hyperfine medians of digesting SIZE bytes, shown in MiB/s."""
    name, method, higher_is_better = "MiB/s", "time", True

    def __init__(self, size):
        self.size = size

    def figure(self, runs):
        return self.size / statistics.median(runs["times"]) / MIB

    def show(self, value):
        return f"{value:,.0f}"

    def bytes_per_second(self, value):
        return value * MIB


class Time:
    """Hyperfine medians in seconds times SCALE; with SIZE, the bytes each
    run digests, a time also gives a rate to hold against the ceiling."""
    method, higher_is_better = "time", False

    def __init__(self, name="s", scale=1.0, digits=3, size=None):
        self.name, self.scale, self.digits, self.size = name, scale, digits, size

    def figure(self, runs):
        return statistics.median(runs["times"]) * self.scale

    def show(self, value):
        return f"{value:,.{self.digits}f}"

    def bytes_per_second(self, value):
        return None if self.size is None else self.size / (value / self.scale)


def milliseconds(digits=2):
    return Time("ms", scale=1e3, digits=digits)


def per_name(count):
    return Time("µs/name", scale=1e6 / count)


class KernelTime(Time):
    """Hyperfine's mean kernel time per run, in seconds."""

    def __init__(self):
        super().__init__("s in the kernel")

    def figure(self, runs):
        return statistics.mean(runs["system"])


class PeakMemory:
    """Medians of the peak resident memory that GNU time measured (KiB)."""
    name, method, higher_is_better = "MiB", "memory", False

    def figure(self, kib):
        return statistics.median(kib) / 1024

    def show(self, value):
        return f"{value:,.1f}"

    def bytes_per_second(self, value):
        return None


class ReadCalls:
    """Read calls that strace counted on a file of SIZE bytes, shown with
    the bytes per call; a count is no speed, so it has no ratio."""
    name, method, higher_is_better = "calls × size", "reads", None

    def __init__(self, size):
        self.size = size

    def figure(self, calls):
        return calls

    def show(self, calls):
        return f"{calls:,} × {self.size / calls / 1024:,.1f} KiB"

    def bytes_per_second(self, value):
        return None


def speed_ratio(higher_is_better, mine, theirs):
    """How many times better MINE is than THEIRS; None without both."""
    if higher_is_better is None or not mine or not theirs:
        return None
    return mine / theirs if higher_is_better else theirs / mine
