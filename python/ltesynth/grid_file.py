"""The HDF5 file of a grid of spectra: its layout, written point by point as
results arrive, and read back as arrays in the grid's shape.

Layout (every dataset carries the attributes "units" and "description"):

    attrs        format, program, version, created (UTC, ISO 8601),
                 physics ("classic" or "full") and what it means,
                 description (the TOML), line_list, window, shape, axes,
                 fingerprint; warnings (full: the runs' own, once each)
    axes/<name>  the values along each axis, in the order of attrs["axes"]
    models/      path, title, teff, logg, metallicity, vmac: one per model
    parameters/  model, vmac (classic without broadening axes),
                 offsets/<axis>, broadening/<key>, abundance_offsets:
                 one per point
    wavelength   the spectrum points [A]
    normalised   one spectrum per point (NaN until computed): classic in per
                 cent, full as a fraction of the continuum
    classic:     raw_flux (per point and wavelength), continuum_flux (per point)
    full:        flux, continuum (per point and wavelength)
    status, error, completed_at   one per point

Points are stored flat, in grid order (models, then the offset axes, then
vmac or the broadening axes, the last varying fastest); read_grid reshapes
them to the grid's shape.
"""

from __future__ import annotations

import math
import os
from dataclasses import dataclass, field
from datetime import datetime, timezone

import numpy as np

from . import _core
from .formats import ELEMENT_SYMBOLS, N_ELEMENTS

__all__ = ["GridAxis", "GridData", "GridError", "GridModel", "read_grid"]

FORMAT = "ltesynth grid 3"
PENDING, DONE, FAILED = 0, 1, 2  # per-point state
METALS = "metals"
CLASSIC, FULL = "classic", "full"
N_ELEMENTS_FULL = 92  # the full setting's elements, H-U

PHYSICS = {
    CLASSIC: "classic: the program's run as defined for its 39 elements, with the continuum, "
             "Planck function and continuum flux of the window middle (docs/physics.md)",
    FULL: "full: every element H-U, Barklem & Collet 2016 partition functions, NIST ionisation "
          "energies, Asplund et al. 2009 abundances, continuum and flux at every wavelength "
          "(docs/full-physics.md)",
}

# The broadening keys of a description: (the core's setting, unit, what).
BROADENING = {
    "macroturbulence": ("vmac_rt", "km/s", "radial-tangential macroturbulence zeta (Gray), "
                                           "radial and tangential parts equal"),
    "radial_fraction": ("radial_fraction", "", "share A_R of the radial part of the "
                                               "macroturbulence (A_T = 1 - A_R)"),
    "vsini": ("vsini", "km/s", "rotation v sin i (Gray's rotation profile)"),
    "limb_darkening": ("limb_darkening", "", "linear limb-darkening coefficient eps of the "
                                             "rotation profile, I(mu) = I(1) (1 - eps + eps mu)"),
    "resolution": ("resolving_power", "", "resolving power R of the instrument's Gaussian "
                                          "(FWHM = lambda / R)"),
    "fwhm": ("fwhm_angstrom", "Angstrom", "FWHM of the instrument's Gaussian"),
    "fwhm_kms": ("fwhm_kms", "km/s", "FWHM of the instrument's Gaussian in velocity"),
}


class GridError(ValueError):
    """A grid description, or an output file, that cannot be used."""


