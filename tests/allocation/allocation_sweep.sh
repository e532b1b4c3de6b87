#!/usr/bin/env bash
# Runs a program of VORTAPIX once for each allocation that may fail in it,
# with failing_allocations.so preloaded, and checks how each run ends: status
# 0 with the output and the summary of a clean run, or status 1 with a
# message, every file of the folder as it was before and nothing added. A
# signal, a hang (60 s), any other status or a changed folder is a failure.
# The live preview (case watch) never ends by itself: it must end with status
# 1 and a message, or still be serving after 2 s, with nothing written.
#
#   allocation_sweep.sh --build DIR --source DIR --library SO [--preload LIST]
#                       [--case NAME]... [--sample K] [--jobs J] [--quiet]
#
# Each case is run clean first, which counts its allocations (C; for watch
# the first 1000, its start and first run); then for N = 1..C each N fails
# once, and from N on. --sample K keeps the sweep to the first 16 N, K more
# spread evenly over the rest, and the last. --preload puts libraries after
# ours in LD_PRELOAD (the sanitizer runtime). The last line gives the
# figures: "N passed, N failed".
set -uo pipefail

CASES=(tool gif png csv html h inc i sets-gif watch)
WATCH_ALLOCATIONS=1000

usage() { sed -n '2,19p' "$0" >&2; exit 2; }

# The command line of a case, run in its folder, and the output it writes.
case_command() {
  case $1 in
    tool) echo "$build/vortapix explode.txt out.msc" ;;
    sets-gif) echo "$build/vortapix-preview --sets explode.txt in.msc out.gif" ;;
    watch) echo "$build/vortapix-preview --watch explode.txt" ;;
    *) echo "$build/vortapix-preview in.msc out.$1" ;;
  esac
}

# Every file of the folder with its checksum, hidden ones included.
folder_state() { (cd "$1" && find . -mindepth 1 -printf '%p %y\n' | sort && find . -type f -exec sha256sum {} + | sort -k2); }

# A fresh folder for one run: the inputs, and an old output to keep or replace.
prepare() {
  local dir=$1 name=$2
  mkdir -p "$dir"
  cp "$work/explode.txt" "$work/ring.bmp" "$work/in.msc" "$dir/"
  case $name in tool) echo "old output" >"$dir/out.msc" ;; sets-gif) echo "old output" >"$dir/out.gif" ;;
    watch) ;; *) echo "old output" >"$dir/out.$name" ;; esac
}

# Runs a command in folder $1 with allocation $2 failing ($3: once or from;
# 0: none), standard output and error into $1.out and $1.err. env puts the
# library into the program (and what it starts), not into timeout.
run_in() {
  local dir=$1 at=$2 mode=$3; shift 3
  (cd "$dir" && SOURCE_DATE_EPOCH=1 VORTAPIX_FAIL_AT="$at" VORTAPIX_FAIL_MODE="$mode" \
     ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0:detect_leaks=0" \
     timeout -s KILL "${limit:-60}" env LD_PRELOAD="$library${preload:+:$preload}" "$@" \
     >"$dir.out" 2>"$dir.err" </dev/null) 2>/dev/null
}

# One run of case $1 with allocation $2 failing ($3: once or from); prints
# nothing when it keeps the rule, else one line saying how it broke it.
one_run() {
  local name=$1 at=$2 mode=$3
  local dir; dir=$(mktemp -d "$work/run.XXXXXX")
  prepare "$dir/f" "$name"
  local before; before=$(folder_state "$dir/f")
  local limit=60
  [ "$name" = watch ] && limit=2
  # shellcheck disable=SC2046
  limit=$limit run_in "$dir/f" "$at" "$mode" $(case_command "$name")
  local status=$?
  [ "$name" = watch ] && [ "$status" = 137 ] && status=serving
  local after; after=$(folder_state "$dir/f")
  local problem=""
  case $status in
    0) [ "$after" = "$(cat "$work/$name.state")" ] || problem="status 0 but the folder differs from a clean run's"
       cmp -s "$dir/f.out" "$work/$name.out" || problem="${problem:+$problem; }status 0 but another standard output" ;;
    1) [ "$after" = "$before" ] || problem="status 1 but the folder changed"
       [ -s "$dir/f.err" ] || problem="${problem:+$problem; }status 1 without a message" ;;
    serving) [ "$after" = "$before" ] || problem="the live preview wrote into the folder" ;;
    137) problem="killed after 60 s, or by SIGKILL" ;;
    *) problem="status $status" ;;
  esac
  if [ -n "$problem" ]; then
    echo "FAIL $name $mode $at: $problem: $(head -c 300 "$dir/f.err" | tr '\n' ' ')"
  fi
  rm -rf "$dir"
}

