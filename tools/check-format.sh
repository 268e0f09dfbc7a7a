#!/usr/bin/env bash
# Checks that every C++ source is laid out as .clang-format says; with --fix,
# lays them out so. Generated tables (*.inc) are left as their generators
# write them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ ${1:-} == --fix ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/ltesynth-format.$$; then
  grep -E '^[^ ].*: error:' /tmp/ltesynth-format.$$ | cut -d: -f1 | sort -u | sed 's/^/needs formatting: /'
  rm -f /tmp/ltesynth-format.$$
  echo "run tools/check-format.sh --fix"
  exit 1
fi
rm -f /tmp/ltesynth-format.$$
echo "formatting: all $(( ${#files[@]} )) C++ files as .clang-format says"
