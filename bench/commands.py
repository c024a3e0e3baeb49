"""Contenders as argument lists, and the children that run them.

A contender is a pipeline of argument lists, the last its own command (the
one peak memory is taken of). A word is quoted for the shell unless it is a
Glob, which the shell expands; a contender runs under bash only when it
needs a shell (a pipeline, a glob, a redirection), and then every contender
of its row does, so that each pays the same start-up.

Every child runs in a process group of its own, on the processors its row
was given, and is ended with its group when the harness ends, however it
ends: stop_all() kills whatever is still running.
"""
import ctypes
import os
import shlex
import signal
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

PR_SET_PDEATHSIG = 1


class Glob(str):
    """A word left to the shell to expand, such as * in `md5sum *`."""


@dataclass
class Contender:
    name: str
    commands: list            # the pipeline: argument lists, the last its own
    stdin: Path | None = None  # a file redirected to the pipeline's input
    own: bool = False         # another way of multisum's, not a peer
    serial: list | None = None  # for a peer under xargs -P: the same, one process at a time
    check: object = None      # the row's check, unless this contender needs its own
    env: dict | None = None   # variables set for its own command (LC_ALL=C)

    @property
    def needs_shell(self):
        return (len(self.commands) > 1 or self.stdin is not None or bool(self.env)
                or any(isinstance(word, Glob) for command in self.commands for word in command))

    def with_own(self, prefix):
        """The same with PREFIX (an argument list) before its own command."""
        own = [*map(word, prefix), *self.commands[-1]]
        return Contender(self.name, [*self.commands[:-1], own],
                         self.stdin, self.own, self.serial, self.check, self.env)


def contender(name, *commands, serial=None, **options):
    def words(pipeline):
        return [list(map(word, command)) for command in pipeline]
    return Contender(name, words(commands), serial=serial and words(serial), **options)


def mine(name, *commands, **options):
    """Another way of multisum's own (one job, the file digest)."""
    return contender(name, *commands, own=True, **options)


def word(value):
    return value if isinstance(value, Glob) else str(value)


def script(contender):
    """CONTENDER as one line for bash."""
    words = [[w if isinstance(w, Glob) else shlex.quote(w) for w in command]
             for command in contender.commands]
    words[-1][:0] = [f"{name}={shlex.quote(value)}" for name, value in (contender.env or {}).items()]
    text = " | ".join(" ".join(command) for command in words)
    return text + (f" < {shlex.quote(str(contender.stdin))}" if contender.stdin else "")


def argv(contender, shell):
    """What runs CONTENDER: its one command, or bash with its line."""
    return ["bash", "-c", script(contender)] if shell else contender.commands[0]


def serial_of(contender):
    """The serial form of a contender under xargs -P, as a contender."""
    return Contender(contender.name, contender.serial, contender.stdin, contender.own,
                     env=contender.env)


# ---------------------------------------------------------------- children

_live = set()


def _pinned(processors):
    """Set-up in the child: its processors, and death with the harness even
    when the harness is killed outright."""
    def setup():
        if processors:
            os.sched_setaffinity(0, processors)
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
    return setup


def start(args, processors=None, **options):
    child = subprocess.Popen([str(a) for a in args], start_new_session=True,
                             preexec_fn=_pinned(processors), **options)
    _live.add(child)
    return child


def finish(child):
    _live.discard(child)


def run(args, processors=None, timeout=None, stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=None, input_bytes=None):
    """Runs ARGS to its end: (status, standard output), status None when it
    did not end within TIMEOUT seconds (its group is then killed)."""
    if input_bytes is not None:
        stdin = subprocess.PIPE
    child = start(args, processors, stdin=stdin, stdout=stdout, stderr=stderr, cwd=cwd)
    try:
        out, _ = child.communicate(input_bytes, timeout=timeout)
        return child.returncode, out or b""
    except subprocess.TimeoutExpired:
        kill(child)
        child.communicate()
        return None, b""
    finally:
        finish(child)


def kill(child):
    try:
        os.killpg(child.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def stop_all():
    """Ends every child still running, and reaps it."""
    for child in list(_live):
        kill(child)
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        finish(child)


@dataclass
class Busy:
    """A process that keeps one processor busy until stopped."""
    processor: int
    child: object = field(default=None)

    def __enter__(self):
        self.child = start(["bash", "-c", "while :; do :; done"], [self.processor],
                           stdin=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        kill(self.child)
        self.child.wait()
        finish(self.child)