# A run that the sweep below hands out: case, N and mode as arguments.
if [ -n "${SWEEP_ONE:-}" ]; then
  one_run "$@"
  exit 0
fi

build="" source="" library="" preload="" sample=0 jobs=4 quiet=0
chosen=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --source) source=$2; shift 2 ;;
    --library) library=$2; shift 2 ;;
    --preload) preload=$2; shift 2 ;;
    --case) chosen+=("$2"); shift 2 ;;
    --sample) sample=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --quiet) quiet=1; shift ;;
    *) usage ;;
  esac
done

[ -n "$build" ] && [ -n "$source" ] && [ -n "$library" ] || usage
[ ${#chosen[@]} -gt 0 ] || chosen=("${CASES[@]}")
work=$(mktemp -d "${TMPDIR:-/tmp}/vortapix-sweep.XXXXXX")
trap 'rm -rf "$work"' EXIT
export build library preload work

# Copies of the programs, so that a build during the sweep cannot change them.
mkdir "$work/bin"
cp "$build/vortapix" "$build/vortapix-preview" "$library" "$work/bin/"
build=$work/bin library=$work/bin/$(basename "$library")
cp "$source/examples/explode.txt" "$source/examples/ring.bmp" "$work/"
(cd "$work" && SOURCE_DATE_EPOCH=1 "$build/vortapix" explode.txt in.msc >/dev/null) || {
  echo "cannot make the tables" >&2; exit 1; }

# The N to try for a clean run of `count` allocations.
numbers() {
  local count=$1
  if [ "$sample" -le 0 ]; then seq 1 "$count"; return; fi
  { seq 1 $((count < 16 ? count : 16))
    for ((k = 1; k <= sample; k++)); do echo $((16 + (count - 16) * k / (sample + 1))); done
    echo "$count"; } | awk '$1 >= 1' | sort -nu
}

total_runs=0 total_failed=0
for name in "${chosen[@]}"; do
  clean=$work/clean-$name
  prepare "$clean" "$name"
  if [ "$name" = watch ]; then
    count=$WATCH_ALLOCATIONS
  else
    # shellcheck disable=SC2046
    VORTAPIX_ALLOC_COUNT="$work/$name.count" run_in "$clean" 0 once $(case_command "$name") || {
      echo "the clean run of $name failed: $(cat "$clean.err")" >&2; exit 1; }
    cp "$clean.out" "$work/$name.out"
    folder_state "$clean" >"$work/$name.state"
    count=$(cat "$work/$name.count")
  fi
  list=$(numbers "$count")
  runs=$(( $(echo "$list" | wc -l) * 2 ))
  failures=$(for mode in once from; do for at in $list; do echo "$name $at $mode"; done; done |
    SWEEP_ONE=1 xargs -P "$jobs" -L 1 bash "$0")
  failed=0
  [ -n "$failures" ] && failed=$(echo "$failures" | wc -l)
  [ -n "$failures" ] && echo "$failures" | sort -k4n | head -40
  [ "$quiet" = 1 ] || echo "$name: $count allocations in a clean run, $runs runs, $failed failed"
  total_runs=$((total_runs + runs)) total_failed=$((total_failed + failed))
done
echo "$((total_runs - total_failed)) passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
