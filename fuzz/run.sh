#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, as many at once as there are
# processors (each target is one process on one processor), starting from
# the committed seed corpus, and fails when any target finds something.
#
#   fuzz/run.sh [BUILD_DIR] [SECONDS_PER_TARGET] [TARGETS_AT_ONCE]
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
at_once=${3:-$(nproc)}
target_list="$build_dir/fuzz/targets.txt"
if [[ ! -s $target_list ]]; then
  echo "no fuzz targets listed in $target_list: configure and build the fuzz preset" >&2
  exit 1
fi
mapfile -t targets <"$target_list"
for target in "${targets[@]}"; do
  if [[ ! -x $build_dir/fuzz/$target ]]; then
    echo "missing fuzz target: $build_dir/fuzz/$target" >&2
    exit 1
  fi
done

# Fuzzes TARGET for the given time; its figures, or its finding, are
# printed once it ends, each line led by the target's name.
fuzz_one() {  # target
  local target=$1
  local scratch="$build_dir/fuzz-corpus/$target"
  local findings="$build_dir/fuzz-findings/$target"
  local log="$build_dir/fuzz-$target.log"
  local dictionary=()
  mkdir -p "$scratch" "$findings"
  [[ -f fuzz/$target.dict ]] && dictionary=("-dict=fuzz/$target.dict")
  # -timeout: one input may take at most 10 s; -rss_limit_mb: a run that
  # needs more memory than this is a finding too.
  if ! "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$findings/" "${dictionary[@]}" \
       "$scratch" "fuzz/corpus/$target" >"$log" 2>&1; then
    { echo "FINDING in $target; log: $log"; tail -n 60 "$log"; } | sed "s/^/$target: /" >&2
    return 1
  fi
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" |
    sed "s/^/$target: /" || true
}

echo "== ${#targets[@]} fuzz targets, ${seconds}s each, $at_once at once"
passed=0
failed=0
running=0
# Waits for one of the running targets to end and counts how it ended.
collect_one() {
  if wait -n; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
  running=$((running - 1))
}
for target in "${targets[@]}"; do
  ((running < at_once)) || collect_one
  fuzz_one "$target" &
  running=$((running + 1))
done
while ((running)); do collect_one; done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
