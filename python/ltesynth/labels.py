"""Where line labels go: rows of horizontal labels above the spectrum, each
joined to its line by a vertical leader, none overlapping another label or
crossing another's leader."""

from __future__ import annotations

__all__ = ["place_labels"]


def place_labels(positions: list[float], widths: list[float], limits: tuple[float, float],
                 rows: int, count: int, pad: float = 0.0) -> list[tuple[int, int, float]]:
    """Greedy placement, in the order given (the strongest line first): each
    label goes into the lowest row where it overlaps no label placed before
    and no leader crosses it, centred on its line but kept within limits;
    one that fits nowhere is left out. At most count labels.

    positions, widths  line positions and label widths, in one unit (e.g. A)
    limits             (left, right) of the panel
    pad                gap kept between two labels of a row
    Returns (index into positions, row from 0 at the bottom, label centre)."""
    left, right = limits
    spans: list[list[tuple[float, float]]] = [[] for _ in range(max(rows, 0))]
    leaders: list[tuple[float, int]] = []  # (x, row of its label)
    placed: list[tuple[int, int, float]] = []
    for k, (x, width) in enumerate(zip(positions, widths)):
        if len(placed) >= count:
            break
        if not left <= x <= right:
            continue
        half = width / 2
        centre = min(max(x, left + half), right - half) if width < right - left else (left + right) / 2
        lo, hi = centre - half - pad / 2, centre + half + pad / 2
        for row in range(rows):
            if any(lo < b and a < hi for a, b in spans[row]):
                continue  # overlaps a label of this row
            if any(lo <= lx <= hi for lx, lrow in leaders if lrow > row):
                continue  # a higher label's leader would cross it
            if any(a <= x <= b for r in range(row) for a, b in spans[r]):
                continue  # its own leader would cross a lower label
            spans[row].append((lo, hi))
            leaders.append((x, row))
            placed.append((k, row, centre))
            break
    return placed
