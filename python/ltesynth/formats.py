"""The input files of a run, and the spectrum files it writes, as Python objects.

The files are fixed-width records. Reading goes through the program's own
reader (in the compiled core), so a file means here exactly what it means to
the console program, and a file it refuses is refused with the same message.
read_line_list and read_model also read other programs' files (VALD, MOOG,
Turbospectrum and Kurucz line lists; MARCS and Kurucz-style models) through
the core's readers; the object says which format it chose (.format) and keeps
the record as read (.source) beside the values the program uses.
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
    "Abundances", "Conversion", "Line", "LineList", "LineRecord", "Model", "ModelRecord",
    "Spectrum", "ELEMENT_SYMBOLS", "convert", "read_abundances", "read_krz", "read_kurucz",
    "read_line_list", "read_marcs", "read_model", "read_moog", "read_spectrum",
    "read_turbospectrum", "read_vald", "write_abundances", "write_line_list", "write_model",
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

# The records of the program's files, as the core describes them:
# {name: (reading layout, [(field, kind, width, decimals), ...])}.
_LAYOUTS = _core.CLASSIC_LAYOUTS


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


def _record(layout: str, values: Iterable[float], what: str,
            rounded: list[str] | None = None) -> str:
    """One record of the program's files, each value under its field of the
    layout; refuses what a field cannot hold. Values that the field rounds
    are described in rounded, when given ("the log gf of line 3 (Fe I
    6710.32) -4.7654 as -4.765")."""
    _, fields = _LAYOUTS[layout]
    out = []
    for value, (name, kind, width, decimals) in zip(values, fields, strict=True):
        label = f"the {name} of {what}"
        if kind == "i":
            out.append(_i(value, width, label))
            continue
        text = _f(value, width, decimals, label)
        # A value is rounded when the field's text reads back as another
        # number; a difference far below the last decimal is the binary
        # representation of the same decimal number, not a rounding.
        if rounded is not None and abs(float(text) - float(value)) > 1e-6 * 10.0 ** -decimals:
            rounded.append(f"{label} {float(value)!r} as {text.strip()}")
        out.append(text)
    return "".join(out)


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
class ModelRecord:
    """A model atmosphere as another program's file gives it (cgs units; per
    depth from the top down, empty arrays where the format has no such
    column; NaN where the header gives no value). log_abundance holds
    log10 N/N_H + 12 of Z = 1..92 (index Z - 1), NaN where none is given."""

    format: str
    format_name: str
    title: str
    teff: float
    log_g: float
    metallicity: float
    alpha: float
    microturbulence: float
    spherical: bool
    radius: float
    mass: float
    log_tau5000: np.ndarray
    log_tau_ross: np.ndarray
    temperature: np.ndarray
    electron_pressure: np.ndarray
    gas_pressure: np.ndarray
    electron_density: np.ndarray
    density: np.ndarray
    column_mass: np.ndarray
    log_abundance: np.ndarray
    warnings: list[str]

    @classmethod
    def _from_core(cls, d: dict) -> ModelRecord:
        d = dict(d)
        d["title"] = _decode(d["title"])
        return cls(**d)


