"""Equivalent widths of lines from a synthesis, with their blends named, and
abundances from measured equivalent widths through the curve of growth.

    table = ltesynth.equivalent_widths("sun.mod", "galah_5700-5720.lst", min_width=5)
    for w in table: print(w.label, w.width, w.blended_width, w.blends)

    result = ltesynth.abundances_from_widths("sun.mod", "galah_5700-5720.lst",
                                             [(5711.088, "Mg I", 105.0), ...])
    result.lines[0].abundance, result.species["Fe I"].mean, .scatter

The equivalent width of a line is W = integral of (1 - F/Fc) d lambda [mA]
over the spectrum of that line alone, synthesised in a window around it
that widens until the line's depth at its ends is below 1e-5; beyond the
window the wings are added as a Lorentzian (depth falling as
delta_lambda^-2, which contributes depth(end) * half width on each side).
The blended width integrates the spectrum of the whole list over the
interval where the line alone is deeper than 1 % of its central depth (and
adds the line's own wings outside it); its blends are the other lines that absorb at least blend_fraction of the
line's width within that interval, each with its share.

Physics: "full" (every element, the line strengthened through the
prepared synthesis, docs/full-physics.md) or "classic" (the classic run on
a one-line list; abundance changes go through the ELMNT offsets, which
hold 0.01 dex, so the curve of growth is sampled at such offsets and
interpolated).
"""

from __future__ import annotations

import math
import os
import re
import tempfile
from collections.abc import Sequence
from dataclasses import dataclass, field

import numpy as np
from scipy.interpolate import CubicSpline
from scipy.optimize import brentq

from ._core import InputError
from .formats import ELEMENT_SYMBOLS, Abundances, Line, LineList, read_abundances, read_line_list
from .full import PreparedSynthesis

__all__ = ["LineWidth", "LineAbundance", "SpeciesAbundance", "WidthAbundances",
           "equivalent_widths", "abundances_from_widths", "read_width_table",
           "CLASSIC_REFERENCE_ABUNDANCES"]

# The classic run's built-in log eps (H = 12) of its 39 elements
# (docs/file-formats.md, "The built-in abundances"); an ELMNT offset is added
# to these. Used only to report classic abundances on the absolute scale.
CLASSIC_REFERENCE_ABUNDANCES = {
    6: 8.69, 7: 7.99, 8: 8.91, 11: 6.33, 12: 7.58, 13: 6.47, 14: 7.55, 16: 7.21, 17: 5.50,
    20: 6.36, 21: 3.10, 22: 5.02, 23: 4.00, 24: 5.67, 25: 5.45, 26: 7.67, 27: 4.92, 28: 6.25,
    29: 4.21, 30: 4.60, 38: 2.97, 39: 2.24, 40: 2.56, 46: 1.69, 56: 2.13, 57: 1.22, 58: 1.55,
    59: 0.71, 60: 1.34, 62: 0.80, 63: 0.51, 64: 1.12, 65: 0.20, 66: 1.10, 68: 0.93, 69: 0.00,
    70: 1.08, 71: 0.76, 80: 1.27,
}

# The window around a line: starts at this half width [A] and doubles until
# the line's depth at both ends is below EDGE_DEPTH (or MAX_HALF_WIDTH).
START_HALF_WIDTH = 1.0
MAX_HALF_WIDTH = 16.0
EDGE_DEPTH = 1e-5
# The blended width's interval: where the line alone is deeper than this
# fraction of its central depth.
INTERVAL_DEPTH = 0.01
# Offsets [dex] between samples of the classic curve of growth.
CLASSIC_SAMPLE_STEP = 0.1
# Abundance changes searched [dex].
SEARCH_LIMIT = 5.0


def _roman(stage: int) -> str:
    return ("I", "II", "III")[stage] if 0 <= stage <= 2 else f"+{stage}"


def _label(line: Line) -> str:
    return f"{line.species} {line.wavelength:.3f}"


