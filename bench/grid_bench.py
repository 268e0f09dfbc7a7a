"""Wall time of the grid in examples/grid.toml (24 points), run in this
process (workers=0) and on a local Dask cluster, and of the whole command
"python3 -m ltesynth grid ... --workers 0" (interpreter start and imports
included); then grids of 24 points over 10 A (tests/data: the MARCS Sun and
giant, the 869 lines of 6705-6715 A) in each physics setting, over
abundances and over broadening, the latter also with one synthesis per point
(what sharing a synthesis among points that differ only in broadening
saves); and one full-setting model over 24 compositions as new runs and as
a PreparedSynthesis with its lines scaled (what that would save, and how far
it is from the new runs). Run from the repository root after a release
build:

    PYTHONPATH=build/release/python /usr/bin/python3 bench/grid_bench.py [--repeat N]

Prints the median and the range of the repeats; nothing is asserted (the
times depend on the machine and its load).
"""

from __future__ import annotations

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
import warnings
from pathlib import Path

import numpy as np

import ltesynth
from ltesynth import grid as ltegrid

REPO = Path(__file__).resolve().parents[1]
GRID = REPO / "examples" / "grid.toml"
DATA = REPO / "tests" / "data"
MODELS = [str(DATA / "marcs" / "sun.mod"), str(DATA / "marcs" / "giant_t5000_g2.0.mod")]
LINES = str(DATA / "peers" / "vald_6705-6715.lst")

# 24 points each: 2 models x 12.
ABUNDANCES = {"metals": [-0.5, 0.0, 0.3], "Fe": [0.0, 0.2], "Mg": [0.0, 0.2]}
BROADENING = {"vsini": [0.0, 5.0, 10.0], "resolution": [50000.0, 80000.0]}


def _timed(call, repeat: int) -> list[float]:
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return times


def _report(what: str, times: list[float]) -> None:
    print(f"{what:<58} median {statistics.median(times):6.3f} s "
          f"(min {min(times):.3f}, max {max(times):.3f}, {len(times)} runs)")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--cluster-repeat", type=int, default=2)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        output = Path(tmp) / "grid.h5"
        points = ltesynth.run_grid(GRID, output, workers=0, overwrite=True, progress=False).points
        print(f"{GRID.name}: {points} points, {len(os.sched_getaffinity(0))} CPUs")

        def here():
            ltesynth.run_grid(GRID, output, workers=0, overwrite=True, progress=False)
        _report("run_grid(workers=0), this process", _timed(here, args.repeat))

        command = [sys.executable, "-m", "ltesynth", "grid", str(GRID), "-o", str(output),
                   "--workers", "0", "--overwrite"]

        def whole_command():
            subprocess.run(command, check=True, capture_output=True)
        _report("python3 -m ltesynth grid --workers 0 (whole command)",
                _timed(whole_command, args.repeat))

        computing = []

        def cluster():
            summary = ltesynth.run_grid(GRID, output, workers=2, overwrite=True, progress=False)
            computing.append(summary.seconds)
        _report("run_grid(workers=2), local cluster started and closed",
                _timed(cluster, args.cluster_repeat))
        _report("  of which computing (first task to last result)", computing)

        _settings(Path(tmp), args.repeat)
        _prepared_against_new_runs(args.repeat)


def _settings(tmp: Path, repeat: int) -> None:
    """24-point grids in each physics setting, in this process."""
    print(f"\n24-point grids over 6705-6715 A (869 lines), workers=0, {repeat} runs each")
    for physics in ("classic", "full"):
        grids = {
            "abundances (2 models x metals 3 x Fe 2 x Mg 2)":
                {"offsets": ABUNDANCES},
            "broadening (2 models x metals 2 x vsini 3 x R 2)":
                {"offsets": {"metals": [-0.5, 0.0]}, **BROADENING},
        }
        for what, keys in grids.items():
            d = {"physics": physics, "line_list": LINES, "models": MODELS, **keys}
            output = tmp / f"{physics}.h5"

            def run():
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    ltesynth.run_grid(d, output, workers=0, overwrite=True, progress=False)
            _report(f"{physics}, {what}", _timed(run, repeat))
            if "vsini" in keys:
                shared = ltegrid._groups
                # One group per point: every point synthesised on its own.
                ltegrid._groups = lambda points, pending: [[int(i)] for i in pending]
                try:
                    _report(f"{physics}, the same, one synthesis per point", _timed(run, repeat))
                finally:
                    ltegrid._groups = shared


def _prepared_against_new_runs(repeat: int) -> None:
    """The full setting over 24 compositions of one model: 24 new runs, or a
    PreparedSynthesis whose lines are scaled (electrons and continuum kept
    as prepared)."""
    combos = [{"Fe": fe, "Mg": mg, "Si": si} for fe in (-0.2, 0.0, 0.2, 0.4)
              for mg in (0.0, 0.2, 0.4) for si in (0.0, 0.3)]
    window = (6705.0, 6715.0)
    new: list = []

    def new_runs():
        new[:] = [ltesynth.synthesize(MODELS[0], LINES, physics="full", window=window,
                                      abundances=c, threads=1) for c in combos]

    scaled: list = []

    def prepared():
        p = ltesynth.PreparedSynthesis(MODELS[0], LINES, window, threads=1, extra=0.0)
        scaled[:] = [p.spectrum(c) for c in combos]

    print("\nfull setting, sun.mod, 6705-6715 A, 24 compositions (threads=1, one after another)")
    _report("24 new runs (ltesynth.synthesize)", _timed(new_runs, repeat))
    _report("1 PreparedSynthesis + 24 spectrum(offsets)", _timed(prepared, repeat))
    worst = max(float(np.max(np.abs(a.normalised - b.normalised))) for a, b in zip(new, scaled))
    print(f"  largest difference of the prepared spectra from the new runs: {worst:.2e} "
          f"of the continuum")


if __name__ == "__main__":
    main()
