#!/usr/bin/env bash
# Whole-process benchmark of the largest run the tool allows: 3999 points over
# four sets with expressions of about 60 characters, side by side with the
# floor of the same job (bench/floor.cpp). Needs hyperfine.
#
#   bench/run_tool_bench.sh [build-dir]      (default: build/default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$root"/examples/*.bmp "$work"/
cat > "$work/largest.txt" <<'SETS'
# 3999 points, four sets, X and Y of about 60 characters each
1000 ring.bmp <sin(x/20)*3+cos(y/15)*2-sqrt(x*x+y*y)/40+atan(y/(x+0.5));cos(x/25)*2-sin(y/30)*3+sqrt(x*x+y*y)/50-floor(x/100)>
1000 logo.bmp <a=atan(y/(x+0.001))*2+sin(x/16)-cos(y/12)*1.5+abs(x)/200;b=a/2+sqrt(abs(x*y))/90-tanh(y/40)*2+exp(-abs(x)/80)>
1000 spray.bmp <rnd(2)+x/(abs(y)+40)-sgn(x)*0.5+ln(abs(x)+1)/4-log(abs(y)+1);1.5+rnd(1)+y/(abs(x)+50)+sinh(x/160)-cosh(y/200)>
999 ring.bmp <(x^2+y^2)^0.5/60*cos(atan(y/(x+0.01)))+Pi/10-e/10+x%7/10;(x^2+y^2)^0.5/60*sin(atan(y/(x+0.01)))-y%5/10+ans/9>
SETS

cd "$work"
"$build/vortapix" largest.txt check.msc >/dev/null
hyperfine --warmup 5 --min-runs 30 -N \
  --command-name floor "$build/bench/vortapix-floor largest.txt floor.msc" \
  --command-name vortapix "$build/vortapix largest.txt tool.msc" \
  --export-markdown "$work/result.md"
cat "$work/result.md"
