#!/usr/bin/env bash
# Builds the project twice (optimised, and with address + undefined-behaviour
# sanitizers) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)
for preset in release sanitize; do
  echo "=== $preset build ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "=== fuzzing the readers (bounded time) ==="
tools/run-fuzzers.sh "${LTESYNTH_FUZZ_SECONDS:-60}"
