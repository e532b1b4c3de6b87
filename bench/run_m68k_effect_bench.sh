#!/usr/bin/env bash
# Cycles of the 68000 effect (examples/effects/m68k): its frame loop run as
# the Linux harness (linux.s) under qemu-m68k -cpu m68000, one instruction
# at a time, and every instruction executed costed by the 68000's published
# timings (bench/m68k_cycles.py): clock periods at 8 MHz with no wait states,
# as on an ST whose screen memory costs the processor nothing extra. Each
# point moves slowly from a spot in the middle of the screen, so every point
# is drawn on every frame; frames 1 to FRAMES - 1 are counted (frame 0 runs
# behind the start-up).
#
# Reports the cycles a frame costs with no point and with 1,000, 2,000 and
# 3999 points, the cycles a point, and the most points whose frame fits the
# 160,000 cycles of a 50 Hz frame, checked by a run with that many points.
# The cycles a frame and a point go into examples/effects/target_costs.json,
# from which the studio tells what a run costs.
#
#   bench/run_m68k_effect_bench.sh [build-dir] [effect-folder]
#   FRAMES=4 bench/run_m68k_effect_bench.sh
# effect-folder holds frames.s and linux.s (another version of the effect,
# for a comparison); by default examples/effects/m68k.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
effect=$(cd "${2:-$root/examples/effects/m68k}" && pwd)
frames=${FRAMES:-4}
frame_budget=160000 # 8 MHz / 50 Hz
for tool in m68k-linux-gnu-as m68k-linux-gnu-ld m68k-linux-gnu-objdump qemu-m68k python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps --tests)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$effect/frames.s" "$effect/linux.s" "$work/"

# A table file of $1 points that stay on the screen for thousands of frames.
write_tables() {
  python3 "$root/bench/effect_bench_tables.py" "$1" "$work/bench.msc"
}

# The mean cycles of a counted frame with $1 points.
frame_cycles() {
  write_tables "$1"
  "$build/vortapix-preview" "$work/bench.msc" "$work/tables.i" >/dev/null
  (cd "$work" && m68k-linux-gnu-as -m68000 --mri -o linux.o linux.s &&
    m68k-linux-gnu-ld -o play linux.o)
  (cd "$work" && qemu-m68k -cpu m68000 -singlestep -d exec,nochain -D trace.log \
    ./play "$frames" >/dev/null)
  python3 "$root/bench/m68k_cycles.py" "$work/play" "$work/trace.log" |
    awk '{ s = 0; for (i = 2; i <= NF; ++i) s += $i; printf "%.0f", s / $1 }'
  rm -f "$work/trace.log"
}

echo "68000 effect ($effect): frames 1-$((frames - 1)) counted, 8 MHz, no wait states"
# The cost is linear in the points while each drawn group is cleared alone;
# with thousands the loop clears the whole screen instead.
empty=$(frame_cycles 0)
echo "  a frame with no point:    $empty cycles"
per_point=""
for count in 1000 2000 3999; do
  cycles=$(frame_cycles "$count")
  [ -n "$per_point" ] || per_point=$(awk -v e="$empty" -v c="$cycles" -v n="$count" \
    'BEGIN { printf "%.1f", (c - e) / n }')
  awk -v n="$count" -v c="$cycles" -v b="$frame_budget" 'BEGIN {
    printf "  a frame of %4d points:   %d cycles (%.2f frames of 50 Hz, %.1f frames a second)\n",
      n, c, c / b, 8000000 / c }'
done
echo "  a point:                  $per_point cycles (from the frame of 1000)"
most=$(awk -v e="$empty" -v p="$per_point" -v b="$frame_budget" \
  'BEGIN { n = int((b - e) / p); print (n < 0 ? 0 : (n > 3999 ? 3999 : n)) }')
run=$(frame_cycles "$most")
while [ "$run" -gt "$frame_budget" ] && [ "$most" -gt 0 ]; do
  most=$(awk -v m="$most" -v r="$run" -v b="$frame_budget" -v p="$per_point" \
    'BEGIN { n = m - int((r - b) / p + 1); print (n < 0 ? 0 : n) }')
  run=$(frame_cycles "$most")
done
echo "  points that fit a 50 Hz frame: $most (a frame of $most points: $run cycles)"