@dataclass
class Model:
    """A plane-parallel model atmosphere ("MODEL.DAT"): per depth, from the
    top down, log10 tau at 5000 A, temperature [K], log10 electron density
    [cm^-3] and microturbulence [km/s]; and the velocity [km/s] of the
    Gaussian broadening applied to the spectrum.

    A model read from another program's file (format "marcs" or "krz") holds
    its conversion to these values (notes says how it was made) and the
    record as read (source)."""

    log_tau5: np.ndarray
    temperature: np.ndarray
    log_ne: np.ndarray
    vturb: np.ndarray
    vmac: float
    title: str = ""
    format: str = field(default="classic", compare=False)
    source: ModelRecord | None = field(default=None, compare=False, repr=False)
    notes: list[str] = field(default_factory=list, compare=False, repr=False)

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
        return Model(self.log_tau5, self.temperature, self.log_ne, self.vturb, self.vmac, self.title,
                     self.format, self.source, list(self.notes))

    @classmethod
    def from_text(cls, text: str | bytes, name: str = "MODEL.DAT") -> Model:
        data = text if isinstance(text, bytes) else _encode(text)
        d = _core.read_model(name, data)
        return cls(d["log_tau5"], d["temperature"], d["log_ne"], d["vturb"], d["vmac"],
                   _decode(d["title"]).rstrip(" "))

    def to_text(self, rounded: list[str] | None = None) -> str:
        """The "MODEL.DAT" text; values the file rounds are described in
        rounded, when given."""
        rows = [_title(self.title, "the model title"),
                _record("number of depth points", [self.ndepth], "the model")]
        for d in range(self.ndepth):
            rows.append(_record("depth row", [self.log_tau5[d], self.temperature[d],
                                              self.log_ne[d], self.vturb[d]], f"depth {d + 1}",
                                rounded))
        rows.append(_record("broadening velocity", [self.vmac], "the model", rounded))
        return "\n".join(rows) + "\n"


def read_model(path: PathLike, *, format: str | None = None, vmac: float = 2.0,
               vturb: float | None = None, log_tau_range: tuple[float, float] = (-4.0, 1.5),
               depths: int = 41, title: str = "") -> Model:
    """Reads a model atmosphere: the program's own "MODEL.DAT", or a MARCS
    ".mod" or Kurucz-style ".krz" model, recognised from the content (or
    named: format="classic", "marcs" or "krz"). Another program's model is
    converted as "ltesynth convert" converts it (depths evenly spaced in log
    tau5000 over log_tau_range, T and log Ne interpolated; vturb the model's
    unless given; vmac a choice; docs/file-formats.md). InputError for a file
    the program refuses or does not recognise."""
    name = os.fspath(path)
    data = _load(path)
    chosen = format or _core.detect_model_format(name, data) or ""
    if chosen == "classic":
        return Model.from_text(data, name)
    d = _core.read_model_any(name, data, chosen, vmac, vturb, log_tau_range[0], log_tau_range[1],
                             depths, title)
    model = Model.from_text(d["classic"], name)
    model.source = ModelRecord._from_core(d["record"])
    model.format = model.source.format
    model.notes = list(d["notes"])
    return model


def read_marcs(path: PathLike, **options) -> Model:
    """read_model of a MARCS ".mod" model (options as read_model's)."""
    return read_model(path, format="marcs", **options)


def read_krz(path: PathLike, **options) -> Model:
    """read_model of a Kurucz-style ".krz" deck; its log tau5000 scale is
    computed from the column mass with the program's continuous opacity."""
    return read_model(path, format="krz", **options)


def write_model(model: Model, path: PathLike) -> None:
    _write(path, model.to_text())


# ---------------------------------------------------------------- line list

@dataclass
class LineRecord:
    """One line as another program's list gives it. Wavelength in Angstrom,
    air above 2000 A (wavelength_as_read and medium as in the file);
    energies in eV (e_up, j_low, j_up, lande NaN when not given); log_gf with
    the isotopic fraction included (log_isotope_fraction is what the reader
    added). Damping: radiative_kind "none" or "log gamma" (log10 Gamma_rad
    [s^-1]); stark_kind "none" or "log gamma per electron" (log10 Gamma_4/N_e
    at 10^4 K); vdw_kind "none", "log gamma6" (log10 Gamma_6/N_H at 10^4 K),
    "ABO" (vdw_value = sigma.alpha, abo_sigma, abo_alpha), "Unsold factor" or
    "log C6"."""

    species: str
    z: int
    charge: int
    isotope: int
    wavelength: float
    wavelength_as_read: float
    medium_as_read: str
    e_low: float
    e_up: float
    j_low: float
    j_up: float
    log_gf: float
    log_isotope_fraction: float
    radiative_kind: str
    log_gamma_rad: float
    stark_kind: str
    log_gamma_stark: float
    vdw_kind: str
    vdw_value: float
    abo_sigma: float
    abo_alpha: float
    lande: float
    source_line: int


