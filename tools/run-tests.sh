#!/usr/bin/env bash
# Builds the project twice (optimised, and with address + undefined-behaviour
# sanitizers), runs every test in both builds, then fuzzes the input readers
# for a bounded time. Ends with one summary line of the test counts.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)
passed=0
total=0
for preset in release sanitize; do
  echo "=== $preset build ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" | tee "$log"
  # ctest exits non-zero on a failure (set -e stops here); count what ran.
  n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log")
  rm -f "$log"
  total=$((total + ${n:-0}))
  passed=$((passed + ${n:-0}))
done

echo "=== fuzzing the readers (bounded time) ==="
tools/run-fuzzers.sh "${LTESYNTH_FUZZ_SECONDS:-60}"
echo "tests: $passed passed, $((total - passed)) failed"