@dataclass
class LineWidth:
    """One line's equivalent widths [mA] in a synthesis.

    width          of the line alone (the curve-of-growth quantity)
    blended_width  of the spectrum of the whole list over interval, plus the
                   line's own wings outside it: what a measurement of the
                   blended feature gives
    interval       (start, end) [A]: where the line alone is deeper than 1 %
                   of its central depth
    blends         [(label, share in mA within interval)], largest first
    """

    line: Line
    width: float
    blended_width: float
    interval: tuple[float, float]
    depth: float                 # central depth of the line alone (1 - F/Fc)
    blends: list[tuple[str, float]] = field(default_factory=list)

    @property
    def label(self) -> str:
        return _label(self.line)

    def __str__(self) -> str:
        blends = ", ".join(f"{name} {w:.1f}" for name, w in self.blends) or "none"
        return (f"{self.label}: {self.width:.2f} mA alone, {self.blended_width:.2f} mA with "
                f"blends over {self.interval[0]:.3f}-{self.interval[1]:.3f} A (blends: {blends})")


class _Alone:
    """Lines synthesised alone, each in its own window, with the width as a
    function of the line's abundance change; computed once per line."""

    def __init__(self, model, physics: str, abundances, metallicity, alpha, vturb, electrons,
                 threads, changes=None):
        self.model = model
        self.physics = physics
        # Line strengths changed per element [dex] on top of the composition.
        self.changes = {_element_z(k): float(v) for k, v in (changes or {}).items()}
        self.options = dict(abundances=abundances, metallicity=metallicity, alpha=alpha,
                            vturb=vturb, electrons=electrons, threads=threads)
        self._dir = tempfile.TemporaryDirectory(prefix="ltesynth-ew-")
        self._prepared: dict = {}
        self._spectra: dict = {}
        self._count = 0
        self.syntheses = 0
        if physics == "classic":
            from .formats import read_model
            self._classic_model = read_model(model) if isinstance(model, (str, os.PathLike)) \
                else model
            self._classic_offsets = _classic_offsets(abundances)

    def close(self):
        self._dir.cleanup()

    def _key(self, line: Line):
        return (line.code, line.wavelength, line.elow, line.loggf)

    def _prepare(self, line: Line, half: float):
        key = (self._key(line), half)
        hit = self._prepared.get(key)
        if hit is not None:
            return hit
        window = (line.wavelength - half, line.wavelength + half)
        one = LineList(window, [line], "one line")
        if self.physics == "full":
            self._count += 1
            path = os.path.join(self._dir.name, f"line{self._count}.lst")
            with open(path, "w") as f:
                f.write(one.to_text())
            o = self.options
            prepared = PreparedSynthesis(self.model, path, window, abundances=o["abundances"],
                                         metallicity=o["metallicity"], alpha=o["alpha"],
                                         vturb=o["vturb"], electrons=o["electrons"], extra=0.0,
                                         threads=o["threads"])
        else:
            prepared = one
        self._prepared[key] = prepared
        return prepared

    def spectrum(self, line: Line, half: float, offset: float = 0.0):
        """(wavelength, depth = 1 - F/Fc) of the line alone."""
        key = (self._key(line), half, offset)
        hit = self._spectra.get(key)
        if hit is not None:
            return hit
        prepared = self._prepare(line, half)
        self.syntheses += 1
        if self.physics == "full":
            scale = dict(self.changes)
            scale[line.z] = scale.get(line.z, 0.0) + offset
            raw = prepared.raw(scale)
            w, depth = np.asarray(raw.wavelength), 1.0 - np.asarray(raw.normalised)
        else:
            from .synthesis import synthesize
            offsets = self._classic_offsets.copy()
            offsets[line.z] = offsets[line.z] + offset + self.changes.get(line.z, 0.0)
            r = synthesize(self._classic_model, prepared, offsets, macroturbulence=0.0,
                           threads=self.options["threads"])
            w, depth = np.asarray(r.wavelength), 1.0 - np.asarray(r.normalised) / 100.0
        self._spectra[key] = (w, depth)
        return w, depth

    def half_width(self, line: Line, offset: float = 0.0) -> float:
        """The smallest window half width (doubling from START_HALF_WIDTH)
        whose ends the line alone leaves deeper than EDGE_DEPTH nowhere."""
        half = START_HALF_WIDTH
        while True:
            w, depth = self.spectrum(line, half, offset)
            if max(abs(depth[0]), abs(depth[-1])) < EDGE_DEPTH or half >= MAX_HALF_WIDTH:
                return half
            half *= 2

    def width(self, line: Line, half: float, offset: float = 0.0) -> float:
        """W [mA] of the line alone: the window, and the wings beyond it as
        a Lorentzian (depth d at distance x from the centre falls as
        d (x/L)^-2 beyond L, adding d L on that side)."""
        w, depth = self.spectrum(line, half, offset)
        inside = float(np.trapz(depth, w))
        tails = depth[0] * (line.wavelength - w[0]) + depth[-1] * (w[-1] - line.wavelength)
        return (inside + max(tails, 0.0)) * 1000.0


