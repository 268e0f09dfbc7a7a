"""Stellar parameters stated in a model atmosphere's title.

The model file carries its parameters only in its free-text title. A value is
taken where the title names it with a keyword and a number, as the titles of
the usual model grids do ("Teff=5777 logg=4.44 [Fe/H]=0.00", "TEFF 5750.
GRAVITY 4.50000"); anything else (a file-name code such as "g+2.0", a bare
number) is not guessed at and gives NaN.
"""

from __future__ import annotations

import math
import re
from dataclasses import dataclass

__all__ = ["StellarParameters", "stellar_parameters"]

_NUMBER = r"([+-]?\d+(?:\.\d*)?|[+-]?\.\d+)"
_SEP = r"\s*[=:]?\s*"
_PATTERNS = {
    "teff": re.compile(r"(?<![A-Za-z])T_?eff" + _SEP + _NUMBER, re.IGNORECASE),
    "logg": re.compile(r"(?<![A-Za-z])(?:log\s*\(?g\)?|gravity)" + _SEP + _NUMBER, re.IGNORECASE),
    "metallicity": re.compile(r"\[(?:M|Fe|Z)/H\]" + _SEP + _NUMBER, re.IGNORECASE),
}


@dataclass(frozen=True)
class StellarParameters:
    """Effective temperature [K], log10 of the surface gravity [cgs] and the
    metallicity [M/H] or [Fe/H] [dex]; NaN where the title does not state it."""

    teff: float = math.nan
    logg: float = math.nan
    metallicity: float = math.nan

    def __str__(self) -> str:
        parts = []
        if not math.isnan(self.teff):
            parts.append(f"Teff {self.teff:.0f} K")
        if not math.isnan(self.logg):
            parts.append(f"log g {self.logg:.2f}")
        if not math.isnan(self.metallicity):
            parts.append(f"[M/H] {self.metallicity:+.2f}")
        return ", ".join(parts)


def stellar_parameters(title: str) -> StellarParameters:
    """The parameters the title states (the first of each)."""
    found = {}
    for name, pattern in _PATTERNS.items():
        match = pattern.search(title)
        found[name] = float(match.group(1)) if match else math.nan
    return StellarParameters(**found)
