"""The charts: clusters of bars, one cluster per algorithm in the throughput
chart, one per row in the chart of -jobs against one job.

gnuplot draws it from a script that this module writes into its standard
input, data included, so that the series, their titles and their columns are
written down once, here. (gnuplot rather than matplotlib: Debian's
python3-matplotlib serves only the system's Python, and the benchmark runs
with whichever python3 comes first on the path.)
"""
import shutil
import subprocess
import sys

# Series in drawing order: key in the figures, title, colour.
THROUGHPUT = [
    ("multisum", "multisum", "#d62728"),
    ("multisum -c", "multisum -c (verify)", "#8c1c13"),
    ("ceiling", "library ceiling", "#f4a3a3"),
    ("openssl", "openssl", "#1f77b4"),
    ("coreutils", "coreutils", "#2ca02c"),
    ("busybox", "busybox", "#9467bd"),
    ("rhash", "rhash", "#8c8c8c"),
]
JOBS = [
    ("one job", "one job", "#c7c7c7"),
    ("multisum", "multisum -jobs 2", "#d62728"),
    ("coreutils", "coreutils, 2 at a time under xargs", "#2ca02c"),
    ("busybox", "busybox, 2 at a time under xargs", "#9467bd"),
    ("rhash", "rhash, 2 at a time under xargs", "#8c8c8c"),
]

STYLE = """\
set terminal svg size 1100,520 dynamic noenhanced font 'Helvetica,13' background rgb 'white'
set style data histogram
set style histogram clustered gap 1.5
set style fill solid 0.85 border lc rgb '#404040'
set boxwidth 0.95
set datafile missing '-'
set key top right vertical maxrows 3 samplen 1.5
set grid ytics lc rgb '#d0d0d0'
set yrange [0:*]
set xtics nomirror scale 0
set ytics nomirror
set border 3
"""


def quoted(text):
    """TEXT as a gnuplot string in double quotes, where \\n breaks a line."""
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return '"' + escaped + '"'


def data_block(groups, series, digits):
    """The figures as an inline data block, DIGITS after the point: a line
    per group, its label quoted, '-' where a contender has no figure."""
    lines = ["$data << EOD"]
    for label, figures in groups:
        cells = ["-" if figures.get(key) is None else f"{figures[key]:.{digits}f}"
                 for key, _, _ in series]
        lines.append(" ".join([quoted(label)] + cells))
    return lines + ["EOD"]


def plot_command(series):
    parts = []
    for column, (_, title, colour) in enumerate(series, start=2):
        using = f"{column}:xtic(1)" if column == 2 else str(column)
        source = "$data" if column == 2 else "''"
        parts.append(f"{source} using {using} title {quoted(title)} lc rgb '{colour}'")
    return "plot " + ", \\\n     ".join(parts)


def script(path, title, ylabel, series, groups, digits):
    # A series with no figure at all (a contender not installed, the
    # verification mode missing) takes no room in the clusters.
    series = [s for s in series if any(f.get(s[0]) is not None for _, f in groups)]
    lines = [STYLE, f"set ylabel {quoted(ylabel)}", f"set output {quoted(str(path))}",
             f"set title {quoted(title)}"]
    lines += data_block(groups, series, digits)
    lines.append(plot_command(series))
    return "\n".join(lines) + "\n"


def draw(path, title, ylabel, series, groups, digits=1):
    """Draws into the SVG file PATH the chart titled TITLE of GROUPS, pairs
    (label, {series key: figure}), with the SERIES above (THROUGHPUT or
    JOBS) and the figures shown to DIGITS after the point."""
    if not shutil.which("gnuplot"):
        print(f"gnuplot not found: {path} not drawn", file=sys.stderr)
        return
    subprocess.run(["gnuplot"], input=script(path, title, ylabel, series, groups, digits),
                   text=True, check=True)
