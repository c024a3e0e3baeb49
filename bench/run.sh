#!/usr/bin/env bash
# Measures multisum beside its peers and writes the record.
#
#   bench/run.sh                    every row; replaces bench/results/ and the README's table
#   bench/run.sh jobs-many tree     those rows (or groups), into build/bench/results/
#   bench/run.sh --quick jobs       each row once on small data, in seconds
#   bench/run.sh --publish ROW...   those rows, put into bench/results/
#   bench/run.sh --list             the rows and their groups
#
# Installs the Debian packages of the peers and tools it needs where they
# are absent, builds the "bench" preset and starts the harness
# (bench/harness.py; the rows are declared in bench/rows.py).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# command-or-file package, for each one the harness runs
needs=(hyperfine:hyperfine openssl:openssl busybox:busybox rhash:rhash hashdeep:hashdeep
       gnuplot:gnuplot-nox strace:strace script:bsdutils taskset:util-linux python3:python3
       /usr/bin/time:time /usr/bin/md5sum:coreutils cmake:cmake ninja:ninja-build
       /usr/include/benchmark/benchmark.h:libbenchmark-dev
       /usr/include/gcrypt.h:libgcrypt20-dev /usr/include/openssl/evp.h:libssl-dev)
missing=()
for need in "${needs[@]}"; do
  what=${need%%:*}
  if [[ $what == /* ]]; then [[ -e $what ]] && continue; else command -v "$what" >/dev/null && continue; fi
  missing+=("${need#*:}")
done
if ((${#missing[@]})); then
  echo "== installing ${missing[*]}" >&2
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y "${missing[@]}"
fi

if [[ " $* " != *" --list "* && " $* " != *" --rewrite "* ]]; then
  echo "== building the bench preset" >&2
  cmake --preset bench >/dev/null
  cmake --build --preset bench >&2
fi
exec python3 bench/harness.py "$@"
