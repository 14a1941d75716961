# Shared by the benchmark scripts: timing of whole processes and corpora.
# Source it: . "$(dirname "$0")/../lib.sh"

BENCH_RUNS=${BENCH_RUNS:-5}
BENCH_DIR=${TARVIK_BENCH_DIR:-/tmp/tarvik-bench}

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

# Times two commands in turn (A B A B ...) and prints both medians, A/B, the
# machine's load meanwhile and, when given, whether A/B is within TARGET.
#   bench_pair LABEL "COMMAND A" "COMMAND B" [TARGET]   (each a string for bash -c)
bench_pair() {
  local label=$1 a=$2 b=$3 target=${4:-} ta=() tb=() i start
  bash -c "$a" >/dev/null 2>&1
  bash -c "$b" >/dev/null 2>&1
  for ((i = 0; i < BENCH_RUNS; i++)); do
    start=$EPOCHREALTIME; bash -c "$a" >/dev/null 2>&1; ta+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')")
    start=$EPOCHREALTIME; bash -c "$b" >/dev/null 2>&1; tb+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')")
  done
  local ma mb
  ma=$(printf '%s\n' "${ta[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  mb=$(printf '%s\n' "${tb[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  awk -v l="$label" -v a="$ma" -v b="$mb" -v t="$target" -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
    printf "%-44s %8.3f s vs %8.3f s   ratio %.2f", l, a, b, a / b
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
