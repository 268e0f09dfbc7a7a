#!/usr/bin/env bash
# The eight wide-window runs of the full setting whose inputs two established
# codes were also given: the MARCS Sun and 5000 K / log g 2.0 giant over
# 6700-6720, 4750-4850, 5640-5880 and 6480-6740 A, Asplund et al. (2009)
# abundances, microturbulence 1.0 km/s, raw flux, the Turbospectrum-layout
# lists of the reference data (which carry the damping both codes were
# given). Prints each run's equivalent width over the window and time.
#
#   tools/full_wide_runs.sh DATA_DIR [OUT_DIR]
# DATA_DIR holds models/source/*.mod and linelists/wide/*.ts.list.
set -euo pipefail
data=${1:?usage: tools/full_wide_runs.sh DATA_DIR [OUT_DIR]}
out=${2:-wide-runs}
program=$(dirname "$0")/../build/release/ltesynth
mkdir -p "$out"
sun=$data/models/source/marcs_sun.mod
giant=$data/models/source/s5000_g+2.0_m1.0_t02_st_z+0.00_a+0.00_c+0.00_n+0.00_o+0.00_r+0.00_s+0.00.mod
printf '%-6s %-16s %8s %12s %8s\n' star list points "EW [mA]" "time"
for star in sun giant; do
  model=${!star}
  for run in "vald_6700-6720 6700 6720" "galah_4750-4850 4750 4850" \
             "galah_5640-5880 5640 5880" "galah_6480-6740 6480 6740"; do
    set -- $run
    spectrum=$out/${star}_$1.txt
    start=$(date +%s.%N)
    "$program" --physics full --model "$model" --lines "$data/linelists/wide/$1.ts.list" \
      --window "$2" "$3" --vturb 1.0 -o "$spectrum" 2>"$out/${star}_$1.log"
    end=$(date +%s.%N)
    awk -v star=$star -v list=$1 -v t0=$start -v t1=$end '
      !/^#/ { n++; ew += 1 - $2 }
      END { printf "%-6s %-16s %8d %12.1f %7.2fs\n", star, list, n, ew * 10, t1 - t0 }' "$spectrum"
  done
done
