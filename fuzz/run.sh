#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, one after the other, starting
# from the committed seed corpus, and fails on the first finding.
#
#   fuzz/run.sh [BUILD_DIR] [SECONDS_PER_TARGET]
#
# BUILD_DIR is a build of the fuzz preset (default build/fuzz); its
# fuzz/targets.txt names the targets it built. New inputs
# go to a scratch corpus beside the build, so the committed seeds stay as
# they are; a crash, leak, timeout or memory blow-up leaves its input in
# BUILD_DIR/fuzz-findings/<target>/ and makes the script exit non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build/fuzz}
seconds=${2:-60}
target_list="$build_dir/fuzz/targets.txt"
if [[ ! -s $target_list ]]; then
  echo "no fuzz targets listed in $target_list: configure and build the fuzz preset" >&2
  exit 1
fi
mapfile -t targets <"$target_list"

passed=0
failed=0
for target in "${targets[@]}"; do
  binary="$build_dir/fuzz/$target"
  if [[ ! -x $binary ]]; then
    echo "missing fuzz target: $binary" >&2
    exit 1
  fi
  scratch="$build_dir/fuzz-corpus/$target"
  findings="$build_dir/fuzz-findings/$target"
  mkdir -p "$scratch" "$findings"
  dictionary=()
  [[ -f fuzz/$target.dict ]] && dictionary=("-dict=fuzz/$target.dict")
  echo "== $target: ${seconds}s"
  # -timeout: one input may take at most 10 s; -rss_limit_mb: a run that
  # needs more memory than this is a finding too.
  if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$findings/" "${dictionary[@]}" \
       "$scratch" "fuzz/corpus/$target" >"$build_dir/fuzz-$target.log" 2>&1; then
    echo "FINDING in $target; log: $build_dir/fuzz-$target.log" >&2
    tail -n 60 "$build_dir/fuzz-$target.log" >&2
    failed=$((failed + 1))
    continue
  fi
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' \
    "$build_dir/fuzz-$target.log" || true
  passed=$((passed + 1))
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
