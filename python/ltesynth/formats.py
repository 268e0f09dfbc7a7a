"""The input files of a run, and the spectrum files it writes, as Python objects.

The files are fixed-width records. Reading goes through the program's own
reader (in the compiled core), so a file means here exactly what it means to
the console program, and a file it refuses is refused with the same message.
Writing uses the program's own Fortran-style editing of numbers, so a written
file is laid out exactly as the readers expect; values are rounded to the
decimals of their field (e.g. temperatures to 0.1 K), and a value that does
not fit its field raises ValueError instead of being written as asterisks.

Texts cross to the core as bytes; titles are decoded with "surrogateescape",
so a title in any 8-bit encoding is written back byte for byte.
"""

from __future__ import annotations

import math
import os
from collections.abc import Iterable, Mapping
from dataclasses import dataclass, field

import numpy as np

from . import _core
from ._core import InputError

__all__ = [
    "Abundances", "Line", "LineList", "Model", "Spectrum", "ELEMENT_SYMBOLS",
    "read_abundances", "read_line_list", "read_model", "read_spectrum",
    "write_abundances", "write_line_list", "write_model",
]

PathLike = str | os.PathLike

# Chemical symbols by atomic number (index 0 unused).
ELEMENT_SYMBOLS = (
    "", "H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al", "Si", "P",
    "S", "Cl", "Ar", "K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",
    "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W", "Re",
    "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U",
)
_ROMAN = ("I", "II", "III", "IV", "V", "VI")

N_ELEMENTS = _core.MAX_ELEMENT  # abundance offsets for Z = 1..82
TITLE_WIDTH = 80


# ---------------------------------------------------------------- text helpers

def _decode(data: bytes) -> str:
    return data.decode("utf-8", errors="surrogateescape")


def _encode(text: str) -> bytes:
    return text.encode("utf-8", errors="surrogateescape")


def _load(path: PathLike, name: str | None = None) -> bytes:
    """The bytes of an input file; a file that cannot be opened raises
    InputError worded as the console program words it."""
    name = os.fspath(path) if name is None else name
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        reason = "it is a directory" if isinstance(e, IsADirectoryError) else os.strerror(e.errno)
        raise InputError(f'cannot open input file "{name}": {reason}') from None


def _f(value: float, width: int, decimals: int, what: str) -> str:
    """value under Fw.d; refuses what the field cannot hold."""
    value = float(value)
    text = _core.edit_f(value, width, decimals) if math.isfinite(value) else "*"
    if "*" in text:
        raise ValueError(f"{what} = {value!r} does not fit the field F{width}.{decimals}")
    return text


def _i(value: int, width: int, what: str) -> str:
    text = _core.edit_i(int(value), width)
    if "*" in text:
        raise ValueError(f"{what} = {value!r} does not fit the field I{width}")
    return text


def _title(title: str, what: str) -> str:
    if "\n" in title or "\r" in title:
        raise ValueError(f"{what} must be a single line")
    if len(_encode(title)) > TITLE_WIDTH:
        raise ValueError(f"{what} is longer than {TITLE_WIDTH} bytes, the width of its record")
    return title


def _short(title: str, width: int = 40) -> str:
    """A title cut for a repr."""
    return title if len(title) <= width else title[:width - 3] + "..."


def _write(path: PathLike, text: str) -> None:
    with open(path, "wb") as f:
        f.write(_encode(text))


# ---------------------------------------------------------------- model atmosphere

@dataclass
class Model:
    """A plane-parallel model atmosphere ("MODEL.DAT"): per depth, from the
    top down, log10 tau at 5000 A, temperature [K], log10 electron density
    [cm^-3] and microturbulence [km/s]; and the velocity [km/s] of the
    Gaussian broadening applied to the spectrum."""

    log_tau5: np.ndarray
    temperature: np.ndarray
    log_ne: np.ndarray
    vturb: np.ndarray
    vmac: float
    title: str = ""

    def __post_init__(self) -> None:
        for name in ("log_tau5", "temperature", "log_ne", "vturb"):
            setattr(self, name, np.array(getattr(self, name), dtype=float).reshape(-1))
        n = {len(self.log_tau5), len(self.temperature), len(self.log_ne), len(self.vturb)}
        if len(n) != 1:
            raise ValueError("log_tau5, temperature, log_ne and vturb must have one value per depth")
        self.vmac = float(self.vmac)

    @property
    def ndepth(self) -> int:
        return len(self.log_tau5)

    def __len__(self) -> int:
        """The number of depths."""
        return self.ndepth

    def __repr__(self) -> str:
        t = self.temperature
        span = f", T {t.min():.0f}-{t.max():.0f} K" if len(t) else ""
        return (f"Model({_short(self.title)!r}, {self.ndepth} depths{span}, "
                f"vmac {self.vmac:.1f} km/s)")

    def copy(self) -> Model:
        return Model(self.log_tau5, self.temperature, self.log_ne, self.vturb, self.vmac, self.title)

    @classmethod
    def from_text(cls, text: str | bytes, name: str = "MODEL.DAT") -> Model:
        data = text if isinstance(text, bytes) else _encode(text)
        d = _core.read_model(name, data)
        return cls(d["log_tau5"], d["temperature"], d["log_ne"], d["vturb"], d["vmac"],
                   _decode(d["title"]).rstrip(" "))

    def to_text(self) -> str:
        rows = [_title(self.title, "the model title"), _i(self.ndepth, 10, "the number of depths")]
        for d in range(self.ndepth):
            rows.append(_f(self.log_tau5[d], 10, 4, f"log tau5000 at depth {d + 1}")
                        + _f(self.temperature[d], 10, 1, f"the temperature at depth {d + 1}")
                        + _f(self.log_ne[d], 10, 4, f"log ne at depth {d + 1}")
                        + _f(self.vturb[d], 10, 1, f"vturb at depth {d + 1}"))
        rows.append(_f(self.vmac, 10, 1, "the broadening velocity"))
        return "\n".join(rows) + "\n"