_FLUX_NU = "erg s-1 cm-2 Hz-1 sr-1"
_FLUX_LAMBDA = "erg s-1 cm-2 Angstrom-1"
_NOT_DONE = "NaN where the point is not done"
# (units, description) of each dataset; offsets/<axis>, broadening/<key> and
# axes/<axis> are described where they are written.
LAYOUT = {
    "axes/model": ("", "index of the model (into models/) along the model axis"),
    "axes/vmac": ("km/s", "broadening velocities along the vmac axis; NaN: each model's own "
                          "(its value per point in parameters/vmac)"),
    "models/path": ("", "model atmosphere file as named in the grid description"),
    "models/title": ("", "title of the model file (free text)"),
    "models/teff": ("K", "effective temperature as the model file states it (a MARCS header, "
                         "or keyword Teff in the title); NaN where it does not"),
    "models/logg": ("log10(cm s-2)", "log10 surface gravity as the model file states it (a "
                                     "MARCS header, or keyword logg or gravity in the title); "
                                     "NaN where it does not"),
    "models/metallicity": ("dex", "[M/H] or [Fe/H] as the model file states it; NaN where "
                                  "it does not"),
    "models/vmac": ("km/s", "velocity of the classic run's Gaussian as the model gives it "
                            "(2.0 for a model converted from another format); NaN in the "
                            "full setting, which has no such Gaussian"),
    "parameters/model": ("", "index of each point's model into models/"),
    "parameters/vmac": ("km/s", "Gaussian broadening velocity of each point (macroturbulence "
                                "and instrument)"),
    "wavelength": ("Angstrom", "wavelengths (in air) of the spectrum points, 0.01 A apart"),
    "status": ("", f"state of each point: {PENDING} pending, {DONE} done, {FAILED} failed"),
    "error": ("", "message of a point that failed, empty otherwise"),
    "completed_at": ("s", "time each point was written, seconds since 1970-01-01T00:00:00Z "
                          "(Unix time); NaN while pending"),
}
# The spectra of each setting: (name, per wavelength, units, description).
SPECTRA = {
    CLASSIC: (
        ("normalised", True, "percent", "broadened spectrum of each point in per cent of the "
                                        "continuum; " + _NOT_DONE),
        ("raw_flux", True, _FLUX_NU, "emergent flux F_nu / (2 pi) of each point before "
                                     "broadening; " + _NOT_DONE),
        ("continuum_flux", False, _FLUX_NU, "continuum flux F_nu / (2 pi) at the window middle; "
                                            + _NOT_DONE),
    ),
    FULL: (
        ("normalised", True, "1", "broadened flux over broadened continuum of each point (a "
                                  "fraction: 1 is the continuum); " + _NOT_DONE),
        ("flux", True, _FLUX_LAMBDA, "emergent flux F_lambda at the stellar surface of each "
                                     "point, broadened; " + _NOT_DONE),
        ("continuum", True, _FLUX_LAMBDA, "the same without lines, broadened alike; "
                                          + _NOT_DONE),
    ),
}


def _describe(dataset, units: str, description: str) -> None:
    dataset.attrs["units"] = units
    dataset.attrs["description"] = description


def _label(dataset, *names: str) -> None:
    for dim, name in zip(dataset.dims, names):
        dim.label = name


def _offset_what(name: str) -> str:
    return "every element with Z > 2" if name == METALS else name