@dataclass
class Line:
    """One line record. code is Z.ss (atomic number, then the ion stage in two
    decimals: 26.00 = Fe I, 26.01 = Fe II); the damping constants are log10
    values, 0.0 where not given (the program then uses classical radiative
    damping and its own estimates).

    A line read from a file carries the classic filter's verdict on it
    ("kept", "element not synthesised", ...); one read from another program's
    list carries that record (source) and what the classic record could not
    hold exactly (notes: (reason, detail) pairs)."""

    code: float
    wavelength: float  # air, Angstrom
    elow: float  # lower excitation potential, eV
    loggf: float
    log_gamma_rad: float = 0.0
    log_gamma_stark: float = 0.0
    log_gamma_vdw: float = 0.0
    verdict: str | None = field(default=None, compare=False, repr=False)
    source: LineRecord | None = field(default=None, compare=False, repr=False)
    notes: list[tuple[str, str]] = field(default_factory=list, compare=False, repr=False)

    @property
    def z(self) -> int:
        return _core.element_of(self.code)

    @property
    def stage(self) -> int:
        """0 for neutral, 1 for singly ionised, ..., as the program reads the
        two decimals of the code."""
        return _core.stage_of(self.code)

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
        """Whether the program computes this line (the classic filter keeps
        it: neutral or singly ionised lines of the elements it has data for)."""
        return _core.classic_verdict(self.code) == _core.VERDICT_KEPT

    def _values(self) -> list[float]:
        return [self.code, self.wavelength, self.elow, self.loggf, self.log_gamma_rad,
                self.log_gamma_stark, self.log_gamma_vdw]

    def record(self, n: int = 0, rounded: list[str] | None = None) -> str:
        """The line's record in the program's line-list layout; values the
        layout rounds are described in rounded, when given."""
        return _record("line record", self._values(),
                       f"line {n} ({self.label})" if n else "the line", rounded)


