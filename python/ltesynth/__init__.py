"""ltesynth: synthetic spectra of plane-parallel LTE model atmospheres.

    import ltesynth
    result = ltesynth.synthesize("examples/sun/MODEL.DAT", "examples/sun/galah_6490-6510.lst",
                                 "examples/sun/ELMNT.txt")
    result.wavelength, result.normalised      # Angstrom, per cent of the continuum

Rebroadened (macroturbulence, rotation, resolution) without a new run:
    ltesynth.broaden(result, vmac=3.5, vsini=1.9, resolution=80000)

Inputs are files in the program's formats or objects (Model, LineList,
Abundances) read, changed and written with read_*/write_*. read_line_list and
read_model also read VALD, MOOG, Turbospectrum and Kurucz line lists and MARCS
and Kurucz-style models (convert writes them as the program's files). Plots:
plot_spectrum, or "/usr/bin/python3 -m ltesynth plot SYNROT.DAT -o spectrum.png".
Grids of spectra (in this process, or on Dask when large; either physics
setting, broadening as axes): run_grid, or "/usr/bin/python3 -m ltesynth grid
grid.toml"; read back with read_grid.
What a run does silently (lines left out, offsets that change nothing, values
rounded to the files' decimals) comes as a SynthesisWarning.
Fits to an observed spectrum: fit_spectrum (or "ltesynth fit"); equivalent
widths and abundances from them: equivalent_widths, abundances_from_widths.
"""

from ._interpreter import check_numpy as _check_numpy
from ._interpreter import explain_core_import as _explain_core_import

_check_numpy()
try:
    from ._core import VERSION, InputError, RunError
except ImportError as _error:
    raise _explain_core_import(_error) from _error
from .broadening import broaden
from .formats import (
    ELEMENT_SYMBOLS, Abundances, Conversion, Line, LineList, LineRecord, Model, ModelRecord,
    Spectrum, convert, read_abundances, read_krz, read_kurucz, read_line_list, read_marcs,
    read_model, read_moog, read_spectrum, read_turbospectrum, read_vald, write_abundances,
    write_line_list, write_model,
)
from .full import FullResult, PreparedSynthesis, synthesize_full
from .synthesis import RunInputs, SynthesisResult, SynthesisWarning, synthesize

__version__ = VERSION

__all__ = [
    "Abundances", "Conversion", "ELEMENT_SYMBOLS", "FitResult", "FitValue", "FitWarning",
    "FullResult", "GridData", "GridError", "InputError", "Line", "LineList", "LineRecord",
    "Model", "ModelRecord", "PreparedSynthesis", "RunError", "RunInputs", "Spectrum",
    "SynthesisResult", "SynthesisWarning", "VERSION", "abundances_from_widths", "broaden",
    "convert", "equivalent_widths", "fit_spectra", "fit_spectrum", "plot_spectrum",
    "read_abundances", "read_grid", "read_krz", "read_kurucz", "read_line_list", "read_marcs",
    "read_model", "read_moog", "read_observed", "read_spectrum", "read_turbospectrum",
    "read_vald", "read_width_table", "residual_rms", "run_grid", "shift_to_rest",
    "strongest_lines", "synthesize", "synthesize_full",
    "write_abundances", "write_line_list", "write_model",
]

_PLOTTING = ("plot_spectrum", "read_observed", "residual_rms", "shift_to_rest", "strongest_lines")
_GRID = ("GridData", "GridError", "read_grid", "run_grid")
_FITTING = ("FitResult", "FitValue", "FitWarning", "fit_spectrum", "fit_spectra")
_WIDTHS = ("abundances_from_widths", "equivalent_widths", "read_width_table")


def __getattr__(name: str):
    # matplotlib is imported only when a plot is asked for: it takes longer
    # to import than a small synthesis takes to run.
    if name in _PLOTTING:
        from . import plotting
        return getattr(plotting, name)
    # Likewise the grids, which bring in dask and h5py.
    if name in _GRID:
        from . import grid
        return getattr(grid, name)
    # The fits and the curves of growth, which bring in scipy.
    if name in _FITTING:
        from . import fit_batch, fitting
        return getattr(fit_batch if name == "fit_spectra" else fitting, name)
    if name in _WIDTHS:
        from . import line_widths
        return getattr(line_widths, name)
    raise AttributeError(f"module 'ltesynth' has no attribute {name!r}")
