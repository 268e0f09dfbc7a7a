"""The checks of a grid before any of its points is computed: every check a
point's run would make on its inputs, by the program's own readers, so that
a grid with points the program would refuse is refused whole, before any
work is sent out, in one message that lists the bad points and why.

Classic: the window and the line count within the limits of one run, every
model with each vmac, every combination of offsets. Both settings: every
combination of broadening values. (The full setting has no fixed limits;
its inputs were read by its readers in grid_description.)
"""

from __future__ import annotations

import re

from . import _core
from .formats import Abundances, LineList, _encode
from .grid_description import Grid
from .grid_file import CLASSIC, GridError

__all__ = ["check_points"]


def _point_ranges(indices: list[int], most: int = 8) -> str:
    """"0-5, 12-17, 20" for a sorted list of point indices, cut after most runs."""
    runs: list[list[int]] = []
    for i in indices:
        if runs and i == runs[-1][1] + 1:
            runs[-1][1] = i
        else:
            runs.append([i, i])
    text = ", ".join(f"{a}-{b}" if b > a else f"{a}" for a, b in runs[:most])
    return text + (", ..." if len(runs) > most else "")


def _without_location(message: str, name: str) -> str:
    """A reader's message on a text made here, without the record and
    columns of that text, which the user never saw."""
    return re.sub(rf"^{re.escape(name)}(, line \d+)?(, columns \d+-\d+)?: ", "", message)


def _classic_limits(grid: Grid, lines: LineList) -> list[str]:
    """What every point of a classic grid would refuse: a window or a list
    beyond one run."""
    everywhere: list[str] = []
    points = _core.grid_points(*grid.window)
    if points > _core.MAX_POINTS:
        everywhere.append(
            f"the window {grid.window[0]:.2f}-{grid.window[1]:.2f} A has {points} wavelength "
            f"points, more than the {_core.MAX_POINTS} of one run (110 A at 0.01 A); split it "
            f"into several grids, or compute it with physics = \"full\"")
    computed = [ln for ln in lines.lines if ln.treated]
    if len(computed) > _core.MAX_LINES:
        first_left_out = computed[_core.MAX_LINES]
        everywhere.append(
            f"the line list {grid.line_list_name} holds {len(computed)} lines the program "
            f"computes (neutral and singly ionised lines of its elements), more than the "
            f"{_core.MAX_LINES} one run keeps: every point would leave out the last "
            f"{len(computed) - _core.MAX_LINES} (in file order, from {first_left_out.label} on); "
            f"cut the list to the window and its surroundings, or compute it with "
            f"physics = \"full\"")
    return everywhere


def check_points(grid: Grid, lines: LineList | None) -> None:
    """Refuses the grid (GridError) if any point's run would refuse its
    inputs, listing the bad points and why."""
    everywhere = _classic_limits(grid, lines) if grid.physics == CLASSIC else []

    # The points of each model and vmac, offsets and broadening, in one pass.
    by_model: dict = {}
    by_offsets: dict = {}
    by_broadening: dict = {}
    for i, p in enumerate(grid.points()):
        by_model.setdefault((p.model, p.vmac), []).append(i)
        by_offsets.setdefault(p.offsets, []).append(i)
        by_broadening.setdefault(p.broadening, []).append(i)

    bad: dict[tuple[str, str], list[int]] = {}  # (what, why) -> its points
    if grid.physics == CLASSIC:
        for (m, v), hit in by_model.items():
            what = f"model {grid.model_paths[m]}" + (f" with vmac = {v} km/s" if v is not None else "")
            try:
                _core.read_model(grid.model_paths[m], grid.model_text(m, v))
            except ValueError as e:  # InputError, or a value the file cannot hold
                bad.setdefault((what, str(e)), []).extend(hit)
        for combo, hit in by_offsets.items():
            what = "offsets " + ", ".join(f"{name} = {value:+.2f}"
                                          for name, value in zip(grid.axes, combo))
            try:
                _core.read_abundances("offsets",
                                      _encode(Abundances(grid.offsets(combo)).to_text()))
            except ValueError as e:
                bad.setdefault((what, _without_location(str(e), "offsets")), []).extend(hit)
    for values, hit in by_broadening.items():
        if not grid.broadening:
            break
        what = "broadening " + ", ".join(f"{key} = {v:g}" for key, v in zip(grid.broadening, values))
        try:
            _core.broadening_reach(grid.broadening_settings(values), grid.window[1])
        except ValueError as e:
            bad.setdefault((what, str(e)), []).extend(hit)

    if not everywhere and not bad:
        return
    refused = grid.size if everywhere else len({i for hit in bad.values() for i in hit})
    rows = [f"all points: {why}" for why in everywhere]
    for (what, why), hit in bad.items():
        rows.append(f"point{'s' if len(hit) > 1 else ''} {_point_ranges(sorted(hit))} "
                    f"({what}): {why}")
    raise GridError(f"{grid.source}: {refused} of {grid.size} points cannot be run, so none was "
                    f"computed:\n  " + "\n  ".join(rows))
