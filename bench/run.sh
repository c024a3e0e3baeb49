#!/usr/bin/env bash
# Measures multisum beside its peers and prints one markdown table.
#
#   bench/run.sh
#
# Installs the peers it needs when absent, builds the "bench" preset, makes
# its data under build/bench/scratch (kept between runs), measures every
# contender in the same run with hyperfine (medians) and /usr/bin/time (peak
# memory), and writes the table and a throughput chart. A run with the
# default sizes writes them to bench/results/; a run with any size below
# overridden writes them to build/bench/scratch/results/ instead, so a quick
# run never replaces the published figures.
#
# Sizes and repetitions (defaults give the published figures):
#   BENCH_FILE_MB        file digested per algorithm           1024
#   BENCH_STDIN_MB       bytes piped to standard input         2048
#   BENCH_MANY_FILES     1 KiB files in one directory          100000
#   BENCH_NAMES          empty names for pattern expansion     200000
#   BENCH_PATHO_NAMES    255-byte names for the hard pattern   20000
#   BENCH_RUNS           hyperfine runs per large measurement  5
#   BENCH_STARTUP_RUNS   hyperfine runs per start-up figure    300
#   BENCH_TIMEOUT        seconds before a contender is given up 120
#   BENCH_ONLY           measure only these sections, e.g. "stdin many"
#                        (ceiling startup throughput reads stdin many expansion)
set -euo pipefail
set -f  # no file-name expansion in this script: patterns are data here

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

FILE_MB=${BENCH_FILE_MB:-1024}
STDIN_MB=${BENCH_STDIN_MB:-2048}
MANY_FILES=${BENCH_MANY_FILES:-100000}
NAMES=${BENCH_NAMES:-200000}
PATHO_NAMES=${BENCH_PATHO_NAMES:-20000}
RUNS=${BENCH_RUNS:-5}
STARTUP_RUNS=${BENCH_STARTUP_RUNS:-300}
TIMEOUT=${BENCH_TIMEOUT:-120}
ONLY=${BENCH_ONLY:-}

BUILD=build/bench
SCRATCH=$BUILD/scratch
# Data names carry their sizes, so that a quick run keeps the full data.
FILE=file-${FILE_MB}M.bin
STREAM=stream-${STDIN_MB}M.bin
MANY=many-$MANY_FILES
EMPTY=names-$NAMES
PATHO=patho-$PATHO_NAMES
MEASURE=$ROOT/$SCRATCH/measure
if [[ $FILE_MB == 1024 && $STDIN_MB == 2048 && $MANY_FILES == 100000 &&
      $NAMES == 200000 && $PATHO_NAMES == 20000 && -z $ONLY ]]; then
  RESULTS=bench/results
else
  RESULTS=$SCRATCH/results
fi

# The nine commands, and the same digests as the peers name them.
COMMANDS=(md5sum sha1sum sha256sum sha384sum sha512sum
          sha3sum224 sha3sum256 sha3sum384 sha3sum512)
declare -A OPENSSL=([md5sum]=md5 [sha1sum]=sha1 [sha256sum]=sha256
  [sha384sum]=sha384 [sha512sum]=sha512 [sha3sum224]=sha3-224
  [sha3sum256]=sha3-256 [sha3sum384]=sha3-384 [sha3sum512]=sha3-512)
declare -A RHASH=([md5sum]=--md5 [sha1sum]=--sha1 [sha256sum]=--sha256
  [sha384sum]=--sha384 [sha512sum]=--sha512 [sha3sum224]=--sha3-224
  [sha3sum256]=--sha3-256 [sha3sum384]=--sha3-384 [sha3sum512]=--sha3-512)

say() { printf '== %s\n' "$*" >&2; }

# ---------------------------------------------------------------- set-up

