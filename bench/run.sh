#!/usr/bin/env bash
# Measures multisum beside its peers and prints one markdown table.
#
#   bench/run.sh
#
# Installs the peers it needs when absent, builds the "bench" preset, makes
# its data under build/bench/scratch (kept between runs), measures every
# contender in the same run with hyperfine (medians) and /usr/bin/time (peak
# memory), and bench/report.py writes the table and the charts. A run
# with the default sizes writes them to bench/results/; a run with any size
# below overridden writes them to build/bench/scratch/results/ instead, so a
# quick run never replaces the published figures.
#
# Sizes and repetitions (defaults give the published figures):
#   BENCH_FILE_MB        file digested per algorithm           1024
#   BENCH_STDIN_MB       bytes piped to standard input         2048
#   BENCH_MANY_FILES     1 KiB files in one directory          100000
#   BENCH_NAMES          empty names for pattern expansion     200000
#   BENCH_PATHO_NAMES    255-byte names for the hard pattern   20000
#   BENCH_LIST_LINES     lines of the list verified for memory 1000000
#   BENCH_PART_MB        each of the 4 files digested together 256
#   BENCH_TREE_FILES     1 KiB files in the tree walked by -r  200000
#   BENCH_TREE_DIRS      directories they are spread over      2000
#   BENCH_RUNS           hyperfine runs per large measurement  5
#   BENCH_STARTUP_RUNS   hyperfine runs per start-up figure    300
#   BENCH_MERGE_LINES    lines of each of the 10 merged lists  100000
#   BENCH_EXCLUDE_FILES  1 KiB files of the tree with excludes 100000
#   BENCH_PIPED_NAMES    names piped to -files-from for memory 1000000
#   BENCH_TIMEOUT        seconds before a contender is given up 120
#   BENCH_ONLY           measure only these sections, e.g. "stdin many"
#                        (ceiling startup throughput reads stdin many verify
#                        expansion jobs recursive progress names audit)
#   BENCH_TMPFS          a tmpfs directory for the tree and    /dev/shm
#                        the small files of the -jobs rows
#
# The tree for -r and the small files of the -jobs rows live on tmpfs, so
# that the walk and the jobs and not the disk are measured; they are made
# afresh in a directory of the run's own there and removed when the run
# ends, rather than kept in memory between runs.
#
# The commands, their tags and digest lengths come from the program's one
# algorithm table, through bench/algorithms.py.
set -euo pipefail
set -f  # no file-name expansion in this script: patterns are data here

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

FILE_MB=${BENCH_FILE_MB:-1024}
STDIN_MB=${BENCH_STDIN_MB:-2048}
MANY_FILES=${BENCH_MANY_FILES:-100000}
NAMES=${BENCH_NAMES:-200000}
PATHO_NAMES=${BENCH_PATHO_NAMES:-20000}
LIST_LINES=${BENCH_LIST_LINES:-1000000}
PART_MB=${BENCH_PART_MB:-256}
TREE_FILES=${BENCH_TREE_FILES:-200000}
TREE_DIRS=${BENCH_TREE_DIRS:-2000}
MERGE_LINES=${BENCH_MERGE_LINES:-100000}
EXCLUDE_FILES=${BENCH_EXCLUDE_FILES:-100000}
PIPED_NAMES=${BENCH_PIPED_NAMES:-1000000}
TMPFS=${BENCH_TMPFS:-/dev/shm}
RUNS=${BENCH_RUNS:-5}
STARTUP_RUNS=${BENCH_STARTUP_RUNS:-300}
TIMEOUT=${BENCH_TIMEOUT:-120}
PROGRESS_RUNS=$((2 * RUNS))  # the cost of -progress has a narrow target
JOBS_RUNS=$((2 * RUNS))      # and so have the ratios of -jobs to one job
ONLY=${BENCH_ONLY:-}

BUILD=build/bench
SCRATCH=$BUILD/scratch
# Data names carry their sizes, so that a quick run keeps the full data.
FILE=file-${FILE_MB}M.bin
STREAM=stream-${STDIN_MB}M.bin
MANY=many-$MANY_FILES
EMPTY=names-$NAMES
PATHO=patho-$PATHO_NAMES
MANY_DIGITS=6  # the many-files tree's names: 000000, 000001, ...
PARTS=4        # files of PART_MB digested together: two for each of two jobs
PART_NAMES=()
for ((part = 0; part < PARTS; part++)); do PART_NAMES+=("part-${PART_MB}M-$part.bin"); done
MEASURE=$ROOT/$SCRATCH/measure
if [[ $FILE_MB == 1024 && $STDIN_MB == 2048 && $MANY_FILES == 100000 &&
      $NAMES == 200000 && $PATHO_NAMES == 20000 && $LIST_LINES == 1000000 &&
      $PART_MB == 256 && $TREE_FILES == 200000 && $TREE_DIRS == 2000 &&
      $MERGE_LINES == 100000 && $EXCLUDE_FILES == 100000 && $PIPED_NAMES == 1000000 &&
      -z $ONLY ]]; then
  RESULTS=bench/results
else
  RESULTS=$SCRATCH/results
fi

# The measurements that take a single algorithm name it by tag: SHA-256 for
# streams (start-up on standard input, read calls, the pipe), MD5 for small
# files, where opening and reading each file is what is measured.
STREAM_TAG=SHA256
SMALL_TAG=MD5
# The parallel rows compare two jobs with one, and the peers with as many
# processes under xargs, each taking batches of this many names.
JOBS=2
BATCH=5000

say() { printf '== %s\n' "$*" >&2; }

# ---------------------------------------------------------------- set-up