def read_model(path: PathLike) -> Model:
    """Reads a model atmosphere file; InputError for a file the program refuses."""
    return Model.from_text(_load(path), os.fspath(path))


def write_model(model: Model, path: PathLike) -> None:
    _write(path, model.to_text())


# ---------------------------------------------------------------- line list

@dataclass
class Line:
    """One line record. code is Z.ss (atomic number, then the ion stage in two
    decimals: 26.00 = Fe I, 26.01 = Fe II); the damping constants are log10
    values, 0.0 where not given (the program then uses classical radiative
    damping and its own estimates)."""

    code: float
    wavelength: float  # air, Angstrom
    elow: float  # lower excitation potential, eV
    loggf: float
    log_gamma_rad: float = 0.0
    log_gamma_stark: float = 0.0
    log_gamma_vdw: float = 0.0

    @property
    def z(self) -> int:
        return int(self.code)

    @property
    def stage(self) -> int:
        """0 for neutral, 1 for singly ionised; the 0.001 keeps a stage 01
        held as 0.00999... at 1, as the program does."""
        return int(((self.code - self.z) + 0.001) * 100)

    @property
    def species(self) -> str:
        symbol = ELEMENT_SYMBOLS[self.z] if 0 < self.z < len(ELEMENT_SYMBOLS) else f"Z{self.z}"
        roman = _ROMAN[self.stage] if 0 <= self.stage < len(_ROMAN) else f"+{self.stage}"
        return f"{symbol} {roman}"

    @property
    def label(self) -> str:
        return f"{self.species} {self.wavelength:.2f}"

    @property
    def treated(self) -> bool:
        """Whether the program computes this line: neutral or singly ionised
        lines of the elements it has partition functions for."""
        return self.stage <= 1 and self.z in _core.TREATED_ELEMENTS

    def record(self, n: int = 0) -> str:
        what = f"line {n}" if n else "the line"
        return (_f(self.code, 9, 2, f"the element code of {what}")
                + _f(self.wavelength, 10, 3, f"the wavelength of {what}")
                + _f(self.elow, 8, 3, f"the excitation potential of {what}")
                + _f(self.loggf, 8, 3, f"log gf of {what}")
                + _f(self.log_gamma_rad, 7, 2, f"log gamma_rad of {what}")
                + _f(self.log_gamma_stark, 7, 2, f"log gamma_Stark of {what}")
                + _f(self.log_gamma_vdw, 7, 2, f"log gamma_vdW of {what}"))


@dataclass
class LineList:
    """A line list: the wavelength window [A] to synthesise and the line
    records (all of them, also those the program skips)."""

    window: tuple[float, float]
    lines: list[Line] = field(default_factory=list)
    title: str = ""
    velocity: float = 0.0  # carried in the file, not used by the program

    def __post_init__(self) -> None:
        self.window = (float(self.window[0]), float(self.window[1]))
        self.lines = list(self.lines)

    def __len__(self) -> int:
        """The number of line records (also those the program skips)."""
        return len(self.lines)

    def __repr__(self) -> str:
        return (f"LineList({_short(self.title)!r}, {self.window[0]:.2f}-{self.window[1]:.2f} A, "
                f"{len(self.lines)} lines)")

    def nearest(self, wavelength: float, species: str | None = None) -> Line:
        """The line nearest to wavelength, optionally only of one species
        ("Fe I"); for picking a line to change."""
        candidates = [ln for ln in self.lines if species is None or ln.species == species]
        if not candidates:
            raise LookupError(f"no {species} line in the list")
        return min(candidates, key=lambda ln: abs(ln.wavelength - wavelength))

    @classmethod
    def from_text(cls, text: str | bytes, name: str = "line list") -> LineList:
        data = text if isinstance(text, bytes) else _encode(text)
        d = _core.read_line_list(name, data)
        lines = [Line(*(float(v) for v in row)) for row in d["records"]]
        return cls(tuple(d["window"]), lines, _decode(d["title"]).rstrip(" "), d["velocity"])

    def to_text(self) -> str:
        rows = [_title(self.title, "the line-list title"),
                _f(self.window[0], 10, 2, "the window start") + _f(self.window[1], 10, 2, "the window end"),
                _f(self.velocity, 10, 1, "the velocity"),
                _i(len(self.lines), 10, "the number of lines")]
        rows += [line.record(n) for n, line in enumerate(self.lines, 1)]
        return "\n".join(rows) + "\n"


