"""What the record says of the machine: the processor, the cores available
and used, the load, the versions of the peers and of the code measured."""
import datetime
import os
import platform
import subprocess

HZ = os.sysconf("SC_CLK_TCK")


def processor_model():
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def busy_ticks(processors=None):
    """Busy clock ticks (stolen time included) of PROCESSORS, or of the whole
    machine."""
    total = 0
    with open("/proc/stat") as stat:
        for line in stat:
            name, *fields = line.split()
            if not name.startswith("cpu"):
                break
            if (processors is None and name == "cpu") or (
                    processors is not None and name != "cpu" and int(name[3:]) in processors):
                user, nice, system, idle, iowait, irq, softirq, steal = map(int, fields[:8])
                total += user + nice + system + irq + softirq + steal
    return total


def own_ticks():
    times = os.times()
    return (times.children_user + times.children_system + times.user + times.system) * HZ


class Watch:
    """The share of PROCESSORS that other processes took while it ran."""

    def __init__(self, processors=None):
        self.processors = processors
        self.count = len(processors) if processors else os.cpu_count()

    def __enter__(self):
        self.load = [load_average()]
        self.start = (busy_ticks(self.processors), own_ticks(), datetime.datetime.now())
        return self

    def __exit__(self, *exc):
        busy, own, began = self.start
        wall = (datetime.datetime.now() - began).total_seconds()
        others = (busy_ticks(self.processors) - busy) - (own_ticks() - own)
        self.others = max(0.0, others / (wall * HZ * self.count)) if wall > 0 else 0.0
        self.load.append(load_average())
        self.seconds = wall


def first_line(args):
    try:
        result = subprocess.run(args, capture_output=True, text=True)
    except FileNotFoundError:
        return None
    lines = (result.stdout or result.stderr).strip().splitlines()
    return lines[0] if lines else None


def versions(small_command):
    found = {"openssl": first_line(["openssl", "version"]),
             "coreutils": first_line([f"/usr/bin/{small_command}", "--version"]),
             "busybox": first_line(["busybox"]),
             "rhash": first_line(["rhash", "--version"]),
             "hashdeep": "hashdeep " + (first_line(["hashdeep", "-V"]) or ""),
             "hyperfine": first_line(["hyperfine", "--version"]),
             "bash": first_line(["bash", "--version"])}
    if found["busybox"]:
        found["busybox"] = " ".join(found["busybox"].split()[:2])
    return {name: text for name, text in found.items() if text and text != "hashdeep "}


def commit(root):
    """The code measured: its commit, and whether the tree differed from it."""
    head = first_line(["git", "-C", str(root), "rev-parse", "--short=12", "HEAD"])
    dirty = subprocess.run(["git", "-C", str(root), "diff", "--quiet", "HEAD", "--", "src"],
                           capture_output=True).returncode != 0
    return f"{head}{' with changes in src/' if dirty else ''}" if head else "unknown"


def describe(processors, root, small_command):
    return {"cpu": processor_model(), "cores_online": os.cpu_count(),
            "cores_available": len(os.sched_getaffinity(0)), "processors": processors,
            "kernel": platform.release(), "commit": commit(root),
            "versions": versions(small_command)}


def now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
