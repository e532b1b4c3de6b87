#!/usr/bin/env bash
# Whole-process benchmark of vortapix against the floor of the same job
# (bench/floor.cpp: the same files read and written, nothing computed), timed
# with hyperfine. Reports the ratio of the two for
#   - 500, 1000, 2000 and 3999 points with expressions of 60 characters, and
#   - 3999 points with expressions of 20, 60 and 120 characters,
# how the time above the floor grows per point and per character, and the
# peak memory of the largest run. The points are spread over four sets on the
# ring and logo example bitmaps, each with more set pixels than its set asks
# for. Point placement alone: build/default/bench/placement_bench.
#
#   bench/run_tool_bench.sh [build-dir]      (default: build/default)
#   RUNS=50 bench/run_tool_bench.sh          (runs per command, default 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
runs=${RUNS:-30}
command -v hyperfine >/dev/null || { echo "needs hyperfine" >&2; exit 1; }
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

# Median times in milliseconds of the floor and of vortapix on the file $1.
measure() {
  "$build/vortapix" "$1" check.msc >/dev/null
  hyperfine --warmup 3 --min-runs "$runs" -N --style none --export-csv "$1.csv" \
    --command-name floor "$build/bench/vortapix-floor $1 floor.msc" \
    --command-name vortapix "$build/vortapix $1 tool.msc" >/dev/null 2>"$1.log" ||
    { cat "$1.log" >&2; exit 1; }
  awk -F, 'NR > 1 { printf "%s ", $4 * 1000 }' "$1.csv"
}

cp "$root"/examples/*.bmp "$work"/
cd "$work"
echo "| points | characters | floor ms | vortapix ms | ratio |"
echo "|---:|---:|---:|---:|---:|"
row() {
  printf '| %d | %d | %.2f | %.2f | %.2f |\n' "$1" "$2" "$3" "$4" "$(echo "$4 / $3" | bc -l)"
}
declare -A above
for points in 500 1000 2000 3999; do
  instructions "$points" "$x60" "$y60" >"p$points.txt"
  read -r floor tool <<<"$(measure "p$points.txt")"
  row "$points" 60 "$floor" "$tool"
  above[p$points]=$(echo "$tool - $floor" | bc -l)
done
for chars in 20 120; do
  xv=x$chars yv=y$chars
  instructions 3999 "${!xv}" "${!yv}" >"c$chars.txt"
  read -r floor tool <<<"$(measure "c$chars.txt")"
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
