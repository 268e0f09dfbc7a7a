"""The HDF5 file of a grid of spectra: its layout, written point by point as
results arrive, and read back as arrays in the grid's shape.

Layout (every dataset carries the attributes "units" and "description"):

    attrs        format, program, version, created (UTC, ISO 8601),
                 description (the TOML), line_list, window, shape, axes,
                 fingerprint
    axes/<name>  the values along each axis, in the order of attrs["axes"]
    models/      path, title, teff, logg, metallicity, vmac: one per model
    parameters/  model, vmac, offsets/<axis>, abundance_offsets: one per point
    wavelength   the spectrum points [A]
    normalised, raw_flux   one spectrum per point (NaN until computed)
    continuum_flux, status, error, completed_at   one per point

Points are stored flat, in grid order (models, then the offset axes, then
vmac, the last varying fastest); read_grid reshapes them to the grid's shape.
"""

from __future__ import annotations

import math
import os
from dataclasses import dataclass, field
from datetime import datetime, timezone

import numpy as np

from . import _core
from .formats import ELEMENT_SYMBOLS, N_ELEMENTS
from .model_title import stellar_parameters

__all__ = ["GridAxis", "GridData", "GridError", "GridModel", "read_grid"]

FORMAT = "ltesynth grid 2"
PENDING, DONE, FAILED = 0, 1, 2  # per-point state
METALS = "metals"



class GridError(ValueError):
    """A grid description, or an output file, that cannot be used."""


_FLUX_UNITS = "erg s-1 cm-2 Hz-1 sr-1"
# (units, description) of each dataset; offsets/<axis> and axes/<axis> are
# described where they are written.
LAYOUT = {
    "axes/model": ("", "index of the model (into models/) along the model axis"),
    "axes/vmac": ("km/s", "broadening velocities along the vmac axis; NaN: each model's own "
                          "(its value per point in parameters/vmac)"),
    "models/path": ("", "model atmosphere file as named in the grid description"),
    "models/title": ("", "first record of the model file (free text)"),
    "models/teff": ("K", "effective temperature as the model title states it "
                         "(keyword Teff); NaN where the title does not state it"),
    "models/logg": ("log10(cm s-2)", "log10 surface gravity as the model title states it "
                                     "(keyword logg or gravity); NaN where it does not"),
    "models/metallicity": ("dex", "[M/H] or [Fe/H] as the model title states it; NaN where "
                                  "it does not"),
    "models/vmac": ("km/s", "the model file's own broadening velocity"),
    "parameters/model": ("", "index of each point's model into models/"),
    "parameters/vmac": ("km/s", "Gaussian broadening velocity of each point (macroturbulence "
                                "and instrument)"),
    "parameters/abundance_offsets": (
        "dex", "offsets of each point added to the reference log abundances (log eps, H = 12) "
               "of Z = 1..82, as the run reads them (0.01 dex); columns named by the "
               "attribute elements"),
    "wavelength": ("Angstrom", "wavelengths (in air) of the spectrum points, 0.01 A apart"),
    "normalised": ("percent", "broadened spectrum of each point in per cent of the continuum; "
                              "NaN where the point is not done"),
    "raw_flux": (_FLUX_UNITS, "emergent flux F_nu / (2 pi) of each point before broadening; "
                              "NaN where the point is not done"),
    "continuum_flux": (_FLUX_UNITS, "continuum flux F_nu / (2 pi) at the window middle; NaN "
                                    "where the point is not done"),
    "status": ("", f"state of each point: {PENDING} pending, {DONE} done, {FAILED} failed"),
    "error": ("", "message of a point that failed, empty otherwise"),
    "completed_at": ("s", "time each point was written, seconds since 1970-01-01T00:00:00Z "
                          "(Unix time); NaN while pending"),
}


def _describe(dataset, units: str, description: str) -> None:
    dataset.attrs["units"] = units
    dataset.attrs["description"] = description


def _label(dataset, *names: str) -> None:
    for dim, name in zip(dataset.dims, names):
        dim.label = name


