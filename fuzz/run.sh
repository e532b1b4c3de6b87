#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# starting from the committed seed corpora and dictionaries. The targets run
# in parallel, one process each.
#
#   fuzz/run.sh [seconds-per-target] [target...]    (default 60, all targets)
#
# New inputs go to build/fuzz/corpus-<target>/ (not committed; it grows from
# one run to the next). A crash, leak, timeout, out-of-memory or sanitizer
# report stops that target, fails the run with status 1 and leaves the input
# in build/fuzz/findings/; replay it with build/fuzz/fuzz/fuzz_<target> <file>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(evaluate evaluate_paths bmp_load instructions driver)
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

out=$root/build/fuzz
mkdir -p "$out/findings"
# Leaks are reported by the leak checker at the end of each input batch;
# every report of either sanitizer ends the process with an error.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The targets that share another one's seeds and dictionary.
declare -A seeds_of=([evaluate_paths]=evaluate)

run_target() {
  local target=$1 corpus=$out/corpus-$1 dict=() seeds=${seeds_of[$1]:-$1}
  mkdir -p "$corpus"
  [ -f "fuzz/dict/$seeds.dict" ] && dict=(-dict="fuzz/dict/$seeds.dict")
  "$out/fuzz/fuzz_$target" "$corpus" "fuzz/corpus/$seeds" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -artifact_prefix="$out/findings/$target-" -print_final_stats=1 >"$out/$target.log" 2>&1
}

declare -A pids
for target in "${targets[@]}"; do
  echo "== fuzz_$target for ${seconds}s"
  run_target "$target" &
  pids[$target]=$!
done

status=0
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    echo "-- fuzz_$target: $(grep -E '^#[0-9]+.*DONE' "$out/$target.log" | tail -n 1)"
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$out/$target.log" || true
  else
    status=1
    echo "!! fuzz_$target failed; its log ($out/$target.log) ends with:"
    tail -n 40 "$out/$target.log"
  fi
done
exit $status