def _lines_of(line_list, physics: str, window) -> tuple[list[Line], LineList]:
    ll = line_list if isinstance(line_list, LineList) else read_line_list(line_list, window=window)
    if window is not None:
        ll.window = (float(window[0]), float(window[1]))
    if ll.window is None:
        raise InputError("equivalent widths: give window= for a list that states none")
    if ll.format != "classic":
        ll = ll.classic()
    kept = [ln for ln in ll.lines if 1 <= ln.z <= 92 and ln.stage in (0, 1)]
    if physics == "classic":
        kept = [ln for ln in kept if ln.treated]
    return kept, ll


def _check_physics(physics: str) -> None:
    if physics not in ("full", "classic"):
        raise InputError(f"physics: 'full' or 'classic', not {physics!r}")


def equivalent_widths(model, line_list, *, lines: Sequence | None = None, window=None,
                      physics: str = "full", min_width: float = 0.0,
                      blend_fraction: float = 0.01, changes=None, abundances=None, metallicity: float = 0.0,
                      alpha: float = 0.0, vturb: float | None = None, electrons: str = "model",
                      threads: int = 0) -> list[LineWidth]:
    """The equivalent width of lines of a list in a synthesis.

    lines       which lines: wavelengths [A] or (wavelength, species) pairs,
                each the nearest line of the list (within 0.05 A); default
                every line in the window whose width alone is at least
                min_width [mA]
    window      (start, end) [A]; default the list's own
    blend_fraction  a line is named a blend when it absorbs at least this
                fraction of the line's width within its interval
    changes     {element: dex}: lines of these elements strengthened as if
                their abundance changed, with the model's electrons, gas and
                continuum held: the change abundances_from_widths and
                fit_spectrum find (for the classic physics, added to the
                ELMNT offsets)
    The composition keywords are those of ltesynth.synthesize_full (full
    physics); for the classic physics abundances= are the ELMNT offsets.
    """
    _check_physics(physics)
    kept, ll = _lines_of(line_list, physics, window)
    a, b = ll.window
    targets = ([ln for ln in kept if a <= ln.wavelength <= b] if lines is None
               else [_find(kept, item) for item in lines])
    alone = _Alone(model, physics, abundances, metallicity, alpha, vturb, electrons, threads,
                   changes)
    try:
        out = []
        for line in targets:
            half = alone.half_width(line)
            width = alone.width(line, half)
            if lines is None and width < min_width:
                continue
            out.append(_blended(alone, kept, line, half, width, blend_fraction, model, ll,
                                physics))
        return out
    finally:
        alone.close()


def _find(lines: list[Line], item) -> Line:
    if isinstance(item, (tuple, list)):
        wavelength, species = float(item[0]), _species(item[1])
    else:
        wavelength, species = float(item), None
    candidates = [ln for ln in lines if species is None or ln.species == species]
    if not candidates:
        raise InputError(f"no {species} line in the list")
    best = min(candidates, key=lambda ln: abs(ln.wavelength - wavelength))
    if abs(best.wavelength - wavelength) > 0.05:
        raise InputError(f"no {species or ''} line within 0.05 A of {wavelength} A in the list "
                         f"(nearest: {_label(best)})".replace("no  line", "no line"))
    return best


def _interval(alone: _Alone, line: Line, half: float) -> tuple[float, float]:
    w, depth = alone.spectrum(line, half)
    deep = np.flatnonzero(depth >= INTERVAL_DEPTH * depth.max())
    return float(w[deep[0]]), float(w[deep[-1]])