def create(f, grid, points: list, fingerprint: str) -> None:
    """Writes the parameters of a new grid file; the spectra come later
    (create_spectra)."""
    import h5py
    string = h5py.string_dtype()
    n = len(points)
    f.attrs["format"] = FORMAT
    f.attrs["program"] = "ltesynth"
    f.attrs["version"] = _core.VERSION
    f.attrs["created"] = datetime.now(timezone.utc).isoformat(timespec="seconds").replace(
        "+00:00", "Z")
    f.attrs["fingerprint"] = fingerprint
    f.attrs["description"] = grid.description
    f.attrs["line_list"] = grid.line_list_name
    f.attrs["window"] = np.array(grid.window)
    f.attrs["shape"] = np.array(grid.shape)
    f.attrs["axes"] = ["model", *grid.axes, "vmac"]

    def put(name: str, data, dtype=None, *dims: str):
        d = f.create_dataset(name, data=data, dtype=dtype)
        _describe(d, *LAYOUT[name])
        _label(d, *dims)
        return d

    put("axes/model", np.arange(len(grid.models), dtype=np.int32), None, "model")
    for name, values in grid.axes.items():
        what = "every element with Z > 2" if name == METALS else name
        d = f.create_dataset(f"axes/{name}", data=np.array(values))
        _describe(d, "dex", f"offsets of {what} along this axis, added to the other axes' and "
                            f"to the base offsets")
        _label(d, name)
    put("axes/vmac", np.array(grid.vmac if grid.vmac else [math.nan]), None, "vmac")

    stated = [stellar_parameters(m.title) for m in grid.models]
    put("models/path", grid.model_paths, string, "model")
    put("models/title", [m.title for m in grid.models], string, "model")
    put("models/teff", np.array([s.teff for s in stated]), None, "model")
    put("models/logg", np.array([s.logg for s in stated]), None, "model")
    put("models/metallicity", np.array([s.metallicity for s in stated]), None, "model")
    put("models/vmac", np.array([m.vmac for m in grid.models]), None, "model")

    put("parameters/model", np.array([m for m, _, _ in points], dtype=np.int32), None, "point")
    put("parameters/vmac", np.array([grid.models[m].vmac if v is None else v
                                     for m, _, v in points]), None, "point")
    for k, name in enumerate(grid.axes):
        d = f.create_dataset(f"parameters/offsets/{name}",
                             data=np.array([c[k] for _, c, _ in points]))
        what = "every element with Z > 2" if name == METALS else name
        _describe(d, "dex", f"offset of {what} of each point (axis {name})")
        _label(d, "point")
    d = put("parameters/abundance_offsets",
            np.array([grid.offsets(c) for _, c, _ in points]).reshape(n, N_ELEMENTS),
            None, "point", "element")
    d.attrs["elements"] = list(ELEMENT_SYMBOLS[1:N_ELEMENTS + 1])
    d.attrs["atomic_numbers"] = np.arange(1, N_ELEMENTS + 1, dtype=np.int32)
    d.attrs["reference_log_abundances"] = np.asarray(_core.REFERENCE_LOG_ABUNDANCES)

    for name, dtype, fill in (("status", np.int8, PENDING), ("error", string, None),
                              ("completed_at", float, np.nan),
                              ("continuum_flux", float, np.nan)):
        d = f.create_dataset(name, shape=(n,), dtype=dtype, fillvalue=fill)
        _describe(d, *LAYOUT[name])
        _label(d, "point")


def create_spectra(f, wavelength: np.ndarray, points: int) -> dict:
    """The wavelength and the two spectrum datasets, made when the first
    spectrum arrives (the wavelength points follow from the window alone)."""
    m = len(wavelength)
    made = {"wavelength": f.create_dataset("wavelength", data=wavelength)}
    _describe(made["wavelength"], *LAYOUT["wavelength"])
    _label(made["wavelength"], "wavelength")
    for name in ("normalised", "raw_flux"):
        made[name] = f.create_dataset(name, shape=(points, m), dtype=float, chunks=(1, m),
                                      fillvalue=np.nan)
        _describe(made[name], *LAYOUT[name])
        _label(made[name], "point", "wavelength")
    return made


# ---------------------------------------------------------------- reading

@dataclass(frozen=True)
class GridAxis:
    """One axis of a grid: its name ("model", "metals", an element symbol,
    "vmac"), the values along it, their unit and what they are."""

    name: str
    values: np.ndarray
    unit: str
    description: str

    def __len__(self) -> int:
        return len(self.values)


@dataclass(frozen=True)
class GridModel:
    """A model of the grid: its file, title, the parameters its title states
    (Teff [K], log g [cgs], [M/H] [dex]; NaN where it does not) and its own
    broadening velocity [km/s]."""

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

    wavelength          (n,) [A]
    normalised          shape + (n,) [per cent of the continuum]
    raw_flux            shape + (n,) [erg s-1 cm-2 Hz-1 sr-1]
    continuum_flux      shape
    vmac                shape [km/s], the broadening velocity of each point
    abundance_offsets   shape + (82,) [dex], columns named by elements
    status, error       shape: 0 pending, 1 done, 2 failed; failure messages
    Spectra of points not done are NaN. units maps these names to units."""

    path: str
    axes: tuple[GridAxis, ...]
    models: tuple[GridModel, ...]
    wavelength: np.ndarray
    normalised: np.ndarray
    raw_flux: np.ndarray
    continuum_flux: np.ndarray
    vmac: np.ndarray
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
        return (f"GridData({self.path!r}: {axes}; {len(self.wavelength)} wavelengths; "
                f"{done} of {self.status.size} points done)")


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

        def per_point(dataset, trailing: tuple = ()):
            return dataset.reshape(shape + trailing)

        if "wavelength" in f:
            wavelength = f["wavelength"][:]
            normalised = f["normalised"][:]
            raw_flux = f["raw_flux"][:]
        else:  # no point computed yet
            wavelength = np.zeros(0)
            normalised = raw_flux = np.zeros((int(np.prod(shape)), 0))
        n = len(wavelength)
        offsets = f["parameters/abundance_offsets"]
        units = {key: str(f[key].attrs["units"]) for key in (
            "wavelength", "normalised", "raw_flux", "continuum_flux") if key in f}
        units["vmac"] = str(f["parameters/vmac"].attrs["units"])
        units["abundance_offsets"] = str(offsets.attrs["units"])
        return GridData(
            path=name, axes=tuple(axes), models=models, wavelength=wavelength,
            normalised=per_point(normalised, (n,)), raw_flux=per_point(raw_flux, (n,)),
            continuum_flux=per_point(f["continuum_flux"][:]),
            vmac=per_point(f["parameters/vmac"][:]),
            abundance_offsets=per_point(offsets[:], (offsets.shape[1],)),
            elements=tuple(str(e) for e in offsets.attrs["elements"]),
            status=per_point(f["status"][:]), error=per_point(f["error"].asstr()[:]),
            units=units, version=str(f.attrs["version"]), created=str(f.attrs["created"]),
            line_list=str(f.attrs["line_list"]),
            window=tuple(float(w) for w in f.attrs["window"]),
            description=str(f.attrs["description"]))