def create(f, grid, points: list, fingerprint: str) -> None:
    """Writes the parameters of a new grid file; the spectra come later
    (create_spectra)."""
    import h5py
    string = h5py.string_dtype()
    n = len(points)
    full = grid.physics == FULL
    f.attrs["format"] = FORMAT
    f.attrs["program"] = "ltesynth"
    f.attrs["version"] = _core.VERSION
    f.attrs["created"] = datetime.now(timezone.utc).isoformat(timespec="seconds").replace(
        "+00:00", "Z")
    f.attrs["fingerprint"] = fingerprint
    f.attrs["physics"] = grid.physics
    f.attrs["physics_description"] = PHYSICS[grid.physics]
    f.attrs["description"] = grid.description
    f.attrs["line_list"] = grid.line_list_name
    f.attrs["window"] = np.array(grid.window)
    f.attrs["shape"] = np.array(grid.shape)
    f.attrs["axes"] = grid.axis_names

    def put(name: str, data, dtype=None, *dims: str, layout=None):
        d = f.create_dataset(name, data=data, dtype=dtype)
        _describe(d, *(layout or LAYOUT[name]))
        _label(d, *dims)
        return d

    put("axes/model", np.arange(len(grid.models), dtype=np.int32), None, "model")
    for name, values in grid.axes.items():
        put(f"axes/{name}", np.array(values), None, name,
            layout=("dex", f"offsets of {_offset_what(name)} along this axis, added to the "
                           f"other axes' and to the base offsets"
                    + (" ([M/H] of the run)" if full and name == METALS else "")))
    if grid.has_vmac_axis:
        put("axes/vmac", np.array(grid.vmac if grid.vmac else [math.nan]), None, "vmac")
    for key, values in grid.broadening.items():
        _, unit, what = BROADENING[key]
        put(f"axes/{key}", np.array(values), None, key, layout=(unit, f"{what}, along this axis"))

    put("models/path", grid.model_paths, string, "model")
    put("models/title", [m.title for m in grid.models], string, "model")
    for name in ("teff", "logg", "metallicity", "vmac"):
        put(f"models/{name}", np.array([getattr(m, name) for m in grid.models]), None, "model")

    put("parameters/model", np.array([p.model for p in points], dtype=np.int32), None, "point")
    if grid.has_vmac_axis:
        put("parameters/vmac", np.array([grid.models[p.model].vmac if p.vmac is None else p.vmac
                                         for p in points]), None, "point")
    for k, name in enumerate(grid.axes):
        put(f"parameters/offsets/{name}", np.array([p.offsets[k] for p in points]), None, "point",
            layout=("dex", f"offset of {_offset_what(name)} of each point (axis {name})"))
    for k, key in enumerate(grid.broadening):
        _, unit, what = BROADENING[key]
        put(f"parameters/broadening/{key}", np.array([p.broadening[k] for p in points]), None,
            "point", layout=(unit, f"{what} of each point (axis {key})"))
    _create_abundance_offsets(f, grid, points)

    for name, dtype, fill in (("status", np.int8, PENDING), ("error", string, None),
                              ("completed_at", float, np.nan)):
        d = f.create_dataset(name, shape=(n,), dtype=dtype, fillvalue=fill)
        _describe(d, *LAYOUT[name])
        _label(d, "point")
    for name, per_wavelength, units, description in SPECTRA[grid.physics]:
        if not per_wavelength:
            d = f.create_dataset(name, shape=(n,), dtype=float, fillvalue=np.nan)
            _describe(d, units, description)
            _label(d, "point")


def _create_abundance_offsets(f, grid, points: list) -> None:
    n = len(points)
    if grid.physics == FULL:
        columns = N_ELEMENTS_FULL
        data = np.array([grid.element_offsets(p.offsets) for p in points]).reshape(n, columns)
        layout = ("dex", "offsets of each point from the solar abundances of Asplund et al. "
                         "(2009, ARA&A 47, 481) (log eps, H = 12) of Z = 1..92, the metals' "
                         "[M/H] included; columns named by the attribute elements")
    else:
        columns = N_ELEMENTS
        data = np.array([grid.offsets(p.offsets) for p in points]).reshape(n, columns)
        layout = ("dex", "offsets of each point added to the reference log abundances (log "
                         "eps, H = 12) of Z = 1..82, as the run reads them (0.01 dex); columns "
                         "named by the attribute elements")
    d = f.create_dataset("parameters/abundance_offsets", data=data)
    _describe(d, *layout)
    _label(d, "point", "element")
    d.attrs["elements"] = list(ELEMENT_SYMBOLS[1:columns + 1])
    d.attrs["atomic_numbers"] = np.arange(1, columns + 1, dtype=np.int32)
    if grid.physics == CLASSIC:
        d.attrs["reference_log_abundances"] = np.asarray(_core.REFERENCE_LOG_ABUNDANCES)


def create_spectra(f, physics: str, wavelength: np.ndarray, points: int) -> dict:
    """The wavelength and the spectrum datasets of each point, made when the
    first spectrum arrives (the wavelength points follow from the window
    alone)."""
    m = len(wavelength)
    made = {"wavelength": f.create_dataset("wavelength", data=wavelength)}
    _describe(made["wavelength"], *LAYOUT["wavelength"])
    _label(made["wavelength"], "wavelength")
    for name, per_wavelength, units, description in SPECTRA[physics]:
        if per_wavelength:
            made[name] = f.create_dataset(name, shape=(points, m), dtype=float, chunks=(1, m),
                                          fillvalue=np.nan)
            _describe(made[name], units, description)
            _label(made[name], "point", "wavelength")
    return made


