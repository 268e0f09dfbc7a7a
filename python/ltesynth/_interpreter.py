"""Clear messages for an interpreter that cannot run the package: one
without numpy, or another Python than the compiled core was built for (its
file name carries the interpreter's tag, e.g. "cpython-311-x86_64-linux-gnu",
and another Python does not even look for it)."""

from __future__ import annotations

import importlib.machinery
import sys
from pathlib import Path

DEFAULT_PYTHON = "/usr/bin/python3"


def _built_for() -> str:
    """The interpreter named by the build, or the usual one."""
    try:
        from ._build_info import PYTHON, PYTHON_VERSION
    except ImportError:
        return DEFAULT_PYTHON
    return f"{PYTHON} (Python {PYTHON_VERSION})"


def _this_python() -> str:
    return f"{sys.executable or 'python'} (Python {sys.version.split()[0]})"


def check_numpy() -> None:
    """Raises ImportError naming the remedy when numpy cannot be imported:
    the compiled core hands its results over as numpy arrays."""
    try:
        import numpy  # noqa: F401
    except ImportError as e:
        raise ImportError(
            f"ltesynth needs numpy, which this interpreter, {_this_python()}, cannot import "
            f"({e}). Run it with the Python the package was built for, {_built_for()}, "
            f"or install numpy for this one ({sys.executable or 'python3'} -m pip install numpy)."
        ) from e


def explain_core_import(error: ImportError) -> ImportError:
    """A clearer ImportError for a compiled core that cannot be loaded."""
    here = Path(__file__).parent
    built = sorted(p.name for p in here.glob("_core.*") if p.suffix in (".so", ".pyd"))
    loadable = [name for name in built
                if any(name == "_core" + s for s in importlib.machinery.EXTENSION_SUFFIXES)]
    if not built:
        return ImportError(f"ltesynth's compiled core (_core) is missing from {here}: build the "
                           f"package with CMake (cmake --build --preset release) and put "
                           f"build/release/python on PYTHONPATH")
    if not loadable:
        return ImportError(
            f"ltesynth's compiled core was built for another Python ({', '.join(built)}); "
            f"this interpreter is {_this_python()}. Run it with {_built_for()}, or build the "
            f"package for this one (cmake -DPython3_EXECUTABLE={sys.executable} ...).")
    return ImportError(
        f"ltesynth's compiled core {loadable[0]} could not be loaded by {_this_python()}: "
        f"{error}. It was built for {_built_for()}.")