def _blended(alone: _Alone, kept: list[Line], line: Line, half: float, width: float,
             blend_fraction: float, model, ll: LineList, physics: str) -> LineWidth:
    lo, hi = _interval(alone, line, half)
    w, depth = alone.spectrum(line, half)
    # The other lines that reach the interval: their centres within their
    # own window's half width of it.
    blends = []
    for other in kept:
        if other is line or other.wavelength < lo - MAX_HALF_WIDTH or other.wavelength > hi + MAX_HALF_WIDTH:
            continue
        if other.wavelength < lo - START_HALF_WIDTH or other.wavelength > hi + START_HALF_WIDTH:
            continue  # too far for its core to reach; a strong wing is counted in blended_width
        share = _integral(*alone.spectrum(other, START_HALF_WIDTH), lo, hi)
        if share >= blend_fraction * width:
            blends.append((_label(other), share))
    blends.sort(key=lambda x: -x[1])
    # The whole list's absorption within the interval, plus the line's own
    # wings outside it (which a measurement would include in its profile).
    own_inside = _integral(w, depth, lo, hi)
    blended = _whole_list_width(alone, kept, line, lo, hi, model, ll, physics) + width - own_inside
    return LineWidth(line, width, blended, (lo, hi), float(depth.max()), blends)


def _integral(w: np.ndarray, depth: np.ndarray, lo: float, hi: float) -> float:
    """The integral of depth over [lo, hi] [mA] (the grid's points within)."""
    inside = (w >= lo - 1e-9) & (w <= hi + 1e-9)
    return float(np.trapz(depth[inside], w[inside])) * 1000.0 if inside.sum() > 1 else 0.0


def _whole_list_width(alone: _Alone, kept, line, lo, hi, model, ll, physics) -> float:
    """The width of the whole list's spectrum over [lo, hi] [mA]."""
    key = ("whole", ll.window)
    spectrum = alone._spectra.get(key)
    if spectrum is None:
        if physics == "full":
            path = os.path.join(alone._dir.name, "whole.lst")
            with open(path, "w") as f:
                f.write(LineList(ll.window, kept, ll.title).to_text())
            o = alone.options
            pad = MAX_HALF_WIDTH / 8
            prepared = PreparedSynthesis(model, path, (ll.window[0] - pad, ll.window[1] + pad),
                                         abundances=o["abundances"], metallicity=o["metallicity"],
                                         alpha=o["alpha"], vturb=o["vturb"],
                                         electrons=o["electrons"], extra=0.0, threads=o["threads"])
            raw = prepared.raw(alone.changes)
            spectrum = (np.asarray(raw.wavelength), 1.0 - np.asarray(raw.normalised))
        else:
            from .synthesis import synthesize
            offsets = alone._classic_offsets.copy()
            for z, dex in alone.changes.items():
                offsets[z] = offsets[z] + dex
            r = synthesize(alone._classic_model, LineList(ll.window, kept, ll.title),
                           offsets, macroturbulence=0.0,
                           threads=alone.options["threads"])
            spectrum = (np.asarray(r.wavelength), 1.0 - np.asarray(r.normalised) / 100.0)
        alone.syntheses += 1
        alone._spectra[key] = spectrum
    return _integral(*spectrum, lo, hi)


# ---------------------------------------------------------------- abundances

@dataclass
class LineAbundance:
    """The abundance one measured width gives.

    offset     change [dex] from the composition that reproduces the width
    abundance  A(X) = log(N_X/N_H) + 12 on the scale of the composition used
    note       why there is no value, if there is none
    """

    line: Line
    measured: float        # [mA]
    offset: float
    abundance: float
    synthesised: float     # width at offset 0 [mA]
    note: str = ""

    @property
    def label(self) -> str:
        return _label(self.line)


@dataclass
class SpeciesAbundance:
    species: str
    lines: int
    mean: float       # of A(X) over its lines
    scatter: float    # standard deviation (ddof 1; 0 for one line)
    error_of_mean: float