# ---------------------------------------------------------------- reading

@dataclass(frozen=True)
class GridAxis:
    """One axis of a grid: its name ("model", "metals", an element symbol,
    "vmac", a broadening key such as "vsini"), the values along it, their
    unit and what they are."""

    name: str
    values: np.ndarray
    unit: str
    description: str

    def __len__(self) -> int:
        return len(self.values)


@dataclass(frozen=True)
class GridModel:
    """A model of the grid: its file, title, the parameters it states
    (Teff [K], log g [cgs], [M/H] [dex]; NaN where it does not) and the
    velocity of the classic run's Gaussian [km/s] (NaN in the full
    setting)."""

    path: str
    title: str
    teff: float
    logg: float
    metallicity: float
    vmac: float


@dataclass
class GridData:
    """A grid file read into memory, the per-point arrays in the grid's
    shape (one entry per axis, in the order of axes):

    physics             "classic" or "full": which physics made the spectra
    wavelength          (n,) [A]
    normalised          shape + (n,): classic in per cent of the continuum,
                        full as a fraction of it (see units)
    raw_flux            classic: shape + (n,) [erg s-1 cm-2 Hz-1 sr-1]
    continuum_flux      classic: shape, at the window middle
    flux, continuum     full: shape + (n,) [erg s-1 cm-2 A-1], broadened
    vmac                shape [km/s], the classic Gaussian's velocity of each
                        point (None where there is no vmac axis)
    broadening          {key: shape} the broadening values of each point
    abundance_offsets   shape + (82,) classic, (92,) full [dex], columns
                        named by elements
    status, error       shape: 0 pending, 1 done, 2 failed; failure messages
    warnings            the full setting's warnings (lines not synthesised)
    Spectra of points not done are NaN; those the setting does not make are
    None. units maps these names to units."""

    path: str
    axes: tuple[GridAxis, ...]
    models: tuple[GridModel, ...]
    wavelength: np.ndarray
    normalised: np.ndarray
    raw_flux: np.ndarray | None
    continuum_flux: np.ndarray | None
    vmac: np.ndarray | None
    abundance_offsets: np.ndarray
    elements: tuple[str, ...]
    status: np.ndarray
    error: np.ndarray
    units: dict[str, str] = field(default_factory=dict)
    version: str = ""
    created: str = ""
    line_list: str = ""
    window: tuple[float, float] = (math.nan, math.nan)
    description: str = ""
    physics: str = CLASSIC
    flux: np.ndarray | None = None
    continuum: np.ndarray | None = None
    broadening: dict[str, np.ndarray] = field(default_factory=dict)
    warnings: tuple[str, ...] = ()

    @property
    def shape(self) -> tuple[int, ...]:
        return tuple(len(a) for a in self.axes)

    def axis(self, name: str) -> GridAxis:
        for a in self.axes:
            if a.name == name:
                return a
        raise KeyError(f"the grid has no axis {name!r} (axes: "
                       f"{', '.join(a.name for a in self.axes)})")

    def index(self, **values) -> tuple:
        """The index of the points with the given axis values, e.g.
        grid.normalised[grid.index(metals=0.0, vmac=3.0)]; an axis not named
        is kept whole. A model is named by its index, its path or the file
        name of its path."""
        index: list = [slice(None)] * len(self.axes)
        for name, value in values.items():
            k = self.axes.index(self.axis(name))
            index[k] = self._position(self.axes[k], value)
        return tuple(index)

    def _position(self, axis: GridAxis, value) -> int:
        if axis.name == "model" and isinstance(value, str):
            for m, model in enumerate(self.models):
                if value in (model.path, os.path.basename(model.path)):
                    return m
            raise KeyError(f"no model {value!r} in the grid")
        if axis.name == "model":
            return int(value)
        hits = np.flatnonzero(np.isclose(axis.values, float(value), rtol=0, atol=1e-9))
        if not len(hits):
            raise KeyError(f"{value!r} is not on the axis {axis.name} "
                           f"({', '.join(f'{v:g}' for v in axis.values)})")
        return int(hits[0])

    def __repr__(self) -> str:
        axes = ", ".join(f"{a.name}={len(a)}" for a in self.axes)
        done = int(np.sum(self.status == DONE))
        return (f"GridData({self.path!r}, {self.physics}: {axes}; {len(self.wavelength)} "
                f"wavelengths; {done} of {self.status.size} points done)")


