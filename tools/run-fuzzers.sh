#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang in build/fuzz and runs
# each for a bounded time on a copy of its seed corpus (fuzz/corpus/NAME/),
# so that the source tree is never modified.
#
#   tools/run-fuzzers.sh [SECONDS]     SECONDS per harness, default 60
#
# Fails when a harness reports a finding (a crash, a sanitizer report, a
# timeout, an uncaught exception or an accepted input the run cannot use).
# The input that caused it is kept in build/fuzz/findings/NAME/; feed it to
# the harness (build/fuzz/fuzz/fuzz_NAME FILE) to see the report again, and
# keep it as a regression input under tests/data/fuzz_regressions/NAME/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [SECONDS per harness, a positive integer]" >&2
  exit 2
fi
harnesses=(abundances abundance_table model_atmosphere line_list fixed_format vald moog turbospectrum
           kurucz_gfall marcs krz)
build=build/fuzz
cxx=${FUZZ_CXX:-clang++}
cc=${FUZZ_CC:-clang}
if ! command -v "$cxx" >/dev/null; then
  echo "run-fuzzers: $cxx not found; the harnesses need clang with libFuzzer" >&2
  exit 1
fi

# A build directory configured with another compiler cannot be reused.
if [[ -f $build/CMakeCache.txt ]] &&
   ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$(command -v "$cxx")" "$build/CMakeCache.txt" &&
   ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$cxx" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DLTESYNTH_FUZZ=ON -DLTESYNTH_TESTS=OFF -DLTESYNTH_PYTHON=OFF >/dev/null
cmake --build "$build" --target "${harnesses[@]/#/fuzz_}"

work=$(mktemp -d "${TMPDIR:-/tmp}/ltesynth-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
findings=$build/findings
rm -rf "$findings"

# Inputs up to 8 kB: enough for every header, count and record case (the
# 999-line stop needs more and is left to the unit tests); longer inputs only
# slow the mutations down.
# An input that takes more than 10 s, or 2 GB, is itself a finding.
options=(-max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048
         -print_final_stats=1)
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for name in "${harnesses[@]}"; do
  corpus=$work/corpus-$name
  artifacts=$work/artifacts-$name
  mkdir -p "$artifacts"
  cp -R "fuzz/corpus/$name" "$corpus"
  log=$work/$name.log
  echo "=== fuzz_$name: $seconds s"
  status=0
  # libFuzzer stops itself after max_total_time; the outer limit only
  # guards against a harness that hangs outside an input.
  timeout --kill-after=10 $((seconds + 120)) \
    "$build/fuzz/fuzz_$name" "${options[@]}" -artifact_prefix="$artifacts/" "$corpus" \
    >"$log" 2>&1 || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "    executions: ${execs:-?}"
  if ((status != 0)) || [[ -n $(ls -A "$artifacts") ]]; then
    mkdir -p "$findings/$name"
    cp "$artifacts"/* "$findings/$name/" 2>/dev/null || true
    cp "$log" "$findings/$name/fuzz.log"
    echo "    FINDING (exit status $status); input and log in $findings/$name/" >&2
    grep -E "ltesynth fuzz finding|ERROR: |runtime error|SUMMARY|deadly signal|timeout" "$log" |
      head -n 20 >&2 || true
    failed+=("$name")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "run-fuzzers: findings in: ${failed[*]}" >&2
  exit 1
fi
echo "run-fuzzers: no findings"
