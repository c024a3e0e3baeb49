"""The throughput chart: one cluster of bars per algorithm.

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
SERIES = [
    ("multisum", "multisum", "#d62728"),
    ("multisum -c", "multisum -c (verify)", "#8c1c13"),
    ("ceiling", "library ceiling", "#f4a3a3"),
    ("openssl", "openssl", "#1f77b4"),
    ("coreutils", "coreutils", "#2ca02c"),
    ("busybox", "busybox", "#9467bd"),
    ("rhash", "rhash", "#8c8c8c"),
]

STYLE = """\
set terminal svg size 1100,520 dynamic noenhanced font 'Helvetica,13' background rgb 'white'
set ylabel 'MiB/s'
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


def data_block(groups, series):
    """The figures as an inline data block: a line per group, '-' where a
    contender has no figure."""
    lines = ["$data << EOD"]
    for label, figures in groups:
        cells = ["-" if figures.get(key) is None else f"{figures[key]:.1f}" for key, _, _ in series]
        lines.append(" ".join([label.replace(" ", "_")] + cells))
    return lines + ["EOD"]


def plot_command(series):
    parts = []
    for column, (_, title, colour) in enumerate(series, start=2):
        using = f"{column}:xtic(1)" if column == 2 else str(column)
        source = "$data" if column == 2 else "''"
        parts.append(f"{source} using {using} title {quoted(title)} lc rgb '{colour}'")
    return "plot " + ", \\\n     ".join(parts)


def script(path, subtitle, groups):
    # A series with no figure at all (a contender not installed, the
    # verification mode missing) takes no room in the clusters.
    series = [s for s in SERIES if any(f.get(s[0]) is not None for _, f in groups)]
    title = "Throughput on a file in the page cache (higher is better)\n" + subtitle
    lines = [STYLE, f"set output {quoted(str(path))}", f"set title {quoted(title)}"]
    lines += data_block(groups, series)
    lines.append(plot_command(series))
    return "\n".join(lines) + "\n"


def draw(path, subtitle, groups):
    """Draws the chart into the SVG file PATH. GROUPS are pairs (label,
    {series key: MiB/s}), one per algorithm."""
    if not shutil.which("gnuplot"):
        print(f"gnuplot not found: {path} not drawn", file=sys.stderr)
        return
    subprocess.run(["gnuplot"], input=script(path, subtitle, groups), text=True, check=True)
