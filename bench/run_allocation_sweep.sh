#!/usr/bin/env bash
# The whole allocation-failure sweep (tests/allocation/allocation_sweep.sh):
# for the tool and each writer of the preview, every allocation of a clean
# run fails once, and from then on, and each run must end by the programs'
# rule. Prints per case the allocations of a clean run, the runs and the
# failures, and the total time. CTest runs a sample of the same.
#
#   bench/run_allocation_sweep.sh [build-dir]   (default: build/default)
#   JOBS=12 bench/run_allocation_sweep.sh       (runs at a time, default: cores - 1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
jobs=${JOBS:-$(($(nproc) > 1 ? $(nproc) - 1 : 1))}
library=$build/tests/allocation/libfailing_allocations.so
[ -f "$library" ] || { echo "no $library: build the tests first" >&2; exit 1; }
preload=()
if grep -q '^VORTAPIX_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  preload=(--preload "$("$(sed -n "s/^CMAKE_CXX_COMPILER:FILEPATH=//p" "$build/CMakeCache.txt")" -print-file-name=libasan.so)")
fi
start=$(date +%s)
status=0
bash "$root/tests/allocation/allocation_sweep.sh" --build "$build" --source "$root" \
  --library "$library" "${preload[@]}" --jobs "$jobs" || status=$?
echo "time: $(( $(date +%s) - start )) s with $jobs runs at a time"
exit "$status"