def read_grid(path: str | os.PathLike) -> GridData:
    """Reads a grid file written by run_grid into arrays of the grid's shape."""
    import h5py
    name = os.fspath(path)
    try:
        f = h5py.File(path, "r")
    except OSError as e:
        raise GridError(f"{name}: cannot be opened as an HDF5 file ({e})") from None
    with f:
        found = f.attrs.get("format")
        if found != FORMAT:
            raise GridError(f"{name}: is not a grid file of this version of ltesynth "
                            f"(format {found!r}, expected {FORMAT!r})")
        physics = str(f.attrs["physics"])
        shape = tuple(int(n) for n in f.attrs["shape"])
        axes = []
        for axis_name in f.attrs["axes"]:
            d = f[f"axes/{axis_name}"]
            axes.append(GridAxis(str(axis_name), d[:], str(d.attrs["units"]),
                                 str(d.attrs["description"])))
        titles = f["models/title"].asstr()[:]
        models = tuple(
            GridModel(p, t, float(te), float(lg), float(mh), float(v))
            for p, t, te, lg, mh, v in zip(f["models/path"].asstr()[:], titles,
                                           f["models/teff"][:], f["models/logg"][:],
                                           f["models/metallicity"][:], f["models/vmac"][:]))

        def per_point(data, trailing: tuple = ()):
            return data.reshape(shape + trailing)

        wavelength = f["wavelength"][:] if "wavelength" in f else np.zeros(0)  # none computed yet
        n = len(wavelength)
        spectra: dict = {}
        units = {"wavelength": LAYOUT["wavelength"][0]}
        for key, per_wavelength, unit, _ in SPECTRA[physics]:
            units[key] = unit
            if not per_wavelength:
                spectra[key] = per_point(f[key][:])
            elif key in f:
                spectra[key] = per_point(f[key][:], (n,))
            else:
                spectra[key] = np.zeros(shape + (0,))
        offsets = f["parameters/abundance_offsets"]
        units["abundance_offsets"] = str(offsets.attrs["units"])
        vmac = None
        if "parameters/vmac" in f:
            vmac = per_point(f["parameters/vmac"][:])
            units["vmac"] = str(f["parameters/vmac"].attrs["units"])
        broadening = {}
        for key in f.get("parameters/broadening", {}):
            d = f[f"parameters/broadening/{key}"]
            broadening[key] = per_point(d[:])
            units[key] = str(d.attrs["units"])
        return GridData(
            path=name, axes=tuple(axes), models=models, wavelength=wavelength,
            normalised=spectra["normalised"], raw_flux=spectra.get("raw_flux"),
            continuum_flux=spectra.get("continuum_flux"), vmac=vmac,
            abundance_offsets=per_point(offsets[:], (offsets.shape[1],)),
            elements=tuple(str(e) for e in offsets.attrs["elements"]),
            status=per_point(f["status"][:]), error=per_point(f["error"].asstr()[:]),
            units=units, version=str(f.attrs["version"]), created=str(f.attrs["created"]),
            line_list=str(f.attrs["line_list"]),
            window=tuple(float(w) for w in f.attrs["window"]),
            description=str(f.attrs["description"]), physics=physics,
            flux=spectra.get("flux"), continuum=spectra.get("continuum"), broadening=broadening,
            warnings=tuple(str(w) for w in f.attrs.get("warnings", ())))
