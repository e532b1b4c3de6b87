#!/usr/bin/env bash
# Whole-process benchmark of vortapix-preview's GIF animations on the bundled
# explode example (tables made with a fixed SOURCE_DATE_EPOCH, so always the
# same), reporting for
#   - the default render (100 frames at scale 2): time, size, the size that
#     gifsicle -O2 makes of the same frames, and peak memory, and
#   - 10,000 frames at scale 8, where every point has left the screen long
#     before the end: time, size and peak memory.
# Times are hyperfine's medians, peak memory the median maximum resident set
# of up to five runs. BASELINE names another vortapix-preview (an older build, say)
# to measure beside this one.
#
#   bench/run_preview_bench.sh [build-dir]          (default: build/default)
#   BASELINE=old/vortapix-preview bench/run_preview_bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
for tool in hyperfine gifsicle; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps --tests)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$root/examples" && SOURCE_DATE_EPOCH=1700000000 "$build/vortapix" explode.txt "$work/explode.msc") >/dev/null

# Median time in seconds of $1 runs of the rest, run quietly.
median_time() {
  local warmup=1
  [ "$1" -gt 1 ] || warmup=0
  hyperfine --warmup "$warmup" --runs "$1" -N --style none --export-csv "$work/t.csv" \
    "${*:2}" >/dev/null 2>"$work/t.log" || { cat "$work/t.log" >&2; exit 1; }
  awk -F, 'NR == 2 { printf "%.3f", $4 }' "$work/t.csv"
}

# Median peak resident set in KB of $1 runs of the rest.
median_peak() {
  local runs=$1
  shift
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%M' -o "$work/peak.txt" "$@" >/dev/null
    cat "$work/peak.txt"
  done | sort -n | sed -n "$(((runs + 1) / 2))p"
}

size() { stat -c %s "$1"; }

# One table row per program: name, render options, runs for the timing.
measure() {
  local name=$1 preview=$2 runs=$3
  shift 3
  local gif="$work/$name.gif"
  local seconds peak
  seconds=$(median_time "$runs" "$preview" "$@" "$work/explode.msc" "$gif")
  peak=$(median_peak "$((runs < 5 ? runs : 5))" "$preview" "$@" "$work/explode.msc" "$gif")
  printf '| %s | %s | %s | %d | %s |' "$name" "$*" "$seconds" "$(size "$gif")" "$peak"
  if [ "$*" = "" ]; then
    gifsicle -O2 "$gif" -o "$work/$name.O2.gif"
    printf ' %d (ours %+.1f %%) |\n' "$(size "$work/$name.O2.gif")" \
      "$(echo "($(size "$gif")) * 100 / $(size "$work/$name.O2.gif") - 100" | bc -l)"
  else
    printf ' |\n'
  fi
}

echo "| build | options | seconds | bytes | peak KB | gifsicle -O2 bytes |"
echo "|---|---|---:|---:|---:|---:|"
programs=("this:$build/vortapix-preview")
[ -n "${BASELINE:-}" ] && programs+=("baseline:$BASELINE")
for entry in "${programs[@]}"; do
  name=${entry%%:*} preview=${entry#*:}
  measure "$name" "$preview" 10
done
for entry in "${programs[@]}"; do
  name=${entry%%:*} preview=${entry#*:}
  # The baseline takes minutes for this one: a single run.
  runs=3
  [ "$name" = baseline ] && runs=1
  measure "$name-long" "$preview" "$runs" -n 10000 -s 8
done