install_peers() {
  local missing=()
  command -v hyperfine >/dev/null || missing+=(hyperfine)
  command -v openssl >/dev/null || missing+=(openssl)
  command -v busybox >/dev/null || missing+=(busybox)
  command -v rhash >/dev/null || missing+=(rhash)
  command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
  command -v strace >/dev/null || missing+=(strace)
  command -v python3 >/dev/null || missing+=(python3)
  [[ -x /usr/bin/time ]] || missing+=(time)
  [[ -x /usr/bin/md5sum ]] || missing+=(coreutils)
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

# Writes COUNT MiB of pseudo-random bytes to PATH unless it already has them.
make_file() {
  local path=$1 mib=$2
  if [[ -f $path && $(stat -c %s "$path") == $((mib << 20)) ]]; then return; fi
  say "writing $path ($mib MiB)"
  head -c "$((mib << 20))" /dev/urandom >"$path.part"
  mv "$path.part" "$path"
}

# Fills directory DIR with COUNT files made by python's NAME(i) and SIZE
# bytes each, unless the directory already holds exactly that many.
make_tree() {
  local dir=$1 count=$2 size=$3 name=$4
  if [[ -d $dir && $(find "$dir" -mindepth 1 -maxdepth 1 | wc -l) == "$count" ]]; then return; fi
  say "filling $dir with $count files"
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 - "$dir" "$count" "$size" "$name" <<'EOF'
import os, sys
directory, count, size, pattern = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
body = (b"multisum benchmark data\n" * (size // 24 + 1))[:size]
for i in range(count):
    with open(os.path.join(directory, eval(pattern)), "wb") as f:
        f.write(body)
EOF
}

make_data() {
  mkdir -p "$SCRATCH"
  make_file "$SCRATCH/$FILE" "$FILE_MB"
  make_file "$SCRATCH/$STREAM" "$STDIN_MB"
  # No white space at either end, so that piped in it digests like the file.
  printf x | dd of="$SCRATCH/$STREAM" conv=notrunc bs=1 seek=0 status=none
  printf x | dd of="$SCRATCH/$STREAM" conv=notrunc bs=1 \
    seek=$(((STDIN_MB << 20) - 1)) status=none
  printf 'tiny\n' >"$SCRATCH/tiny.txt"
  make_tree "$SCRATCH/$MANY" "$MANY_FILES" 1024 '"%06d" % i'
  make_tree "$SCRATCH/$EMPTY" "$NAMES" 0 '"%06d" % i'
  # Mostly 'a', never ending in 'b': the worst case for naive star matching.
  make_tree "$SCRATCH/$PATHO" "$PATHO_NAMES" 0 '"%05d" % i + "a" * 250'
  say "loading the data into the page cache"
  cat "$SCRATCH/$FILE" "$SCRATCH/$STREAM" >/dev/null
}

# ------------------------------------------------------------- measuring
#
# Everything runs from inside the scratch directory with short relative
# names, so that shell-expanded name lists stay far below ARG_MAX.

BIN=../bin

# hyperfine, with the shell choice of NO_SHELL; OUT names the JSON files, then pairs NAME
# COMMAND. The runs are split into rounds, each running every contender in
# turn, so that a burst of outside load is shared among the contenders
# instead of landing on one; each round starts with the next contender, so
# that none always runs first. report.py merges the rounds.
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

# The first word of the first line that looks like a digest, from COMMAND's
# output; empty when it prints none or does not finish in time.
digest_of() {
  timeout "$TIMEOUT" "$@" 2>/dev/null | grep -oE '[0-9a-f]{32,128}' | head -n1 || true
}

# Keeps the contenders whose digest of FILE equals the reference one and
# records the others in the note file, so a wrong or missing answer is never
# shown as a speed. Pairs NAME COMMAND come in, the kept ones go to KEPT.
KEPT=()
keep_correct() {
  local note=$1 reference=$2
  shift 2
  KEPT=()
  while (($#)); do
    local name=$1 command=$2 got
    shift 2
    # shellcheck disable=SC2086  # COMMAND is a plain word list by design
    got=$(digest_of $command)
    if [[ $got == "$reference" ]]; then
      KEPT+=("$name" "$command")
    elif [[ -z $got ]]; then
      printf '%s\tno output\n' "$name" >>"$note"
    else
      printf '%s\twrong digest\n' "$name" >>"$note"
    fi
  done
}

measure_ceiling() {
  say "library ceiling (Google Benchmark)"
  "$BIN/digest_ceiling" --benchmark_repetitions=3 --benchmark_min_time=0.3 \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$MEASURE/ceiling.json" --benchmark_out_format=json >&2
}

# Contenders for COMMAND on FILE, as pairs NAME COMMAND-LINE.
contenders() {
  local command=$1 file=$2
  printf '%s\n' multisum "$BIN/$command $file"
  printf '%s\n' openssl "openssl dgst -${OPENSSL[$command]} $file"
  case $command in
    sha3sum*) ;;
    *) printf '%s\n' coreutils "/usr/bin/$command $file" ;;
  esac
  case $command in
    sha3sum*) printf '%s\n' busybox "busybox sha3sum -a ${command#sha3sum} $file" ;;
    *) if busybox "$command" --help >/dev/null 2>&1; then
         printf '%s\n' busybox "busybox $command $file"
       fi ;;
  esac
  printf '%s\n' rhash "rhash ${RHASH[$command]} $file"
}

measure_throughput() {
  local command reference pairs
  for command in "${COMMANDS[@]}"; do
    say "throughput: $command"
    reference=$(digest_of openssl dgst "-${OPENSSL[$command]}" "$FILE")
    mapfile -t pairs < <(contenders "$command" "$FILE")
    keep_correct "$MEASURE/throughput-$command.notes" "$reference" "${pairs[@]}"
    measure "throughput-$command" "$RUNS" 0 "${KEPT[@]}"
  done
}

measure_startup() {
  say "start-up"
  measure startup-stdin "$STARTUP_RUNS" 20 \
    multisum "$BIN/sha256sum" \
    coreutils /usr/bin/sha256sum \
    busybox "busybox sha256sum"
  local reference pairs
  reference=$(digest_of openssl dgst -md5 tiny.txt)
  pairs=(multisum "$BIN/md5sum tiny.txt" coreutils "/usr/bin/md5sum tiny.txt"
         busybox "busybox md5sum tiny.txt")
  keep_correct "$MEASURE/startup-tiny.notes" "$reference" "${pairs[@]}"
  measure startup-tiny "$STARTUP_RUNS" 20 "${KEPT[@]}"
}

# Peak resident memory in KiB of the shell line LINE, RUNS times, one figure
# a line.
peak_memory() {
  local out=$1 line=$2 i
  : >"$MEASURE/$out.rss"
  for ((i = 0; i < RUNS; i++)); do
    bash -c "$line" >/dev/null
    cat "$MEASURE/rss.tmp" >>"$MEASURE/$out.rss"
    rm -f "$MEASURE/rss.tmp"
  done
}

measure_stdin() {
  say "standard input: $STDIN_MB MiB through a pipe"
  local -A lines=(
    [multisum]="$BIN/sha256sum"
    [openssl]="openssl dgst -sha256"
    [coreutils]="/usr/bin/sha256sum"
    [busybox]="busybox sha256sum"
  )
  # $STREAM neither begins nor ends with white space, so the trimmed
  # digest of standard input equals the digest of the file.
  local reference name pairs_pipe=()
  reference=$(digest_of openssl dgst -sha256 "$STREAM")
  : >"$MEASURE/stdin-pipe.notes"
  for name in multisum openssl coreutils busybox; do
    if [[ $(digest_of bash -c "cat $STREAM | ${lines[$name]}") == "$reference" ]]; then
      pairs_pipe+=("$name" "cat $STREAM | ${lines[$name]}")
    else
      printf '%s\twrong or no output\n' "$name" >>"$MEASURE/stdin-pipe.notes"
    fi
  done
  (NO_SHELL=() && measure stdin-pipe "$RUNS" 1 "${pairs_pipe[@]}")  # the pipe needs a shell
  local pairs=()
  for name in multisum openssl coreutils busybox; do
    pairs+=("$name" "${lines[$name]} $STREAM")
  done
  keep_correct "$MEASURE/stdin-file.notes" "$reference" "${pairs[@]}"
  measure stdin-file "$RUNS" 0 "${KEPT[@]}"
  local time
  time="/usr/bin/time -f %M -o $(printf %q "$MEASURE/rss.tmp")"
  for name in multisum openssl coreutils busybox; do
    peak_memory "rss-stdin-$name" "cat $STREAM | $time ${lines[$name]}"
  done
}

measure_many_files() {
  say "many files: $MANY_FILES of 1 KiB"
  # The same bash start-up and directory change for every contender; only
  # multisum gets the pattern quoted and expands it itself.
  local -A lines=(
    [multisum]="cd $MANY && ../$BIN/multisum md5sum '*'"
    [coreutils]="cd $MANY && /usr/bin/md5sum *"
    [busybox]="cd $MANY && busybox md5sum *"
  )
  local name expected pairs=()
  expected=$(bash -c "${lines[coreutils]}" | sort)
  : >"$MEASURE/many.notes"
  for name in multisum coreutils busybox; do
    if [[ $(timeout "$TIMEOUT" bash -c "${lines[$name]}" 2>/dev/null | sort) == "$expected" ]]; then
      pairs+=("$name" "bash -c \"${lines[$name]}\"")
    else
      printf '%s\twrong or no output\n' "$name" >>"$MEASURE/many.notes"
    fi
  done
  measure many "$RUNS" 1 "${pairs[@]}"
  local time
  time="/usr/bin/time -f %M -o $(printf %q "$MEASURE/rss.tmp")"
  peak_memory rss-many-multisum "cd $MANY && $time ../$BIN/multisum md5sum '*'"
  peak_memory rss-many-coreutils "cd $MANY && $time /usr/bin/md5sum *"
}

# Time of one pattern over a directory, multisum against the shell's own
# expansion of the same pattern; a contender that does not finish within
# the time-out is recorded as such instead of measured.
measure_pattern() {
  local out=$1 dir=$2 pattern=$3
  local multisum=("$BIN/multisum" md5sum "$dir/$pattern")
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

# Read calls on the digested file, counted by strace, for sha256.
measure_reads() {
  say "read calls on the $FILE_MB MiB file"
  local name line
  while read -r name && read -r line; do
    # shellcheck disable=SC2086
    strace -f -c -e trace=read -o "$MEASURE/reads-$name.txt" $line >/dev/null 2>&1 || true
  done < <(contenders sha256sum "$FILE")
  # The kernel's share of reading the file alone, without any digest, in
  # the file digest's 8 KiB and in 1 MiB (the report takes system time).
  # shellcheck disable=SC2016  # perl, not the shell, expands these
  local loop='open(F, "<", $ARGV[0]) or die; while (sysread(F, $b, $ARGV[1])) {}'
  measure reads-alone "$RUNS" 1 \
    "8 KiB" "perl -e '$loop' $FILE 8192" \
    "1 MiB" "perl -e '$loop' $FILE 1048576"
}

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

write_meta() {
  local cpu
  cpu=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
  python3 - "$MEASURE/meta.json" <<EOF
import json, sys
json.dump({
  "date": "$(date -u +%Y-%m-%d)",
  "cpu": """$cpu""",
  "cores": $(nproc),
  "kernel": "$(uname -r)",
  "file_mib": $FILE_MB, "stdin_mib": $STDIN_MB,
  "many_files": $MANY_FILES, "names": $NAMES, "patho_names": $PATHO_NAMES,
  "runs": $RUNS, "startup_runs": $STARTUP_RUNS,
  "other_load": $(other_load),
  "versions": {
    "openssl": """$(openssl version)""",
    "coreutils": """$(/usr/bin/md5sum --version | head -n1)""",
    "busybox": """$(busybox 2>&1 | head -n1 | cut -d' ' -f1-2)""",
    "rhash": """$(rhash --version)""",
    "bash": """$(bash --version | head -n1)""",
  },
}, open(sys.argv[1], "w"), indent=1)
EOF
}

main() {
  install_peers
  build_release
  make_data
  rm -rf "$MEASURE"
  mkdir -p "$MEASURE" "$RESULTS"
  times >"$SCRATCH/times.start"
  MACHINE_START=$(machine_ticks) WALL_START=$(date +%s%N)
  cd "$SCRATCH"
  local section
  for section in ceiling startup throughput reads stdin many_files expansion; do
    if [[ -z $ONLY || " $ONLY " == *" ${section%_files} "* ]]; then
      "measure_$section"
    fi
  done
  cd "$ROOT"
  times >"$SCRATCH/times.end"
  MACHINE_END=$(machine_ticks) WALL_END=$(date +%s%N)
  write_meta
  python3 bench/report.py "$MEASURE" "$RESULTS"
  [[ -f $MEASURE/throughput-md5sum.r1.json ]] && gnuplot -e "data='$MEASURE/throughput.dat'; output='$RESULTS/throughput.svg'" \
    -e "subtitle='$(head -n1 "$MEASURE/title.txt")'" bench/throughput.gp
  cat "$RESULTS/latest.md"
}

main "$@"
