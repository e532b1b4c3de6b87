#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# starting from the committed seed corpora and dictionaries.
#
#   fuzz/run.sh [seconds-per-target]     (default 60)
#
# New inputs go to build/fuzz/corpus-<target>/ (not committed); a crash,
# leak or timeout stops the run with status 1 and leaves its input in
# build/fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

status=0
mkdir -p build/fuzz/findings
for target in evaluate bmp_load instructions; do
  corpus=build/fuzz/corpus-$target
  mkdir -p "$corpus"
  dict=()
  [ -f "fuzz/dict/$target.dict" ] && dict=(-dict="fuzz/dict/$target.dict")
  echo "== fuzz_$target for ${seconds}s"
  if ! build/fuzz/fuzz/fuzz_$target "$corpus" "fuzz/corpus/$target" "${dict[@]}" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -artifact_prefix=build/fuzz/findings/ -print_final_stats=1 2>build/fuzz/$target.log; then
    status=1
    tail -n 40 build/fuzz/$target.log
  else
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|cov:" build/fuzz/$target.log | tail -n 3
  fi
done
exit $status
