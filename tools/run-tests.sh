#!/usr/bin/env bash
# Builds the project twice (optimised, and with address + undefined-behaviour
# sanitizers and bounds checks), runs every test in both builds, then fuzzes
# the input readers for a bounded time. Ends with one summary line of the test
# counts over both builds; exits non-zero when any test, build or fuzzer fails.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)
passed=0
failed=0
status=0
for preset in release sanitize; do
  echo "=== $preset build ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  log=$(mktemp)
  ctest --preset "$preset" -j "$jobs" | tee "$log" || status=1
  # "NN% tests passed, F tests failed out of T"
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  rm -f "$log"
  if [[ -z $line ]]; then
    echo "ctest printed no summary for the $preset build"
    status=1
    continue
  fi
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  failed=$((failed + f))
  passed=$((passed + t - f))
done

echo "=== source layout ==="
tools/check-format.sh || status=1

echo "=== fuzzing the readers (bounded time) ==="
tools/run-fuzzers.sh "${LTESYNTH_FUZZ_SECONDS:-60}" || status=1
echo "tests: $passed passed, $failed failed"
exit $status