@dataclass
class LineList:
    """A line list: the wavelength window [A] to synthesise and the line
    records (all of them, also those the program skips).

    A list read from another program's file (format "vald", "moog",
    "turbospectrum", "kurucz") is written for its window as "ltesynth
    convert" writes it: the lines within margin [A] of the window, sorted,
    at most the 999 strongest (docs/file-formats.md); its window must then
    be set. skipped counts the records the reader skipped on purpose
    (molecules) by species."""

    window: tuple[float, float] | None
    lines: list[Line] = field(default_factory=list)
    title: str = ""
    velocity: float = 0.0  # carried in the file, not used by the program
    format: str = "classic"
    format_name: str = ""
    margin: float = 5.0
    warnings: list[str] = field(default_factory=list, repr=False)
    skipped: dict[str, int] = field(default_factory=dict, repr=False)
    isotope_scaling: str = field(default="", repr=False)

    def __post_init__(self) -> None:
        if self.window is not None:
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
        """A list in the program's own layout, every record with its verdict."""
        data = text if isinstance(text, bytes) else _encode(text)
        d = _core.read_line_list(name, data)
        lines = [Line(*(float(v) for v in row), verdict=verdict)
                 for row, verdict in zip(d["records"], d["verdicts"], strict=True)]
        return cls(tuple(d["window"]), lines, _decode(d["title"]).rstrip(" "), d["velocity"])

    @classmethod
    def from_other(cls, text: str | bytes, name: str = "line list", *, format: str | None = None,
                   medium: str | None = None, window: tuple[float, float] | None = None,
                   margin: float = 5.0, t_ref: float = 1e4) -> LineList:
        """A list in another program's format (recognised, or named)."""
        data = text if isinstance(text, bytes) else _encode(text)
        d = _core.read_line_list_any(name, data, format or "", medium or "", t_ref)
        cols = d["lines"]
        lines = []
        for k, values in enumerate(d["classic"]):
            record = LineRecord(
                species=cols["species"][k], z=int(cols["z"][k]), charge=int(cols["charge"][k]),
                isotope=int(cols["isotope"][k]), wavelength=float(cols["wavelength"][k]),
                wavelength_as_read=float(cols["wavelength_as_read"][k]),
                medium_as_read=cols["medium_as_read"][k], e_low=float(cols["e_low"][k]),
                e_up=float(cols["e_up"][k]), j_low=float(cols["j_low"][k]),
                j_up=float(cols["j_up"][k]), log_gf=float(cols["log_gf"][k]),
                log_isotope_fraction=float(cols["log_isotope_fraction"][k]),
                radiative_kind=cols["radiative_kind"][k],
                log_gamma_rad=float(cols["log_gamma_rad"][k]), stark_kind=cols["stark_kind"][k],
                log_gamma_stark=float(cols["log_gamma_stark"][k]), vdw_kind=cols["vdw_kind"][k],
                vdw_value=float(cols["vdw_value"][k]), abo_sigma=float(cols["abo_sigma"][k]),
                abo_alpha=float(cols["abo_alpha"][k]), lande=float(cols["lande"][k]),
                source_line=int(cols["source_line"][k]))
            lines.append(Line(*(float(v) for v in values), source=record,
                              notes=list(d["classic_notes"][k])))
        skipped: dict[str, int] = {}
        for species, _reason, count in d["skipped"]:
            skipped[species] = skipped.get(species, 0) + count
        return cls(window, lines, _decode(d["title"])[:TITLE_WIDTH], 0.0, d["format"],
                   d["format_name"], margin, list(d["warnings"]), skipped, d["isotope_scaling"])

    def classic(self, window: tuple[float, float] | None = None) -> LineList:
        """The list as the program's own line list for window (default its
        own): for a list of another format, the lines written by the
        conversion rule (each line's verdict set: "kept", or why it is not
        written); for the program's own list, a copy."""
        window = self.window if window is None else (float(window[0]), float(window[1]))
        if window is None:
            raise ValueError(f"a {self.format_name or self.format} list needs a window "
                             f"(wavelengths in A) before it becomes the program's line list")
        if self.format == "classic":
            return LineList(window, list(self.lines), self.title, self.velocity)
        records = np.array([ln._values() for ln in self.lines], dtype=float).reshape(-1, 7)
        sel = _core.select_classic_lines(records, window[0], window[1], self.margin)
        for line, verdict in zip(self.lines, sel["verdicts"], strict=True):
            line.verdict = verdict
        return LineList(window, [self.lines[k] for k in sel["written"]], self.title, self.velocity)

    def to_text(self, rounded: list[str] | None = None) -> str:
        """The text of the program's line list; values its layout rounds
        are described in rounded, when given (a list of another format is
        converted first, and the conversion's rounding is its rule, not
        described)."""
        if self.format != "classic":
            return self.classic().to_text()
        if self.window is None:
            raise ValueError("the line list needs a window (wavelengths in A)")
        rows = [_title(self.title, "the line-list title"),
                _record("wavelength window", self.window, "the line list", rounded),
                _record("velocity", [self.velocity], "the line list"),
                _record("number of line records", [len(self.lines)], "the line list")]
        rows += [line.record(n, rounded) for n, line in enumerate(self.lines, 1)]
        return "\n".join(rows) + "\n"