install_peers() {
  local missing=()
  command -v hyperfine >/dev/null || missing+=(hyperfine)
  command -v openssl >/dev/null || missing+=(openssl)
  command -v busybox >/dev/null || missing+=(busybox)
  command -v rhash >/dev/null || missing+=(rhash)
  command -v hashdeep >/dev/null || missing+=(hashdeep)
  command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
  command -v strace >/dev/null || missing+=(strace)
  command -v script >/dev/null || missing+=(bsdutils)
  command -v python3 >/dev/null || missing+=(python3)
  [[ -x /usr/bin/time ]] || missing+=(time)
  dpkg -s coreutils >/dev/null 2>&1 || missing+=(coreutils)
  command -v cmake >/dev/null || missing+=(cmake)
  command -v ninja >/dev/null || missing+=(ninja-build)
  dpkg -s libbenchmark-dev >/dev/null 2>&1 || missing+=(libbenchmark-dev)
  dpkg -s libgcrypt20-dev >/dev/null 2>&1 || missing+=(libgcrypt20-dev)
  dpkg -s libssl-dev >/dev/null 2>&1 || missing+=(libssl-dev)
  if ((${#missing[@]})); then
    say "installing ${missing[*]}"
    local sudo=()
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get update
    "${sudo[@]}" apt-get install -y "${missing[@]}"
  fi
}

build_release() {
  say "building the bench preset"
  cmake --preset bench >/dev/null
  cmake --build --preset bench
}

# The algorithms, read off the program's table: COMMANDS in table order,
# TAG and LENGTH (digest bytes) per command, COMMAND_OF per tag.
COMMANDS=()
declare -A TAG=() LENGTH=() COMMAND_OF=()
read_table() {
  local command tag length
  while read -r command tag _ length _; do
    COMMANDS+=("$command")
    TAG[$command]=$tag LENGTH[$command]=$length COMMAND_OF[$tag]=$command
  done < <(python3 bench/algorithms.py)
  if ((${#COMMANDS[@]} == 0)); then
    say "no algorithms read from the table"
    exit 1
  fi
  STREAM_COMMAND=${COMMAND_OF[$STREAM_TAG]}
  SMALL_COMMAND=${COMMAND_OF[$SMALL_TAG]}
}

# Writes COUNT MiB of pseudo-random bytes to PATH unless it already has them.
make_file() {
  local path=$1 mib=$2
  if [[ -f $path && $(stat -c %s "$path") == $((mib << 20)) ]]; then return; fi
  say "writing $path ($mib MiB)"
  head -c "$((mib << 20))" /dev/urandom >"$path.part"
  mv "$path.part" "$path"
}

# Fills directory DIR with COUNT files of SIZE bytes each, named by their
# number in DIGITS digits followed by SUFFIX, unless the directory already
# holds exactly that many.
make_tree() {
  local dir=$1 count=$2 size=$3 digits=$4 suffix=${5:-}
  if [[ -d $dir && $(find "$dir" -mindepth 1 -maxdepth 1 | wc -l) == "$count" ]]; then return; fi
  say "filling $dir with $count files"
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 - "$dir" "$count" "$size" "$digits" "$suffix" <<'EOF'
import os, sys
directory, count, size, digits, suffix = sys.argv[1], *map(int, sys.argv[2:5]), sys.argv[5]
body = (b"multisum benchmark data\n" * (size // 24 + 1))[:size]
for i in range(count):
    with open(os.path.join(directory, f"{i:0{digits}d}{suffix}"), "wb") as f:
        f.write(body)
EOF
}

make_data() {
  mkdir -p "$SCRATCH"
  make_file "$SCRATCH/$FILE" "$FILE_MB"
  make_file "$SCRATCH/$STREAM" "$STDIN_MB"
  local part
  for part in "${PART_NAMES[@]}"; do make_file "$SCRATCH/$part" "$PART_MB"; done
  # No white space at either end, so that piped in it digests like the file.
  printf x | dd of="$SCRATCH/$STREAM" conv=notrunc bs=1 seek=0 status=none
  printf x | dd of="$SCRATCH/$STREAM" conv=notrunc bs=1 \
    seek=$(((STDIN_MB << 20) - 1)) status=none
  printf 'tiny\n' >"$SCRATCH/tiny.txt"
  make_tree "$SCRATCH/$MANY" "$MANY_FILES" 1024 "$MANY_DIGITS"
  make_tree "$SCRATCH/$EMPTY" "$NAMES" 0 6
  # Mostly 'a', never ending in 'b': the worst case for naive star matching.
  make_tree "$SCRATCH/$PATHO" "$PATHO_NAMES" 0 5 "$(printf '%250s' '' | tr ' ' a)"
  say "loading the data into the page cache"
  (cd "$SCRATCH" && cat "$FILE" "$STREAM" "${PART_NAMES[@]}" >/dev/null)
}

# ------------------------------------------------------------ contenders
#
# Everything runs from inside the scratch directory with short relative
# names, so that shell-expanded name lists stay far below ARG_MAX.

BIN=../bin

# The peers name a digest by its tag in lower case: openssl dgst -sha3-256,
# rhash --sha3-256.
peer_name() { printf '%s' "${TAG[$1],,}"; }

# coreutils has a command of the same name for the algorithms it knows.
coreutils_has() {
  [[ -x /usr/bin/$1 && $("/usr/bin/$1" --version 2>/dev/null) == *coreutils* ]]
}

# busybox's applet for COMMAND's algorithm, as a command line; fails when it
# has none. The applet is named after the tag's family (SHA3 for SHA3-256),
# and a width after the dash goes to -a.
busybox_line() {
  local tag=${TAG[$1]} bits=""
  local applet=${tag%%-*}
  applet=${applet,,}sum
  if [[ $tag == *-* ]]; then bits=" -a ${tag#*-}"; fi
  busybox "$applet" --help >/dev/null 2>&1 || return 1
  printf 'busybox %s%s' "$applet" "$bits"
}

# The contenders that digest with COMMAND's algorithm, as lines NAME and
# COMMAND-LINE, in the table's column order.
digest_lines() {
  local command=$1 name line
  name=$(peer_name "$command")
  printf '%s\n' multisum "$BIN/$command" openssl "openssl dgst -$name"
  if coreutils_has "$command"; then printf '%s\n' coreutils "/usr/bin/$command"; fi
  if line=$(busybox_line "$command"); then printf '%s\n' busybox "$line"; fi
  printf '%s\n' rhash "rhash --$name"
}

# Filters for pairs NAME LINE on standard input. "only NAMES..." passes on
# those contenders; "wrap PREFIX SUFFIX" puts each line between the two.
only() {
  local name line
  while read -r name && read -r line; do
    if [[ " $* " == *" $name "* ]]; then printf '%s\n' "$name" "$line"; fi
  done
}
wrap() {
  local name line
  while read -r name && read -r line; do printf '%s\n' "$name" "$1$line$2"; done
}

# ------------------------------------------------------- checking answers

# The first word that looks like a digest in COMMAND's output; empty when it
# prints none or does not finish in time.
digest_of() {
  timeout "$TIMEOUT" "$@" 2>/dev/null | grep -oE '[0-9a-f]{32,128}' | head -n1 || true
}

# The digest of FILE with COMMAND's algorithm as openssl computes it: the
# answer the contenders must give. Its length is checked against the table,
# so that a peer name derived wrongly stops the run.
reference_digest() {
  local command=$1 file=$2 digest
  digest=$(digest_of openssl dgst "-$(peer_name "$command")" "$file")
  if ((${#digest} != 2 * LENGTH[$command])); then
    say "openssl gives no ${TAG[$command]} digest of $file"
    exit 1
  fi
  printf '%s' "$digest"
}

# Checks of a shell line LINE, the last argument of each.
# prints_digest DIGEST LINE: the first digest printed is DIGEST.
prints_digest() { [[ $(digest_of bash -c "$2") == "$1" ]]; }
# prints_digests COUNT DIGEST LINE: COUNT lines, each starting with DIGEST.
prints_digests() {
  timeout "$TIMEOUT" bash -c "$3" 2>/dev/null |
    awk -v count="$1" -v digest="$2" '$1 == digest { ok++ } END { exit !(ok == count && NR == count) }'
}
# verifies_all COUNT LINE: status 0 and COUNT lines, each "NAME: OK".
verifies_all() {
  timeout "$TIMEOUT" bash -c "$2" 2>/dev/null |
    awk -v count="$1" '/: OK$/ { ok++ } END { exit !(ok == count && NR == count) }'
}

# Passes on the pairs NAME LINE whose line passes CHECK ARGS... and records
# the others in the note file NOTES, so that a wrong or missing answer is
# never shown as a speed.
keep_passing() {
  local notes=$1 name line
  shift
  while read -r name && read -r line; do
    if "$@" "$line" </dev/null; then
      printf '%s\n' "$name" "$line"
    else
      printf '%s\twrong or no output\n' "$name" >>"$notes"
    fi
  done
}

# -------------------------------------------------------------- measuring

# hyperfine, with the shell choice of NO_SHELL; OUT names the JSON files,
# then pairs NAME COMMAND. The runs are split into rounds, each running every
# contender in turn, so that a burst of outside load is shared among the
# contenders instead of landing on one; each round starts with the next
# contender, so that none always runs first. report.py merges the rounds.
measure() {
  local out=$1 runs=$2 warmup=$3
  shift 3
  local args=()
  while (($#)); do
    args+=(-n "$1" "$2")
    shift 2
  done
  ((${#args[@]})) || return 0
  local rounds=$((runs < 5 ? runs : 5)) round
  for ((round = 1; round <= rounds; round++)); do
    hyperfine "${NO_SHELL[@]}" --style basic --runs $(((runs + rounds - 1) / rounds)) --warmup "$warmup" \
      --export-json "$MEASURE/$out.r$round.json" "${args[@]}" >&2
    args=("${args[@]:3}" "${args[@]:0:3}")  # the first contender moves to the end
  done
}

# Commands run without a shell unless a caller needs one for a pipe.
NO_SHELL=(-N)

# Peak resident memory comes from GNU time, as hyperfine reports none: put
# in front of the contender's own command inside a shell line, its %M is the
# peak of that command alone, not of the shell or a cat feeding it.
TIMED="/usr/bin/time -f %M -o $(printf %q "$MEASURE/rss.tmp")"

# Peak memory in KiB of each pair NAME LINE on standard input (LINE with
# TIMED inside), RUNS times, one figure a line in OUT-NAME.rss.
peak_memory() {
  local out=$1 name line i
  while read -r name && read -r line; do
    : >"$MEASURE/$out-$name.rss"
    for ((i = 0; i < RUNS; i++)); do
      bash -c "$line" >/dev/null </dev/null
      cat "$MEASURE/rss.tmp" >>"$MEASURE/$out-$name.rss"
      rm -f "$MEASURE/rss.tmp"
    done
  done
}

measure_ceiling() {
  say "library ceiling (Google Benchmark)"
  "$BIN/digest_ceiling" --benchmark_repetitions=3 --benchmark_min_time=0.3 \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$MEASURE/ceiling.json" --benchmark_out_format=json >&2
}

measure_throughput() {
  local command reference pairs
  for command in "${COMMANDS[@]}"; do
    say "throughput: $command"
    reference=$(reference_digest "$command" "$FILE")
    mapfile -t pairs < <(digest_lines "$command" | wrap "" " $FILE" |
      keep_passing "$MEASURE/throughput-$command.notes" prints_digest "$reference")
    measure "throughput-$command" "$RUNS" 0 "${pairs[@]}"
  done
}

measure_startup() {
  say "start-up"
  local pairs reference
  mapfile -t pairs < <(digest_lines "$STREAM_COMMAND" | only multisum coreutils busybox)
  measure startup-stdin "$STARTUP_RUNS" 20 "${pairs[@]}"
  reference=$(reference_digest "$SMALL_COMMAND" tiny.txt)
  mapfile -t pairs < <(digest_lines "$SMALL_COMMAND" | only multisum coreutils busybox |
    wrap "" " tiny.txt" | keep_passing "$MEASURE/startup-tiny.notes" prints_digest "$reference")
  measure startup-tiny "$STARTUP_RUNS" 20 "${pairs[@]}"
}

# Read calls on the large file, counted by strace, for the stream algorithm.
measure_reads() {
  say "read calls on the $FILE_MB MiB file"
  local name line
  while read -r name && read -r line; do
    # shellcheck disable=SC2086  # LINE is a plain word list by design
    strace -f -c -e trace=read -o "$MEASURE/reads-$name.txt" $line >/dev/null 2>&1 </dev/null || true
  done < <(digest_lines "$STREAM_COMMAND" | wrap "" " $FILE")
  # The kernel's share of reading the file alone, without any digest, in
  # the file digest's 8 KiB and in 1 MiB (the report takes system time).
  # shellcheck disable=SC2016  # perl, not the shell, expands these
  local loop='open(F, "<", $ARGV[0]) or die; while (sysread(F, $b, $ARGV[1])) {}'
  measure reads-alone "$RUNS" 1 \
    "8 KiB" "perl -e '$loop' $FILE 8192" \
    "1 MiB" "perl -e '$loop' $FILE 1048576"
}

# The contenders that read standard input, as pairs NAME LINE.
stdin_lines() {
  digest_lines "$STREAM_COMMAND" | only multisum openssl coreutils busybox
}

measure_stdin() {
  say "standard input: $STDIN_MB MiB through a pipe"
  # $STREAM neither begins nor ends with white space, so the trimmed
  # digest of standard input equals the digest of the file.
  local reference pairs
  reference=$(reference_digest "$STREAM_COMMAND" "$STREAM")
  mapfile -t pairs < <(stdin_lines | wrap "cat $STREAM | " "" |
    keep_passing "$MEASURE/stdin-pipe.notes" prints_digest "$reference")
  (NO_SHELL=() && measure stdin-pipe "$RUNS" 1 "${pairs[@]}")  # the pipe needs a shell
  mapfile -t pairs < <(stdin_lines | wrap "" " $STREAM" |
    keep_passing "$MEASURE/stdin-file.notes" prints_digest "$reference")
  measure stdin-file "$RUNS" 0 "${pairs[@]}"
  stdin_lines | wrap "cat $STREAM | $TIMED " "" | peak_memory rss-stdin
}

# Shell lines that digest every file of the many-files tree from inside it,
# with PREFIX in front of the contender's command. The same bash start-up
# and directory change for every contender; only multisum gets the pattern
# quoted and expands it itself.
many_lines() {
  local prefix=${1:-}
  printf '%s\n' multisum "cd $MANY && $prefix../$BIN/multisum $SMALL_COMMAND '*'"
  digest_lines "$SMALL_COMMAND" | only coreutils busybox | wrap "cd $MANY && $prefix" " *"
}

# The digest that every file of the many-files tree has: they hold the same
# bytes.
many_digest() {
  reference_digest "$SMALL_COMMAND" "$MANY/$(printf "%0${MANY_DIGITS}d" 0)"
}

measure_many_files() {
  say "many files: $MANY_FILES of 1 KiB"
  local reference pairs
  reference=$(many_digest)
  mapfile -t pairs < <(many_lines |
    keep_passing "$MEASURE/many.notes" prints_digests "$MANY_FILES" "$reference" |
    wrap 'bash -c "' '"')
  measure many "$RUNS" 1 "${pairs[@]}"
  many_lines "$TIMED " | only multisum coreutils | peak_memory rss-many
}

# Time of one pattern over a directory, multisum against the shell's own
# expansion of the same pattern; a contender that does not finish within
# the time-out is recorded as such instead of measured.
measure_pattern() {
  local out=$1 dir=$2 pattern=$3
  local multisum=("$BIN/multisum" "$SMALL_COMMAND" "$dir/$pattern")
  local shell="shopt -s nullglob; cd $dir && names=($pattern)"
  local pairs=()
  : >"$MEASURE/$out.notes"
  if timeout "$TIMEOUT" "${multisum[@]}" >/dev/null 2>&1; then
    pairs+=(multisum "${multisum[*]}")
  else
    printf 'multisum\tover %s s\n' "$TIMEOUT" >>"$MEASURE/$out.notes"
  fi
  if timeout "$TIMEOUT" bash -c "$shell"; then
    pairs+=("bash glob" "bash -c '$shell'")
  else
    printf 'bash glob\tover %s s\n' "$TIMEOUT" >>"$MEASURE/$out.notes"
  fi
  measure "$out" "$RUNS" 1 "${pairs[@]}"
}

measure_expansion() {
  say "pattern expansion: $NAMES names, and the hard pattern over $PATHO_NAMES"
  measure_pattern expand-none "$EMPTY" '*.none'
  measure_pattern expand-patho "$PATHO" '*a*a*a*a*a*a*a*a*a*a*b'
}

# ----------------------------------------------------------- verification
#
# The lists are written here in the plain form "HEX  NAME", from openssl's
# digests, so that they do not depend on the program measured.

# Whether this build rejects the option ARGS... (a build from before it).
option_missing() {
  [[ $("$BIN/$SMALL_COMMAND" "$@" /dev/null 2>&1) == *"flag provided but not defined"* ]]
}

# Notes that multisum has no figure in each of SOURCES, for reason WHY.
skip_sources() {
  local why=$1 source
  shift
  for source in "$@"; do printf 'multisum\t%s\n' "$why" >"$MEASURE/$source.notes"; done
}

# The contenders that verify LIST with COMMAND's algorithm: multisum, and
# coreutils where it has the algorithm.
verify_list_lines() {
  local command=$1 list=$2
  printf '%s\n' multisum "$BIN/$command -c $list"
  if coreutils_has "$command"; then printf '%s\n' coreutils "/usr/bin/$command -c $list"; fi
}

# Per algorithm, verifying a list that names the large file, beside the
# file digest of the same file and coreutils' own verification.
verify_large_file() {
  local command reference list notes pairs
  for command in "${COMMANDS[@]}"; do
    say "verification: $command -c, a list of the $FILE_MB MiB file"
    reference=$(reference_digest "$command" "$FILE")
    list=verify-$command.list
    notes=$MEASURE/verify-$command.notes
    printf '%s  %s\n' "$reference" "$FILE" >"$list"
    mapfile -t pairs < <(
      verify_list_lines "$command" "$list" | keep_passing "$notes" verifies_all 1
      printf '%s\n' "file digest" "$BIN/$command $FILE" |
        keep_passing "$notes" prints_digest "$reference")
    measure "verify-$command" "$RUNS" 0 "${pairs[@]}"
  done
}

# Writes LIST: COUNT lines naming the many-files tree's files in turn.
write_many_list() {
  local list=$1 count=$2 digest
  digest=$(many_digest)
  awk -v digest="$digest" -v count="$count" -v files="$MANY_FILES" -v digits="$MANY_DIGITS" \
    'BEGIN { for (i = 0; i < count; i++) printf "%s  %0" digits "d\n", digest, i % files }' >"$list"
}

# Shell lines that verify LIST from inside the many-files tree, whose names
# it lists, with PREFIX in front of the contender's command.
verify_many_lines() {
  local list=$1 prefix=${2:-}
  printf '%s\n' multisum "cd $MANY && $prefix../$BIN/$SMALL_COMMAND -c ../$list"
  if coreutils_has "$SMALL_COMMAND"; then
    printf '%s\n' coreutils "cd $MANY && $prefix/usr/bin/$SMALL_COMMAND -c ../$list"
  fi
}

verify_many_files() {
  say "verification: a list of $MANY_FILES files of 1 KiB"
  local list=verify-many.list pairs
  write_many_list "$list" "$MANY_FILES"
  mapfile -t pairs < <(verify_many_lines "$list" |
    keep_passing "$MEASURE/verify-many.notes" verifies_all "$MANY_FILES" | wrap 'bash -c "' '"')
  measure verify-many "$RUNS" 1 "${pairs[@]}"
}

# Peak memory while verifying a long list: the list is read as a stream, so
# memory must not grow with it.
verify_long_list() {
  say "verification: peak memory on a list of $LIST_LINES lines"
  local list=verify-long.list passing
  write_many_list "$list" "$LIST_LINES"
  mapfile -t passing < <(verify_many_lines "$list" |
    keep_passing "$MEASURE/rss-verify-long.notes" verifies_all "$LIST_LINES" |
    awk 'NR % 2')  # the names
  ((${#passing[@]})) || return 0
  verify_many_lines "$list" "$TIMED " | only "${passing[@]}" | peak_memory rss-verify-long
}

measure_verify() {
  if option_missing -c; then
    say "verification: skipped, this build has no verification mode"
    skip_sources "no -c in this build" "${COMMANDS[@]/#/verify-}" verify-many rss-verify-long
    return
  fi
  verify_large_file
  verify_many_files
  verify_long_list
}

# ---------------------------------------------------------- parallel jobs
#
# multisum with -jobs $JOBS against itself with one job; on the small files
# also against the peers run $JOBS at a time under xargs, which buys its
# speed with the order of the lines.

# Pairs NAME LINE: multisum with -jobs JOBS and with one job, each running
# COMMAND ARGS... by its absolute path, so that a line may change directory.
jobs_lines() {
  local command=$1
  shift
  printf '%s\n' multisum "$BIN_PATH/$command -jobs $JOBS $*" "one job" "$BIN_PATH/$command $*"
}

# The small files of the -jobs rows are a copy of the many-files tree on
# tmpfs, JOBS_MANY: on a disk's file system the page cache may drop them
# between runs, and the file system's own locking adds to the figures of two
# jobs, where the rows mean to show what the jobs themselves cost.
copy_many_to_tmpfs() {
  make_tmpfs_home
  JOBS_MANY=$TMPFS_HOME/$MANY
  say "copying the $MANY_FILES small files to $TMPFS"
  cp -R "$MANY" "$JOBS_MANY"
}

# Shell lines that digest every file of the small files' copy from inside
# it: multisum expanding the pattern itself, the peers fed by ls in batches.
jobs_many_lines() {
  jobs_lines "$SMALL_COMMAND" "'*'" | wrap "cd $JOBS_MANY && " ""
  digest_lines "$SMALL_COMMAND" | only coreutils busybox |
    wrap "cd $JOBS_MANY && ls | xargs -P$JOBS -n $BATCH " ""
}

# Writes parts.list: the lines "HEX  NAME" of the stream algorithm for the
# parts, from openssl's digests; the exact output expected of a digest of
# the parts, and the list verified.
write_parts_list() {
  local part
  for part in "${PART_NAMES[@]}"; do
    printf '%s  %s\n' "$(reference_digest "$STREAM_COMMAND" "$part")" "$part"
  done >parts.list
}

# prints_digests_unordered COUNT DIGEST LINE: as prints_digests, for a line
# that may run a peer JOBS at a time under xargs, whose lines come out in any
# order and, where two processes' writes meet, mixed into one another. Such
# a line passes when, run one process at a time, it passes prints_digests,
# and run as it is, it writes the very same bytes.
prints_digests_unordered() {
  local serial=${3//-P$JOBS /-P1 }
  prints_digests "$1" "$2" "$serial" || return 1
  [[ $serial == "$3" ]] || same_bytes <(timeout "$TIMEOUT" bash -c "$serial" 2>/dev/null) \
    <(timeout "$TIMEOUT" bash -c "$3" 2>/dev/null)
}

# Whether files A and B hold the same bytes, in whatever order.
same_bytes() {
  python3 -c 'import collections, sys
a, b = (collections.Counter(open(name, "rb").read()) for name in sys.argv[1:])
sys.exit(a != b)' "$1" "$2"
}

# prints_exactly FILE LINE: the output of shell line LINE is FILE's bytes.
prints_exactly() { cmp -s "$1" <(timeout "$TIMEOUT" bash -c "$2" 2>/dev/null); }

jobs_digest() {
  say "-jobs $JOBS: $MANY_FILES files of 1 KiB, $PARTS files of $PART_MB MiB, one of $FILE_MB MiB"
  local pairs reference
  mapfile -t pairs < <(jobs_many_lines |
    keep_passing "$MEASURE/jobs-many.notes" prints_digests_unordered "$MANY_FILES" "$(many_digest)" |
    wrap 'bash -c "' '"')
  measure jobs-many "$JOBS_RUNS" 1 "${pairs[@]}"
  mapfile -t pairs < <(jobs_lines "$STREAM_COMMAND" "${PART_NAMES[@]}" |
    keep_passing "$MEASURE/jobs-parts.notes" prints_exactly parts.list)
  measure jobs-parts "$JOBS_RUNS" 0 "${pairs[@]}"
  reference=$(reference_digest "$STREAM_COMMAND" "$FILE")
  mapfile -t pairs < <(jobs_lines "$STREAM_COMMAND" "$FILE" |
    keep_passing "$MEASURE/jobs-file.notes" prints_digest "$reference")
  measure jobs-file "$JOBS_RUNS" 0 "${pairs[@]}"
}

jobs_verify() {
  say "-jobs $JOBS -c: lists of the same files"
  local pairs
  write_many_list "$TMPFS_HOME/verify-many.list" "$MANY_FILES"
  mapfile -t pairs < <(jobs_lines "$SMALL_COMMAND" -c ../verify-many.list |
    wrap "cd $JOBS_MANY && " "" |
    keep_passing "$MEASURE/jobs-verify-many.notes" verifies_all "$MANY_FILES" |
    wrap 'bash -c "' '"')
  measure jobs-verify-many "$JOBS_RUNS" 1 "${pairs[@]}"
  mapfile -t pairs < <(jobs_lines "$STREAM_COMMAND" -c parts.list |
    keep_passing "$MEASURE/jobs-verify-parts.notes" verifies_all "$PARTS")
  measure jobs-verify-parts "$JOBS_RUNS" 0 "${pairs[@]}"
  printf '%s  %s\n' "$(reference_digest "$STREAM_COMMAND" "$FILE")" "$FILE" >jobs-file.list
  mapfile -t pairs < <(jobs_lines "$STREAM_COMMAND" -c jobs-file.list |
    keep_passing "$MEASURE/jobs-verify-file.notes" verifies_all 1)
  measure jobs-verify-file "$JOBS_RUNS" 0 "${pairs[@]}"
}

# -jobs 0 takes one job per processor that the run may use: it should
# match -jobs with nproc's count.
jobs_zero() {
  say "-jobs 0 against -jobs $(nproc)"
  local pairs
  mapfile -t pairs < <(
    printf '%s\n' multisum "$BIN/$STREAM_COMMAND -jobs 0 ${PART_NAMES[*]}" \
      "nproc jobs" "$BIN/$STREAM_COMMAND -jobs $(nproc) ${PART_NAMES[*]}" |
      keep_passing "$MEASURE/jobs-zero.notes" prints_exactly parts.list)
  measure jobs-zero "$JOBS_RUNS" 0 "${pairs[@]}"
}

# The small files again, with another process keeping the last processor
# the run may use busy all along: a worker put aside for it then holds up
# the others, which wait for the item it holds or the items it takes, and
# they should cost it little more than one job's time (a worker that waits
# on the one taking gives up the processor a few times before it sleeps).
jobs_busy() {
  local last
  last=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')
  say "-jobs $JOBS with processor $last kept busy"
  local pairs
  mapfile -t pairs < <(jobs_lines "$SMALL_COMMAND" "'*'" | wrap "cd $JOBS_MANY && " "" |
    keep_passing "$MEASURE/jobs-busy.notes" prints_digests "$MANY_FILES" "$(many_digest)" |
    wrap 'bash -c "' '"')
  taskset -c "$last" bash -c 'while :; do :; done' &
  local busy=$!
  measure jobs-busy "$JOBS_RUNS" 1 "${pairs[@]}"
  kill "$busy"
  wait "$busy" 2>/dev/null || true
}

# Appends to core-round-trip.txt the round trip of a cache line between the
# first two processors this run may use, in ns (bench/core_round_trip.cpp):
# measured before and after the rows of several jobs, whose figures it
# explains.
note_core_round_trip() {
  local pair
  pair=$(python3 -c 'import os; c = sorted(os.sched_getaffinity(0)); print(c[0], c[-1])')
  # shellcheck disable=SC2086  # two numbers
  "$BIN_PATH/core_round_trip" $pair >>"$MEASURE/core-round-trip.txt"
}

measure_jobs() {
  if option_missing -jobs 1; then
    say "-jobs: skipped, this build has no -jobs"
    skip_sources "no -jobs in this build" jobs-many jobs-parts jobs-file \
      jobs-verify-many jobs-verify-parts jobs-verify-file jobs-zero jobs-busy
    return
  fi
  BIN_PATH=$(cd "$BIN" && pwd)  # the small files' lines run from tmpfs
  copy_many_to_tmpfs
  write_parts_list
  note_core_round_trip
  jobs_digest
  jobs_verify
  jobs_zero
  note_core_round_trip
  jobs_busy
}

# ----------------------------------------------------------- whole trees

TREE=tree-$TREE_FILES-$TREE_DIRS

# Fills DIR with COUNT files of 1 KiB spread evenly over DIRS directories.
make_nested_tree() {
  local dir=$1 count=$2 dirs=$3
  say "filling $dir with $count files in $dirs directories"
  python3 - "$dir" "$count" "$dirs" <<'EOF'
import os, sys
top, count, dirs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
body = (b"multisum benchmark data\n" * 43)[:1024]
for d in range(dirs):
    os.makedirs(os.path.join(top, f"d{d:05d}"))
for i in range(count):
    with open(os.path.join(top, f"d{i % dirs:05d}", f"{i:07d}"), "wb") as f:
        f.write(body)
EOF
}

# Makes TMPFS_HOME, a directory of the run's own on tmpfs, removed when the
# run ends, unless there is one already.
make_tmpfs_home() {
  [[ -n ${TMPFS_HOME:-} ]] && return
  TMPFS_KIND=$(stat -f -c %T "$TMPFS")
  if [[ $TMPFS_KIND != tmpfs ]]; then
    say "warning: $TMPFS is not a tmpfs; the figures made there include its file system"
  fi
  TMPFS_HOME=$(mktemp -d "$TMPFS/multisum-bench.XXXXXX")
  trap 'rm -rf "$TMPFS_HOME"' EXIT
}

# Makes the tree in TREE_HOME, on tmpfs.
make_tree_home() {
  make_tmpfs_home
  TREE_HOME=$TMPFS_HOME/tree
  mkdir -p "$TREE_HOME"
  make_nested_tree "$TREE_HOME/$TREE" "$TREE_FILES" "$TREE_DIRS"
}

# Shell lines that digest every file of the tree from TREE_HOME, with
# PREFIX in front of the contender's command: multisum -r, coreutils fed
# find's list in sorted order, rhash's own walk.
tree_lines() {
  local prefix=${1:-} cd="cd $TREE_HOME && "
  printf '%s\n' multisum "$cd$prefix$BIN_PATH/$SMALL_COMMAND -r $TREE"
  if coreutils_has "$SMALL_COMMAND"; then
    printf '%s\n' coreutils \
      "${cd}find $TREE -type f -print0 | sort -z | xargs -0 $prefix/usr/bin/$SMALL_COMMAND"
  fi
  printf '%s\n' rhash "$cd${prefix}rhash -r --$(peer_name "$SMALL_COMMAND") $TREE"
}

# The same with JOBS at once: the peers (coreutils, BusyBox, rhash) take
# find's list in batches under xargs, unsorted, as their output order is
# lost anyway.
tree_jobs_lines() {
  local cd="cd $TREE_HOME && " batches="xargs -0 -P$JOBS -n $BATCH"
  printf '%s\n' multisum "$cd$BIN_PATH/$SMALL_COMMAND -r -jobs $JOBS $TREE"
  if coreutils_has "$SMALL_COMMAND"; then
    printf '%s\n' coreutils "${cd}find $TREE -type f -print0 | $batches /usr/bin/$SMALL_COMMAND"
  fi
  local line
  if line=$(busybox_line "$SMALL_COMMAND"); then
    printf '%s\n' busybox "${cd}find $TREE -type f -print0 | $batches $line"
  fi
  printf '%s\n' rhash \
    "${cd}find $TREE -type f -print0 | $batches rhash --$(peer_name "$SMALL_COMMAND")"
}

# Measures pairs NAME LINE on standard input as source OUT: those that
# digest every file of the tree, each line run by bash.
measure_tree_lines() {
  local out=$1 pairs
  mapfile -t pairs < <(
    keep_passing "$MEASURE/$out.notes" prints_digests_unordered "$TREE_FILES" "$(many_digest)" |
      wrap 'bash -c "' '"')
  measure "$out" "$RUNS" 1 "${pairs[@]}"
}

measure_recursive() {
  if option_missing -r; then
    say "-r: skipped, this build has no -r"
    skip_sources "no -r in this build" tree tree-jobs rss-tree
    return
  fi
  say "-r: $TREE_FILES files of 1 KiB in $TREE_DIRS directories"
  make_tree_home
  BIN_PATH=$(cd "$BIN" && pwd)  # the lines run from the tree's home
  # The tree's files hold the bytes of the many-files tree's.
  tree_lines | measure_tree_lines tree
  # GNU time times a single command: multisum's and rhash's, not a pipeline.
  tree_lines "$TIMED " | only multisum rhash | peak_memory rss-tree
  if option_missing -jobs 1; then
    skip_sources "no -jobs in this build" tree-jobs
  else
    note_core_round_trip
    tree_jobs_lines | measure_tree_lines tree-jobs
    note_core_round_trip
  fi
  rm -rf "$TREE_HOME"
}

# ---------------------------------------------------- keeping a list in step
#
# -audit of the tree against its own list, beside -r alone and hashdeep's
# audit; -update after 1,000 new files, beside digesting the whole tree and
# rhash's update; and peak memory on a list of LIST_LINES lines in byte
# order.

AUDIT_NEW=1000

# hyperfine with a command run before each timing: the update rewrites its
# list, which each run must find as it was. OUT, PREPARE (run without a
# shell, as the commands are), then pairs NAME COMMAND, in rounds as measure
# takes them.
measure_prepared() {
  local out=$1 prepare=$2
  shift 2
  local args=()
  while (($#)); do
    args+=(-n "$1" "$2")
    shift 2
  done
  ((${#args[@]})) || return 0
  local rounds=$((RUNS < 5 ? RUNS : 5)) round
  for ((round = 1; round <= rounds; round++)); do
    hyperfine -N --style basic --runs $(((RUNS + rounds - 1) / rounds)) --warmup 1 \
      --prepare "$prepare" --export-json "$MEASURE/$out.r$round.json" "${args[@]}" >&2
    args=("${args[@]:3}" "${args[@]:0:3}")
  done
}

# Pairs NAME LINE for the audit of the tree from TREE_HOME, with PREFIX in
# front of the contender's command.
audit_lines() {
  local prefix=${1:-} cd="cd $TREE_HOME && "
  printf '%s\n' multisum "$cd$prefix$BIN_PATH/$SMALL_COMMAND -audit audit.list -r $TREE" \
    "plain -r" "$cd$prefix$BIN_PATH/$SMALL_COMMAND -r $TREE"
  if command -v hashdeep >/dev/null; then
    printf '%s\n' hashdeep "$cd${prefix}hashdeep -c md5 -r -a -k audit.hashdeep $TREE"
  fi
}

measure_audit_tree() {
  say "-audit: $SMALL_COMMAND of the $TREE_FILES-file tree against its own list"
  (cd "$TREE_HOME" && "$BIN_PATH/$SMALL_COMMAND" -r "$TREE" >audit.list)
  if command -v hashdeep >/dev/null; then
    (cd "$TREE_HOME" && hashdeep -c md5 -r "$TREE" >audit.hashdeep)
  fi
  local pairs
  mapfile -t pairs < <(audit_lines | wrap 'bash -c "' '"')
  measure audit "$RUNS" 1 "${pairs[@]}"
}

measure_update_tree() {
  say "-update: $AUDIT_NEW new files of 1 KiB added to the list of the tree"
  (cd "$TREE_HOME" && rhash -r --md5 "$TREE" >base.rhash)
  mkdir -p "$TREE_HOME/$TREE/new"
  head -c 1024 /dev/zero >"$TREE_HOME/new.body"
  local i
  for ((i = 0; i < AUDIT_NEW; i++)); do cp "$TREE_HOME/new.body" "$TREE_HOME/$TREE/new/$i"; done
  local cd="cd $TREE_HOME && " pairs
  mapfile -t pairs < <(printf '%s\n' \
    multisum "$cd$BIN_PATH/$SMALL_COMMAND -update update.list -r $TREE" \
    "whole tree" "$cd$BIN_PATH/$SMALL_COMMAND -r $TREE" \
    rhash "${cd}rhash -r --md5 -u update.rhash $TREE" | wrap 'bash -c "' '"')
  measure_prepared update \
    "bash -c 'cp $TREE_HOME/audit.list $TREE_HOME/update.list && cp $TREE_HOME/base.rhash $TREE_HOME/update.rhash'" \
    "${pairs[@]}"
  rm -rf "$TREE_HOME/$TREE/new"
}

# Peak memory of an audit and an update of a list of LIST_LINES lines in
# byte order: the many-files tree's names, each listed LIST_LINES / MANY_FILES
# times in a row.
measure_audit_memory() {
  say "-audit, -update: peak memory on a list of $LIST_LINES lines in byte order"
  local list=audit-long.list digest
  digest=$(many_digest)
  awk -v digest="$digest" -v count="$LIST_LINES" -v files="$MANY_FILES" -v digits="$MANY_DIGITS" \
    'BEGIN { for (i = 0; i < count; i++) printf "%s  %0" digits "d\n", digest, int(i * files / count) }' \
    >"$list"
  printf '%s\n' multisum "cd $MANY && $TIMED ../$BIN/$SMALL_COMMAND -audit ../$list -r ." |
    peak_memory rss-audit-long
  printf '%s\n' multisum "cd $MANY && $TIMED ../$BIN/$SMALL_COMMAND -update ../$list -r ." |
    peak_memory rss-update-long
}

measure_audit() {
  if option_missing -audit x; then
    say "-audit: skipped, this build has no -audit"
    skip_sources "no -audit in this build" audit update rss-audit-long rss-update-long
    return
  fi
  make_tree_home
  BIN_PATH=$(cd "$BIN" && pwd)  # the lines run from the tree's home
  measure_audit_tree
  measure_update_tree
  measure_audit_memory
  rm -rf "$TREE_HOME"
}

# --------------------------------------------------------------- progress
#
# The cost of drawing: the same run with standard error on a terminal, with
# and without -progress. script gives both runs the terminal, so that the
# option is the only difference.

measure_progress() {
  if option_missing -progress; then
    say "-progress: skipped, this build has no -progress"
    skip_sources "no -progress in this build" progress
    return
  fi
  say "-progress: $STREAM_COMMAND of the $FILE_MB MiB file at a terminal"
  local pairs
  mapfile -t pairs < <(
    printf '%s\n' multisum "script -qfec '$BIN/$STREAM_COMMAND -progress $FILE' /dev/null" \
      "without -progress" "script -qfec '$BIN/$STREAM_COMMAND $FILE' /dev/null" |
      keep_passing "$MEASURE/progress.notes" prints_digest \
        "$(reference_digest "$STREAM_COMMAND" "$FILE")")
  measure progress "$PROGRESS_RUNS" 1 "${pairs[@]}"
}

# ------------------------------------------------------------------ names
#
# Names from a file against the same names as operands and through xargs;
# lists merged against sort -m; a walk with a large subtree excluded against
# the walk of all of it; the memory of names piped in and of a merge.

MERGED_LISTS=10

# Pairs NAME LINE that digest the many-files tree's names from names.txt
# (one a line) or names.nul (NUL-ended), from inside the tree.
names_lines() {
  local cd="cd $MANY && "
  printf '%s\n' multisum "$cd../$BIN/$SMALL_COMMAND -files-from ../names.txt" \
    operands "$cd../$BIN/$SMALL_COMMAND \$(cat ../names.txt)"
  digest_lines "$SMALL_COMMAND" | only coreutils busybox | wrap "${cd}xargs -0 " " <../names.nul"
}

# Writes the lists to merge: MERGED_LISTS lists of MERGE_LINES lines each,
# the "HEX  NAME" lines of a tree's files in byte order of names, dealt to
# the lists one line each in turn (merge-rr-N.sum, shards cut round robin)
# or in runs (merge-runs-N.sum, lists made per directory); and merged.sum,
# the one list they make.
write_merged_lists() {
  python3 - "$MERGED_LISTS" "$MERGE_LINES" <<'EOF'
import hashlib, sys
lists, per_list = int(sys.argv[1]), int(sys.argv[2])
count = lists * per_list
names = sorted(f"photos/d{i % 1000:04d}/IMG_{i:08d}.jpg" for i in range(count))
lines = [f"{hashlib.md5(name.encode()).hexdigest()}  {name}\n" for name in names]
with open("merged.sum", "w") as out:
    out.writelines(lines)
for k in range(lists):
    with open(f"merge-rr-{k}.sum", "w") as out:
        out.writelines(lines[k::lists])
    with open(f"merge-runs-{k}.sum", "w") as out:
        out.writelines(lines[k * per_list:(k + 1) * per_list])
EOF
}

# Pairs NAME LINE that merge the lists of SHAPE (rr or runs), with PREFIX in
# front of the contender's command.
merge_lines() {
  local shape=$1 prefix=${2:-}
  printf '%s\n' multisum "$prefix$BIN/$SMALL_COMMAND -merge merge-$shape-*.sum" \
    "sort -m" "LC_ALL=C ${prefix}sort -m merge-$shape-*.sum"
}

# Whether LINE writes merged.sum exactly or, being sort -m, its lines in an
# order of its own.
merges_right() {
  if [[ $1 == *"sort -m"* ]]; then
    cmp -s <(LC_ALL=C sort merged.sum) <(timeout "$TIMEOUT" bash -c "$1" 2>/dev/null | LC_ALL=C sort)
  else
    prints_exactly merged.sum "$1"
  fi
}

# A tree of EXCLUDE_FILES files of 1 KiB in EXCLUDE_HOME on tmpfs, nine in
# ten below node_modules directories.
make_exclude_tree() {
  make_tmpfs_home
  EXCLUDE_HOME=$TMPFS_HOME/exclude
  python3 - "$EXCLUDE_HOME/project" "$EXCLUDE_FILES" <<'EOF'
import os, sys
top, count = sys.argv[1], int(sys.argv[2])
body = (b"multisum benchmark data\n" * 43)[:1024]
for i in range(count):
    if i % 10:
        path = os.path.join(top, f"pkg{i % 20:02d}", "node_modules", f"m{i % 500:03d}", f"{i:07d}.js")
    else:
        path = os.path.join(top, f"pkg{i % 20:02d}", "src", f"{i:07d}.c")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(body)
EOF
}

# Whether LINE prints a line for every file of a tree of COUNT that it
# should: with -exclude, the tenth outside node_modules; without, all.
walks_right() {
  local expected=$1
  if [[ $2 == *-exclude* ]]; then expected=$(($1 / 10)); fi
  (($(timeout "$TIMEOUT" bash -c "$2" 2>/dev/null | wc -l) == expected))
}

# PIPED_NAMES distinct names that all exist, without as many files: 10,000
# files in PIPED_HOME/d, named through symbolic links l0, l1, ... to it;
# PIPED_GENERATOR prints them, one a line, "l12/0345".
make_piped_names() {
  make_tmpfs_home
  PIPED_HOME=$TMPFS_HOME/piped
  local links=$(((PIPED_NAMES + 9999) / 10000)) i
  make_tree "$PIPED_HOME/d" 10000 0 4
  for ((i = 0; i < links; i++)); do ln -sfn d "$PIPED_HOME/l$i"; done
  PIPED_GENERATOR="awk 'BEGIN { for (i = 0; i < $PIPED_NAMES; i++) printf \"l%d/%04d\\n\", i / 10000, i % 10000 }'"
}

measure_names() {
  if option_missing -merge; then
    say "names: skipped, this build has no -merge"
    skip_sources "no -merge in this build" files-from rss-files-from merge-rr merge-runs \
      rss-merge exclude
    return
  fi
  BIN_PATH=$(cd "$BIN" && pwd)  # some lines run from tmpfs
  say "names: -files-from over $MANY_FILES names"
  (cd "$MANY" && ls) >names.txt
  tr '\n' '\0' <names.txt >names.nul
  local pairs shape
  mapfile -t pairs < <(names_lines |
    keep_passing "$MEASURE/files-from.notes" prints_digests "$MANY_FILES" "$(many_digest)" |
    wrap 'bash -c "' '"')
  measure files-from "$RUNS" 1 "${pairs[@]}"

  say "names: memory of $PIPED_NAMES names piped to -files-from"
  make_piped_names
  printf '%s\n' multisum \
    "cd $PIPED_HOME && $PIPED_GENERATOR | $TIMED $BIN_PATH/$SMALL_COMMAND -files-from - >/dev/null" |
    peak_memory rss-files-from
  rm -rf "$PIPED_HOME"

  say "names: -merge of $MERGED_LISTS lists of $MERGE_LINES lines"
  write_merged_lists
  for shape in rr runs; do
    mapfile -t pairs < <(merge_lines "$shape" |
      keep_passing "$MEASURE/merge-$shape.notes" merges_right | wrap 'bash -c "' '"')
    measure "merge-$shape" "$RUNS" 1 "${pairs[@]}"
  done
  merge_lines rr "$TIMED " | only multisum | peak_memory rss-merge

  say "names: -exclude of a subtree of nine in ten of $EXCLUDE_FILES files"
  make_exclude_tree
  mapfile -t pairs < <(printf '%s\n' \
    multisum "cd $EXCLUDE_HOME && $BIN_PATH/$SMALL_COMMAND -r -exclude node_modules project" \
    "without -exclude" "cd $EXCLUDE_HOME && $BIN_PATH/$SMALL_COMMAND -r project" |
    keep_passing "$MEASURE/exclude.notes" walks_right "$EXCLUDE_FILES" | wrap 'bash -c "' '"')
  measure exclude "$RUNS" 1 "${pairs[@]}"
  rm -rf "$EXCLUDE_HOME"
}

# ------------------------------------------------------------ the record

# CPU time in clock ticks: the whole machine's busy time (stolen time
# included), and, from a file that the builtin "times" wrote in the main
# shell (a subshell would count only itself), that of our finished children.
machine_ticks() {
  awk '/^cpu / { print $2 + $3 + $4 + $7 + $8 + $9 }' /proc/stat
}
children_ticks() {
  awk -v hz="$(getconf CLK_TCK)" 'NR == 2 {
    split($1, u, /[ms]/); split($2, s, /[ms]/)
    printf "%d\n", (u[1] * 60 + u[2] + s[1] * 60 + s[2]) * hz }' "$1"
}

# Share of the machine that other processes took while we measured: the
# figures are worth little when it is high.
other_load() {
  local machine=$((MACHINE_END - MACHINE_START))
  local own=$(($(children_ticks "$SCRATCH/times.end") - $(children_ticks "$SCRATCH/times.start")))
  local wall=$(((WALL_END - WALL_START) / 10000000))  # in 1/100 s
  awk -v m="$machine" -v o="$own" -v w="$wall" -v n="$(nproc)" \
    -v hz="$(getconf CLK_TCK)" 'BEGIN { x = (m - o) / (w / 100 * hz * n); printf "%.2f\n", x < 0 ? 0 : x }'
}

# meta.json for the report. Every value goes to python as an argument, never
# into its source, so that no quote in a version string can break it; the
# key's prefix says whether it is text, a number or a peer's version.
write_meta() {
  local cpu
  cpu=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
  python3 - "$MEASURE/meta.json" \
    text:date "$(date -u +%Y-%m-%d)" text:cpu "$cpu" number:cores "$(nproc)" \
    text:kernel "$(uname -r)" number:file_mib "$FILE_MB" number:stdin_mib "$STDIN_MB" \
    number:many_files "$MANY_FILES" number:names "$NAMES" number:patho_names "$PATHO_NAMES" \
    number:list_lines "$LIST_LINES" number:runs "$RUNS" number:startup_runs "$STARTUP_RUNS" \
    number:part_mib "$PART_MB" number:parts "$PARTS" number:jobs "$JOBS" number:batch "$BATCH" \
    number:tree_files "$TREE_FILES" number:tree_dirs "$TREE_DIRS" \
    number:progress_runs "$PROGRESS_RUNS" number:jobs_runs "$JOBS_RUNS" \
    number:merge_lines "$MERGE_LINES" number:merged_lists "$MERGED_LISTS" \
    number:exclude_files "$EXCLUDE_FILES" number:piped_names "$PIPED_NAMES" \
    text:tmpfs_kind "${TMPFS_KIND:-}" \
    text:core_round_trip "$(paste -sd' ' "$MEASURE/core-round-trip.txt" 2>/dev/null)" \
    number:other_load "$(other_load)" text:stream_tag "$STREAM_TAG" text:small_files_tag "$SMALL_TAG" \
    version:openssl "$(openssl version)" \
    version:coreutils "$(/usr/bin/"$SMALL_COMMAND" --version | head -n1)" \
    version:busybox "$(busybox 2>&1 | head -n1 | cut -d' ' -f1-2)" \
    version:rhash "$(rhash --version)" \
    version:bash "$(bash --version | head -n1)" <<'EOF'
import json, sys
meta = {"versions": {}}
for key, value in zip(sys.argv[2::2], sys.argv[3::2]):
    kind, name = key.split(":")
    if kind == "version":
        meta["versions"][name] = value
    else:
        meta[name] = json.loads(value) if kind == "number" else value
with open(sys.argv[1], "w") as out:
    json.dump(meta, out, indent=1)
EOF
}

main() {
  install_peers
  read_table
  build_release
  make_data
  rm -rf "$MEASURE"
  mkdir -p "$MEASURE" "$RESULTS"
  times >"$SCRATCH/times.start"
  MACHINE_START=$(machine_ticks) WALL_START=$(date +%s%N)
  cd "$SCRATCH"
  local section
  for section in ceiling startup throughput reads stdin many_files verify expansion \
    jobs recursive progress names audit; do
    if [[ -z $ONLY || " $ONLY " == *" ${section%_files} "* ]]; then
      "measure_$section"
    fi
  done
  cd "$ROOT"
  times >"$SCRATCH/times.end"
  MACHINE_END=$(machine_ticks) WALL_END=$(date +%s%N)
  write_meta
  python3 bench/report.py "$MEASURE" "$RESULTS"
  cat "$RESULTS/latest.md"
}

main "$@"
