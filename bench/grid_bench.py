"""Wall time of the grid in examples/grid.toml (24 points), run in this
process (workers=0) and on a local Dask cluster, and of the whole command
"python3 -m ltesynth grid ... --workers 0" (interpreter start and imports
included). Run from the repository root after a release build:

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
from pathlib import Path

import ltesynth

GRID = Path(__file__).resolve().parents[1] / "examples" / "grid.toml"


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


if __name__ == "__main__":
    main()
