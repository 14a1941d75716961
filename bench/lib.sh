# Shared by the benchmark scripts: timing of whole processes and corpora.
# Source it: . "$(dirname "$0")/../lib.sh"

BENCH_RUNS=${BENCH_RUNS:-5}
BENCH_DIR=${TARVIK_BENCH_DIR:-/tmp/tarvik-bench}

# A home of their own: the user's settings file must not change what is
# measured, and what an apply replaces must not land in the user's trash.
export HOME="$BENCH_DIR/home" XDG_CONFIG_HOME="$BENCH_DIR/home/.config" XDG_DATA_HOME="$BENCH_DIR/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

# Median wall-clock seconds of BENCH_RUNS runs of the command, after one
# warm-up run; the command's output is discarded.
bench_median() {
  local times=() start end i
  "$@" >/dev/null 2>&1
  for ((i = 0; i < BENCH_RUNS; i++)); do
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    end=$EPOCHREALTIME
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Wall-clock and processor seconds (user + system, its children included)
# of one run of a command for bash -c, its output discarded.
bench_run() {
  local TIMEFORMAT='%R %U %S'
  { time bash -c "$1" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%s %.3f\n", $1, $2 + $3 }'
}

# The median of the numbers on standard input, one a line.
bench_middle() {
  sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Times two commands in turn (A B A B ...) and prints both medians, A/B of
# the wall-clock and of the processor time, the machine's load meanwhile and,
# when given, whether the wall-clock A/B is within TARGET.
#   bench_pair LABEL "COMMAND A" "COMMAND B" [TARGET]   (each a string for bash -c)
# BENCH_PREPARE, when set, runs untimed before every run (e.g. to empty a destination).
bench_pair() {
  local label=$1 a=$2 b=$3 target=${4:-} runs_a=() runs_b=() i
  bash -c "${BENCH_PREPARE:-:}"
  bash -c "$a" >/dev/null 2>&1
  bash -c "${BENCH_PREPARE:-:}"
  bash -c "$b" >/dev/null 2>&1
  local load_before
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  for ((i = 0; i < BENCH_RUNS; i++)); do
    bash -c "${BENCH_PREPARE:-:}"
    runs_a+=("$(bench_run "$a")")
    bash -c "${BENCH_PREPARE:-:}"
    runs_b+=("$(bench_run "$b")")
  done
  local wa wb ca cb
  wa=$(printf '%s\n' "${runs_a[@]}" | cut -d' ' -f1 | bench_middle)
  wb=$(printf '%s\n' "${runs_b[@]}" | cut -d' ' -f1 | bench_middle)
  ca=$(printf '%s\n' "${runs_a[@]}" | cut -d' ' -f2 | bench_middle)
  cb=$(printf '%s\n' "${runs_b[@]}" | cut -d' ' -f2 | bench_middle)
  awk -v l="$label" -v a="$wa" -v b="$wb" -v ca="$ca" -v cb="$cb" -v t="$target" \
    -v load="$load_before-$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
    printf "%-44s %8.3f s vs %8.3f s   ratio %.2f (processor time %.2f)", l, a, b, a / b, (cb > 0 ? ca / cb : 0)
    if (t != "") printf "   target <= %s: %s", t, (a / b <= t ? "met" : "MISSED")
    printf "   (load %s)\n", load
  }'
}

# Makes a corpus with the generator once; later runs reuse it.
#   bench_corpus BUILD DIR generator-arguments...
bench_corpus() {
  local build=$1 dir=$2
  shift 2
  local stamp="$dir.args"
  if [[ -d "$dir" && -f "$stamp" && "$(cat "$stamp")" == "$*" ]]; then
    return
  fi
  rm -rf "$dir" "$stamp"
  "$build/bench/corpus/tarvik-make-corpus" "$dir" "$@" >/dev/null
  echo "$*" > "$stamp"
}
