#!/usr/bin/env bash
# Instructions per evaluation of the evaluator bench's texts, counted with
# callgrind: per call for a text seen before, on first sight, directly and
# compiled on first sight, and per point for EvaluateBulk over 4096 points.
# Each figure is the difference of two runs of bench/evaluator_counts.cpp
# divided by the difference in calls, so start-up costs drop out.
#
#   bench/run_evaluator_counts.sh [build-dir]      (default: build/default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
program=$build/bench/evaluator_counts
command -v valgrind >/dev/null || { echo "needs valgrind" >&2; exit 1; }
texts=(
  'x/10'
  'sin(x/20)*3+cos(y/15)'
  'sqrt(x*x+y*y)/40-Pi'
  'a=atan(y/x)*2'
  'sin(x/20)*3+cos(y/15)*2-sqrt(x*x+y*y)/40+atan(y/(x+0.5))+abs(x-y)/90*cos(atan(y/(x+0.015)))-tanh(y/40)*2+exp(-abs(x)/80)'
)

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" "$1" "$2" "$3" 2>&1 >/dev/null |
    awk '/Collected/ { print $4 }'
}

# Instructions per call (per point for bulk) of one way on one text.
per_call() {
  local few=2000 many=4000 per=1
  if [ "$1" = bulk ]; then few=2 many=4 per=4096; fi
  local a b
  a=$(instructions "$1" "$few" "$2")
  b=$(instructions "$1" "$many" "$2")
  echo "scale=1; ($b - $a) / (($many - $few) * $per)" | bc
}

echo "| text | seen | first sight | direct | compiled on first sight | bulk per point |"
echo "|---|---:|---:|---:|---:|---:|"
for text in "${texts[@]}"; do
  printf '| `%s` | %s | %s | %s | %s | %s |\n' "$text" "$(per_call seen "$text")" \
    "$(per_call first "$text")" "$(per_call direct "$text")" "$(per_call compiled "$text")" \
    "$(per_call bulk "$text")"
done
