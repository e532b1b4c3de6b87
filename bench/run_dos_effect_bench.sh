#!/usr/bin/env bash
# Speed of the DOS effect (examples/effects/dos/play.asm) in DOSBox's normal
# core at fixed cycles, where a cycle is about one instruction: PLAY B plays
# FRAMES frames without waiting for the retrace, and the BIOS ticks before
# and after (18.2 a second of emulated time) give the time they took. Each
# point moves slowly from a spot in the middle of the screen, so every point
# is drawn on every frame.
#
# Reports the cycles a frame costs with no point and with 3999, the cycles a
# point, the cycles at which 3999 points just hold 70 frames a second, and
# the largest point count that holds 70 frames a second at 8,000 and 6,000
# cycles, checked by a run with that many points. DOSBox runs in emulated
# real time, so each run takes FRAMES / 70 seconds or more.
# The cycles a frame and a point go into examples/effects/target_costs.json,
# from which the studio tells what a run costs.
#
#   bench/run_dos_effect_bench.sh [build-dir] [play.asm]
#   FRAMES=700 CYCLES=8000 bench/run_dos_effect_bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
source_asm=$(realpath "${2:-$root/examples/effects/dos/play.asm}")
frames=${FRAMES:-700}
cycles=${CYCLES:-8000}
for tool in nasm dosbox python3 timeout; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps --tests)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/drive" "$work/home"

# A table file of $1 points that stay on the screen for thousands of frames.
write_tables() {
  python3 "$root/bench/effect_bench_tables.py" "$1" "$work/bench.msc"
}

# Emulated milliseconds that PLAY B takes for the frames with $1 points at
# $2 cycles.
play_time() {
  write_tables "$1"
  "$build/vortapix-preview" "$work/bench.msc" "$work/tables.inc" >/dev/null
  cp "$source_asm" "$work/play.asm"
  (cd "$work" && nasm -f bin -o drive/PLAY.COM play.asm)
  rm -f "$work/drive/TICKS.BIN"
  cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=vgaonly
memsize=4
[cpu]
core=normal
cycles=fixed $2
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[autoexec]
mount c "$work/drive"
c:
PLAY B $frames
exit
CONF
  HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 600 dosbox -conf "$work/dosbox.conf" >/dev/null 2>&1
  [ -s "$work/drive/TICKS.BIN" ] || { echo "PLAY B wrote no TICKS.BIN" >&2; exit 1; }
  od -An -tu4 -w8 "$work/drive/TICKS.BIN" |
    awk '{ printf "%.1f", ($2 - $1) * 65536 / 1193.182 }'
}

echo "DOS effect: $frames frames in DOSBox, core=normal, cycles=fixed $cycles"
empty=$(play_time 0 "$cycles")
full=$(play_time 3999 "$cycles")
read -r frame_empty frame_full per_point <<<"$(awk -v e="$empty" -v f="$full" -v c="$cycles" -v n="$frames" \
  'BEGIN { a = e * c / n; b = f * c / n; printf "%.0f %.0f %.2f", a, b, (b - a) / 3999 }')"
echo "  a frame with no point:    $frame_empty cycles"
echo "  a frame with 3999 points: $frame_full cycles"
echo "  a point:                  $per_point cycles"
awk -v a="$frame_empty" -v p="$per_point" \
  'BEGIN { printf "  3999 points hold 70 frames a second from %.0f cycles\n", (a + 3999 * p) * 70 / 1000 }'
# A table file holds 3999 points at most; beyond that the figure is the
# model's alone.
for at in 8000 6000; do
  most=$(awk -v a="$frame_empty" -v p="$per_point" -v c="$at" \
    'BEGIN { n = int((c * 1000 / 70 - a) / p); print (n < 0 ? 0 : n) }')
  run=$((most > 3999 ? 3999 : most))
  rate=$(play_time "$run" "$at" | awk -v n="$frames" '{ printf "%.1f", n * 1000 / $1 }')
  echo "  at $at cycles: $most points hold 70 frames a second (a run of $run: $rate frames a second)"
done
