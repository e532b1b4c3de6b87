#!/usr/bin/env bash
# Whole-process benchmark of vortapix against the floor of the same job
# (bench/floor.cpp: the same files read, the same maths computed as compiled
# C++, the table file written as the tool writes it). Reports the median
# times and their ratio for
#   - 500, 1000, 2000 and 3999 points with expressions of 60 characters, and
#   - 3999 points with expressions of 20, 60 and 120 characters,
# how the time above the floor grows per point and per character, and the
# peak memory of the largest run, and its instruction counts beside the
# floor's (valgrind). The points are spread over four sets on the
# ring and logo example bitmaps, each with more set pixels than its set asks
# for. Every round runs every command on every file once, in alternating
# order, so that a change in the machine's load falls on all of them alike.
# Both programs link the C++ runtime dynamically, as the Debian package ships
# them, so its start-up (about 1 ms) is in both times alike.
# Point placement alone: build/default/bench/placement_bench.
#
#   bench/run_tool_bench.sh [build-dir]      (default: build/default)
#   RUNS=50 bench/run_tool_bench.sh          (rounds, default 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
runs=${RUNS:-30}
warmup=3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# X and Y expressions of 20, 60 and 120 characters; every value stays well
# inside the 16-bit delta range over the whole screen.
x20='sin(x/20)*3+cos(y/9)'
y20='cos(x/25)*2-sin(y/7)'
x60='sin(x/20)*3+cos(y/15)*2-sqrt(x*x+y*y)/40+atan(y/(x+0.5))*1.5'
y60='cos(x/25)*2-sin(y/30)*3+sqrt(x*x+y*y)/50-floor(x/100)+y/90.0'
x120='sin(x/20)*3+cos(y/15)*2-sqrt(x*x+y*y)/40+atan(y/(x+0.5))*2+abs(x)/200-tanh(y/40)*2+exp(-abs(x)/80)+ln(abs(y)+1)/4-x%7/10'
y120='cos(x/25)*2-sin(y/30)*3+sqrt(x*x+y*y)/50-floor(x/100)+sinh(x/160)-cosh(y/200)+(x^2+y^2)^0.5/600+sgn(y)*0.5-log(abs(x)+1)'

# An instruction file of $1 points in four sets with the X text $2 and the Y text $3.
instructions() {
  local quarter=$(($1 / 4))
  printf '# %d points, X and Y of %d and %d characters\n' "$1" "${#2}" "${#3}"
  printf '%d ring.bmp <%s;%s>\n' "$quarter" "$2" "$3"
  printf '%d logo.bmp <%s;%s>\n' "$quarter" "$2" "$3"
  printf '%d logo.bmp <%s;%s>\n' "$quarter" "$2" "$3"
  printf '%d ring.bmp <%s;%s>\n' $(($1 - 3 * quarter)) "$2" "$3"
}

# Runs every command on every file once per round and keeps each run's time
# in milliseconds in times/<file>.<command>.
measure_all() {
  mkdir -p times
  local round file
  for ((round = 0; round < warmup + runs; round++)); do
    for file in "$@"; do
      local order=(floor vortapix)
      ((round % 2)) && order=(vortapix floor)
      local command
      for command in "${order[@]}"; do
        local program=$build/vortapix
        [ "$command" = floor ] && program=$build/bench/vortapix-floor
        local start=$EPOCHREALTIME
        "$program" "$file" "$command.msc" >/dev/null
        local end=$EPOCHREALTIME
        ((round < warmup)) || echo "$start $end" >>"times/$file.$command"
      done
    done
  done
}

# The median time in milliseconds of a command on a file.
median() {
  awk '{ print ($2 - $1) * 1000 }' "times/$1.$2" | sort -g |
    awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

cp "$root"/examples/*.bmp "$work"/
cd "$work"
files=()
for points in 500 1000 2000 3999; do
  instructions "$points" "$x60" "$y60" >"p$points.txt"
  files+=("p$points.txt")
done
for chars in 20 120; do
  xv=x$chars yv=y$chars
  instructions 3999 "${!xv}" "${!yv}" >"c$chars.txt"
  files+=("c$chars.txt")
done
for file in "${files[@]}"; do "$build/vortapix" "$file" check.msc >/dev/null; done
measure_all "${files[@]}"

echo "| points | characters | floor ms | vortapix ms | ratio |"
echo "|---:|---:|---:|---:|---:|"
row() {
  printf '| %d | %d | %.2f | %.2f | %.2f |\n' "$1" "$2" "$3" "$4" "$(echo "$4 / $3" | bc -l)"
}
declare -A above
for points in 500 1000 2000 3999; do
  floor=$(median "p$points.txt" floor) tool=$(median "p$points.txt" vortapix)
  row "$points" 60 "$floor" "$tool"
  above[p$points]=$(echo "$tool - $floor" | bc -l)
done
for chars in 20 120; do
  floor=$(median "c$chars.txt" floor) tool=$(median "c$chars.txt" vortapix)
  row 3999 "$chars" "$floor" "$tool"
  above[c$chars]=$(echo "$tool - $floor" | bc -l)
done

# Both texts are evaluated once per point, so a character more in each costs
# two character-evaluations per point.
printf '\nAbove the floor: %.3f us per point (500 to 3999 points), ' \
  "$(echo "(${above[p3999]} - ${above[p500]}) * 1000 / 3499" | bc -l)"
printf '%.2f ns per character and evaluation (20 to 120 characters)\n' \
  "$(echo "(${above[c120]} - ${above[c20]}) * 1000000 / (3999 * 2 * 100)" | bc -l)"
/usr/bin/time -f '%M' -o peak.txt "$build/vortapix" p3999.txt peak.msc >/dev/null
printf 'Peak memory of the 3999-point run: %.1f MB\n' "$(echo "$(cat peak.txt) / 1024" | bc -l)"

# Instruction counts, which the machine's load does not move: the 3999-point
# run and its floor under callgrind (valgrind), start-up included.
if command -v valgrind >/dev/null; then
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      sed -n 's/.*Collected : //p'
  }
  tool_ir=$(instructions "$build/vortapix" p3999.txt ir.msc)
  floor_ir=$(instructions "$build/bench/vortapix-floor" p3999.txt ir-floor.msc)
  printf 'Instructions of the 3999-point run: %s, floor %s, ratio %.2f\n' \
    "$tool_ir" "$floor_ir" "$(echo "$tool_ir / $floor_ir" | bc -l)"
fi