def read_line_list(path: PathLike) -> LineList:
    return LineList.from_text(_load(path), os.fspath(path))


def write_line_list(line_list: LineList, path: PathLike) -> None:
    _write(path, line_list.to_text())


# ---------------------------------------------------------------- abundances

class Abundances:
    """Offsets [dex] added to the program's reference log abundances of the
    elements Z = 1..82 ("ELMNT.txt"); all zero is the reference mixture.
    Indexed by atomic number or chemical symbol: ab[3] = ab["Li"]."""

    def __init__(self, offsets: Iterable[float] | Mapping | None = None):
        self.offsets = np.zeros(N_ELEMENTS)
        if isinstance(offsets, Mapping):
            for key, value in offsets.items():
                self[key] = value
        elif offsets is not None:
            values = np.array(offsets, dtype=float).reshape(-1)
            if len(values) != N_ELEMENTS:
                raise ValueError(f"abundance offsets need one value for each Z = 1..{N_ELEMENTS}, "
                                 f"got {len(values)}")
            self.offsets[:] = values

    @staticmethod
    def _index(key: int | str) -> int:
        z = ELEMENT_SYMBOLS.index(key) if isinstance(key, str) and key in ELEMENT_SYMBOLS else key
        if not isinstance(z, (int, np.integer)) or not 1 <= z <= N_ELEMENTS:
            raise KeyError(f"{key!r} is not an element with Z = 1..{N_ELEMENTS}")
        return int(z) - 1

    def __getitem__(self, key: int | str) -> float:
        return float(self.offsets[self._index(key)])

    def __setitem__(self, key: int | str, value: float) -> None:
        self.offsets[self._index(key)] = float(value)

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Abundances) and bool(np.array_equal(self.offsets, other.offsets))

    def __repr__(self) -> str:
        changed = {ELEMENT_SYMBOLS[z + 1]: v for z, v in enumerate(self.offsets) if v != 0}
        return f"Abundances({changed})"

    def copy(self) -> Abundances:
        return Abundances(self.offsets)

    @classmethod
    def coerce(cls, value: Abundances | Mapping | Iterable[float] | None) -> Abundances:
        return value if isinstance(value, Abundances) else cls(value)

    @classmethod
    def from_text(cls, text: str | bytes, name: str = "ELMNT.txt") -> Abundances:
        data = text if isinstance(text, bytes) else _encode(text)
        return cls(_core.read_abundances(name, data))

    def to_text(self) -> str:
        return "".join(_i(z, 3, "the atomic number") + _f(v, 7, 2, f"the offset of Z = {z}") + "\n"
                       for z, v in enumerate(self.offsets, 1))


def read_abundances(path: PathLike) -> Abundances:
    return Abundances.from_text(_load(path), os.fspath(path))


def write_abundances(abundances: Abundances | Mapping | Iterable[float], path: PathLike) -> None:
    _write(path, Abundances.coerce(abundances).to_text())


# ---------------------------------------------------------------- spectrum files

@dataclass
class Spectrum:
    """A spectrum file of a run: "SYNROT.DAT" (kind "normalised", per cent of
    the continuum, broadened) or "SYNFLX.DAT" (kind "raw", emergent flux per
    unit frequency divided by 2 pi, before broadening)."""

    wavelength: np.ndarray
    flux: np.ndarray
    kind: str
    window: tuple[float, float]


def read_spectrum(path: PathLike) -> Spectrum:
    """Reads SYNROT.DAT or SYNFLX.DAT, told apart by the exponent of the raw
    flux column."""
    name = os.fspath(path)
    records = _load(path).split(b"\n")
    if not records or not records[0].strip():
        raise InputError(f"{name}: the file is empty")

    def fields(layout: str, k: int) -> list:
        try:
            return _core.read_fields(layout, records[k].rstrip(b"\r"))
        except ValueError as e:
            raise InputError(f"{name}, line {k + 1}, {e}") from None

    wend, wstart, n = fields("(2f20.5,i10)", 0)
    if len(records) - 1 < n or (len(records) - 1 == n and records[n] == b""):
        raise InputError(f"{name}: the file ends before its {n} spectrum points")
    raw = b"E" in records[1][10:].upper() if n else False
    layout = "(f10.3,f12.3)" if raw else "(2f10.3)"
    table = np.array([fields(layout, k) for k in range(1, n + 1)], dtype=float).reshape(n, 2)
    return Spectrum(table[:, 0], table[:, 1], "raw" if raw else "normalised", (wstart, wend))