@dataclass
class WidthAbundances:
    lines: list[LineAbundance]
    species: dict[str, SpeciesAbundance]
    physics: str
    reference: str        # the scale of A(X)
    syntheses: int

    def summary(self) -> str:
        out = [f"abundances from {len(self.lines)} equivalent widths ({self.physics} physics; "
               f"{self.reference})"]
        for r in self.lines:
            value = f"A = {r.abundance:.3f} ({r.offset:+.3f} dex)" if math.isfinite(r.abundance) \
                else f"no value: {r.note}"
            out.append(f"  {r.label}: {r.measured:.1f} mA -> {value}")
        for s in self.species.values():
            out.append(f"  {s.species}: {s.mean:.3f} +- {s.scatter:.3f} (scatter of "
                       f"{s.lines} lines; error of the mean {s.error_of_mean:.3f})")
        return "\n".join(out)

    __str__ = summary


_SPECIES = re.compile(r"^([A-Z][a-z]?)\s*(I{1,3})$")


def _species(text) -> str:
    """'Fe I', 'FeI', '26.00', 26.0 -> 'Fe I'."""
    if isinstance(text, (int, float, np.floating)):
        code = float(text)
        z = int(code)
        stage = int(round((code - z) * 100))
        return f"{ELEMENT_SYMBOLS[z]} {_roman(stage)}"
    s = str(text).strip()
    m = _SPECIES.match(s)
    if m and m.group(1) in ELEMENT_SYMBOLS:
        return f"{m.group(1)} {m.group(2)}"
    try:
        return _species(float(s))
    except (ValueError, IndexError):
        raise InputError(f"species {text!r}: e.g. 'Fe I', 'Fe II' or the code 26.01") from None


def read_width_table(path) -> list[tuple[float, str, float]]:
    """A table of measured widths: per line the wavelength [A], the species
    ('Fe I', 'FeII' or the code 26.01) and the width [mA]; '#' comments."""
    name = os.fspath(path)
    out = []
    with open(path) as f:
        for n, text in enumerate(f, 1):
            text = text.split("#", 1)[0].strip()
            if not text:
                continue
            parts = text.split()
            try:
                if len(parts) == 4:  # "Fe I" in two words
                    wavelength, species, width = float(parts[0]), parts[1] + " " + parts[2], float(parts[3])
                elif len(parts) == 3:
                    wavelength, species, width = float(parts[0]), parts[1], float(parts[2])
                else:
                    raise ValueError("three columns expected")
                out.append((wavelength, _species(species), width))
            except (ValueError, InputError) as e:
                raise InputError(f"{name}, line {n}: {text!r}: wavelength [A], species, width "
                                 f"[mA] ({e})") from None
    return out


def abundances_from_widths(model, line_list, measured, *, window=None, physics: str = "full",
                           abundances=None, metallicity: float = 0.0, alpha: float = 0.0,
                           vturb: float | None = None, electrons: str = "model",
                           threads: int = 0) -> WidthAbundances:
    """One abundance per measured width, by matching the width of the line
    synthesised alone (the curve of growth), and per species their mean and
    scatter.

    measured   a table file (read_width_table) or [(wavelength, species,
               width in mA)]; each line is the nearest of its species in the
               list (within 0.05 A)
    The other keywords as equivalent_widths. A(X) is on the scale of the
    full setting's composition (Asplund et al. 2009 with the changes asked),
    or of the classic run's built-in table."""
    _check_physics(physics)
    rows = read_width_table(measured) if isinstance(measured, (str, os.PathLike)) else \
        [(float(w), _species(s), float(x)) for w, s, x in measured]
    kept, _ = _lines_of(line_list, physics, window)
    alone = _Alone(model, physics, abundances, metallicity, alpha, vturb, electrons, threads)
    if physics == "full":
        from .fitting import _composition
        from .full import _options
        reference = _composition(model, _options(None, abundances, metallicity, alpha, None,
                                                 electrons, 0.01, 5.0, 1e-5, None, False, None,
                                                 threads))
        scale = "A(X) of Asplund et al. (2009) with the composition's changes"
    else:
        offsets = _classic_offsets(abundances)
        reference = {z: v + offsets[z] for z, v in CLASSIC_REFERENCE_ABUNDANCES.items()}
        scale = "A(X) of the classic run's built-in table with the ELMNT offsets"
    try:
        results = []
        for wavelength, species, width in rows:
            line = _find(kept, (wavelength, species))
            results.append(_invert(alone, line, width, reference, physics))
        species = {}
        for name in dict.fromkeys(r.line.species for r in results):
            values = np.array([r.abundance for r in results
                               if r.line.species == name and math.isfinite(r.abundance)])
            if values.size:
                scatter = float(values.std(ddof=1)) if values.size > 1 else 0.0
                species[name] = SpeciesAbundance(name, int(values.size), float(values.mean()),
                                                 scatter, scatter / math.sqrt(values.size))
        return WidthAbundances(results, species, physics, scale, alone.syntheses)
    finally:
        alone.close()