def read_line_list(path: PathLike, *, format: str | None = None, medium: str | None = None,
                   window: tuple[float, float] | None = None, margin: float = 5.0,
                   t_ref: float = 1e4) -> LineList:
    """Reads a line list: the program's own, or a VALD3 extract, a MOOG,
    Turbospectrum or Kurucz gfall list, recognised from the content (or
    named: format="classic", "vald", "moog", "turbospectrum", "kurucz").
    The list says which format it chose (.format, .format_name).

    For another program's list: medium ("air" or "vacuum") of the
    wavelengths where the format does not state it; window and margin [A]
    choose the lines the program's line list will hold (set .window later
    if not given here); t_ref [K] is where ABO and C6 van der Waals widths
    are matched to the program's T^0.3 form. InputError for a file the
    program refuses or does not recognise."""
    name = os.fspath(path)
    data = _load(path)
    chosen = format or _core.detect_line_format(name, data)
    if chosen == "classic":
        line_list = LineList.from_text(data, name)
        if window is not None:
            line_list.window = (float(window[0]), float(window[1]))
        return line_list
    return LineList.from_other(data, name, format=chosen, medium=medium, window=window,
                               margin=margin, t_ref=t_ref)


def read_vald(path: PathLike, **options) -> LineList:
    """read_line_list of a VALD3 extract (options as read_line_list's)."""
    return read_line_list(path, format="vald", **options)


def read_moog(path: PathLike, **options) -> LineList:
    """read_line_list of a MOOG line list."""
    return read_line_list(path, format="moog", **options)


def read_turbospectrum(path: PathLike, **options) -> LineList:
    """read_line_list of a Turbospectrum atomic line list."""
    return read_line_list(path, format="turbospectrum", **options)


def read_kurucz(path: PathLike, **options) -> LineList:
    """read_line_list of a Kurucz gfall-format list."""
    return read_line_list(path, format="kurucz", **options)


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

    def to_text(self, rounded: list[str] | None = None) -> str:
        """The "ELMNT.txt" text; offsets the file rounds (to 0.01 dex) are
        described in rounded, when given."""
        return "".join(_record("abundance offset", [z, v], f"{ELEMENT_SYMBOLS[z]} (Z = {z})",
                               rounded) + "\n"
                       for z, v in enumerate(self.offsets, 1))


def read_abundances(path: PathLike) -> Abundances:
    return Abundances.from_text(_load(path), os.fspath(path))


def write_abundances(abundances: Abundances | Mapping | Iterable[float], path: PathLike) -> None:
    _write(path, Abundances.coerce(abundances).to_text())


# ---------------------------------------------------------------- conversion

@dataclass
class Conversion:
    """What convert did: the format read, the summary (rules applied, counts
    by reason) and, for a line list, one report line per line the run will
    drop or approximate."""

    format_name: str
    is_model: bool
    summary: list[str]
    report: list[str]


def convert(input: PathLike, output: PathLike, *, window: tuple[float, float] | None = None,
            report: PathLike | None = None, format: str | None = None, medium: str | None = None,
            margin: float = 5.0, t_ref: float = 1e4, title: str = "", vmac: float = 2.0,
            vturb: float | None = None, log_tau_range: tuple[float, float] = (-4.0, 1.5),
            depths: int = 41) -> Conversion:
    """Converts another program's model atmosphere or line list into the
    program's own file, as "ltesynth convert" does: a model becomes a
    "MODEL.DAT", a line list the program's line list for window (required).
    report, if given, receives the summary and the report lines."""
    w = None if window is None else (float(window[0]), float(window[1]))
    d = _core.convert_file(os.fspath(input), format or "", medium or "", w, margin, t_ref, title,
                           vmac, vturb, log_tau_range[0], log_tau_range[1], depths)
    _write(output, _decode(d["text"]))
    result = Conversion(d["format_name"], d["is_model"], list(d["summary"]), list(d["report"]))
    if report is not None:
        _write(report, "".join(f"# {s}\n" for s in result.summary)
               + "".join(f"{r}\n" for r in result.report))
    return result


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