def _element_z(key) -> int:
    if isinstance(key, (int, np.integer)) and 1 <= int(key) <= 92:
        return int(key)
    if key in ELEMENT_SYMBOLS[1:93]:
        return ELEMENT_SYMBOLS.index(key)
    raise InputError(f"changes: {key!r} is not an element H-U")


def _classic_offsets(abundances) -> Abundances:
    """The classic run's ELMNT offsets from a file, a mapping or None."""
    if isinstance(abundances, (str, os.PathLike)):
        return read_abundances(abundances)
    return Abundances.coerce(abundances).copy()


def _invert(alone: _Alone, line: Line, measured: float, reference, physics: str) -> LineAbundance:
    """The offset whose synthesised width equals the measured one: bracketed
    with windows fitted to each offset, then solved with one window (the
    one the stronger end of the bracket needs), so that the width is one
    smooth function of the offset."""
    w0 = alone.width(line, alone.half_width(line))
    try:
        ref = float(reference[line.z])
    except (KeyError, IndexError):
        ref = math.nan
    if not measured > 0:
        return LineAbundance(line, measured, math.nan, math.nan, w0, "the width must be positive")
    target = math.log10(measured)
    # The classic run holds offsets of 0.01 dex.
    grid = (lambda d: round(d, 2)) if physics == "classic" else (lambda d: d)

    def adaptive(d: float) -> float:
        d = grid(d)
        return math.log10(alone.width(line, alone.half_width(line, d), d)) - target

    lo, hi = _bracket(adaptive, 0.0, 0.5)
    missing = LineAbundance(line, measured, math.nan, math.nan, w0,
                            f"no change within +-{SEARCH_LIMIT} dex gives {measured} mA")
    if lo is None:
        return missing
    half = alone.half_width(line, grid(hi))

    def fixed(d: float) -> float:
        return math.log10(alone.width(line, half, grid(d))) - target

    if physics == "full":
        if fixed(lo) > 0 or fixed(hi) < 0:
            lo, hi = _bracket(fixed, 0.5 * (lo + hi), 0.1)
            if lo is None:
                return missing
        offset = brentq(fixed, lo, hi, xtol=1e-7)
    else:
        # Samples every CLASSIC_SAMPLE_STEP dex around the bracket; the cubic
        # spline of log W through them is solved.
        step = CLASSIC_SAMPLE_STEP
        ks = range(math.floor(lo / step) - 2, math.ceil(hi / step) + 3)
        offsets = np.array([round(k * step, 2) for k in ks])
        spline = CubicSpline(offsets, [fixed(d) for d in offsets])
        roots = [r for r in spline.roots(extrapolate=False) if lo - step <= r <= hi + step]
        if not roots:
            return missing
        offset = roots[0]
    return LineAbundance(line, measured, float(offset), ref + float(offset), w0)


def _bracket(f, start: float, step: float):
    """(lo, hi) with f(lo) <= 0 <= f(hi) for f increasing, stepping out from
    start; (None, None) beyond SEARCH_LIMIT."""
    a = start
    fa = f(a)
    if fa == 0:
        return a, a + 1e-9
    direction = 1.0 if fa < 0 else -1.0
    while True:
        b = a + direction * step
        if abs(b) > SEARCH_LIMIT:
            return None, None
        fb = f(b)
        if (fb >= 0) != (fa >= 0):
            return (a, b) if direction > 0 else (b, a)
        a, fa = b, fb
        step *= 1.5
