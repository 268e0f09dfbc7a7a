#!/usr/bin/env python3
"""Generate src/atmosphere/pfcoef_table.inc from data/partition.

The partition function of each species is Irwin's fit
    ln U = a1 + a2 x + a3 x^2 + a4 x^3 + a5 x^4 + a6 x^5,   x = ln(T/K),
stored in single precision.  Rows come from the 1996 Irwin file
(irwin_coefficients.txt), except the rare-earth rows that the 2007 revision
refitted to Sneden/Lawler level data (irwin_coefficients_2007_rows.txt); those
agree far better with the Barklem & Collet (2016) partition functions.  Every
species without a fit (and Mg III, whose fit is all zero) gets six zeros, so
U = exp(0) = 1.

Each coefficient is rounded exactly (not via double) from the source decimal to
the nearest single-precision number and written as the shortest C++ float
literal that reads back to that number; the compiler then reproduces the same
value and it widens to double without further change.

Usage:
    gen_partition_table.py           write the table
    gen_partition_table.py --check   exit 1 if the checked-in table differs
"""

import argparse
import math
import struct
import sys
from fractions import Fraction
from pathlib import Path

from generated_files import write_or_check

ROOT = Path(__file__).resolve().parent.parent
DATA = ROOT / "data" / "partition"
OUT = ROOT / "src" / "atmosphere" / "pfcoef_table.inc"

NZ = 82  # H .. Pb
NSTAGE = 3  # neutral, singly, doubly ionised
NCOEF = 6

SYMBOLS = (
    "H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni "
    "Cu Zn Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I "
    "Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt "
    "Au Hg Tl Pb"
).split()
assert len(SYMBOLS) == NZ
ROMAN = ("I", "II", "III")


# --- exact single-precision rounding ---------------------------------------

def _f32(x: float) -> float:
    """Round a double to single precision (round to nearest, ties to even)."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def _f32_step(x: float, up: bool) -> float:
    """Adjacent single-precision number above (up) or below x (x finite f32)."""
    bits = struct.unpack("<I", struct.pack("<f", x))[0]
    if x == 0.0:
        bits = 0x00000001 if up else 0x80000001
    elif (x > 0.0) == up:
        bits += 1
    else:
        bits -= 1
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def _f32_mantissa_even(x: float) -> bool:
    return struct.unpack("<I", struct.pack("<f", x))[0] % 2 == 0


def nearest_f32(decimal: str) -> float:
    """Single-precision number nearest to the decimal string, ties to even.

    Going decimal -> double -> float can round twice; here the candidate from
    that path and its two neighbours are compared with the exact decimal value.
    """
    exact = Fraction(decimal)
    guess = _f32(float(decimal))
    best = None
    for c in (_f32_step(guess, False), guess, _f32_step(guess, True)):
        d = abs(Fraction(c) - exact)
        if best is None or d < best[0] or (d == best[0] and _f32_mantissa_even(c)):
            best = (d, c)
    return best[1]


def shortest_literal(v: float) -> str:
    """Shortest decimal that reads back as the single-precision number v.

    Printed like Python's repr (positional for 1e-4 <= |v| < 1e16, otherwise
    with an exponent) and with an 'f' suffix: a C++ float literal.
    """
    if v == 0.0:
        return "0.0f"
    for digits in range(1, 10):
        mant_exp = "%.*e" % (digits - 1, v)
        if nearest_f32(mant_exp) == v:
            break
    else:  # nine significant digits always identify a float
        raise AssertionError(v)
    mant, exp = mant_exp.split("e")
    exp = int(exp)
    sign = "-" if mant.startswith("-") else ""
    ds = mant.lstrip("-").replace(".", "").rstrip("0") or "0"
    if -4 <= exp < 16:
        if exp < 0:
            body = "0." + "0" * (-exp - 1) + ds
        elif exp + 1 >= len(ds):
            body = ds + "0" * (exp + 1 - len(ds)) + ".0"
        else:
            body = ds[: exp + 1] + "." + ds[exp + 1 :]
    else:
        body = ds[0] + ("." + ds[1:] if len(ds) > 1 else "") + "e%+03d" % exp
    return sign + body + "f"


# --- data files ----------------------------------------------------------------

def read_rows(path: Path):
    """{(Z, stage): (species, [six decimal strings], flag)} from a coefficient file."""
    rows = {}
    for line in path.read_text().splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        f = line.split()
        if len(f) != 10:
            sys.exit(f"{path.name}: malformed line: {line!r}")
        key = (int(f[0]), int(f[1]))
        if key in rows:
            sys.exit(f"{path.name}: duplicate row {key}")
        rows[key] = (f[2], f[3:9], f[9])
    return rows


def build_table():
    """List of (Z, stage, [six floats], source label) for all 82 x 3 rows."""
    irwin = read_rows(DATA / "irwin_coefficients.txt")
    irwin_f32 = read_rows(DATA / "irwin_coefficients_f32.txt")
    revised = read_rows(DATA / "irwin_coefficients_2007_rows.txt")

    # Cross-checks of the data files against each other.
    if irwin.keys() != irwin_f32.keys():
        sys.exit("irwin_coefficients.txt and irwin_coefficients_f32.txt list different rows")
    for key, (name, coefs, _) in irwin.items():
        z, s = key
        if name != f"{SYMBOLS[z - 1]}_{ROMAN[s - 1]}":
            sys.exit(f"species {name} does not match Z={z}, stage {s}")
        # The single-precision file must be the same numbers, rounded.
        if [nearest_f32(c) for c in coefs] != [nearest_f32(c) for c in irwin_f32[key][1]]:
            sys.exit(f"{name}: irwin_coefficients_f32.txt disagrees with irwin_coefficients.txt")
    flagged = {k for k, (_, _, flag) in irwin.items() if flag == "R"}
    if flagged != revised.keys():
        sys.exit("rows flagged R in irwin_coefficients.txt != rows of the 2007 file")

    table = []
    for z in range(1, NZ + 1):
        for s in range(1, NSTAGE + 1):
            key = (z, s)
            if key in revised:
                coefs, source = revised[key][1], "2007"
            elif key in irwin:
                coefs, source = irwin[key][1], "1996"
            else:
                coefs, source = ["0"] * NCOEF, "none"
            values = [nearest_f32(c) for c in coefs]
            if all(v == 0.0 for v in values):
                # An all-zero fit (Mg III in the source) carries no information:
                # it is the same U = 1 as an element without a fit.
                source = "none"
            if not all(math.isfinite(v) for v in values):
                sys.exit(f"Z={z} stage {s}: coefficient out of single-precision range")
            table.append((z, s, values, source))
    return table


def render(table) -> str:
    lits = [[shortest_literal(v) for v in values] for _, _, values, _ in table]
    width = [max(len(row[c]) for row in lits) + 1 for c in range(NCOEF)]
    out = [
        "// Generated by tools/gen_partition_table.py from data/partition; do not edit.",
        "// Irwin's fits ln U = sum_{i=1..6} a_i (ln T)^(i-1), single precision, one row",
        "// per element and ionisation stage (I neutral, II, III), ordered by Z then",
        "// stage.  Source: 1996 = Irwin file of 1996, 2007 = rare-earth refit of",
        "// 2007, none = no fit (U = 1; Mg III's fit is all zero in the 1996 file).",
    ]
    for (z, s, _, source), row in zip(table, lits):
        cells = "".join((lit + ",").rjust(w + 1) for lit, w in zip(row, width))
        out.append(f"{cells}  // {z:2d} {SYMBOLS[z - 1]} {ROMAN[s - 1]} ({source})")
    return "\n".join(out) + "\n"


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true",
                    help="compare with the checked-in table instead of writing it")
    args = ap.parse_args()

    return write_or_check([(OUT, render(build_table()))], args.check,
                          f"{OUT.relative_to(ROOT)} is up to date")


if __name__ == "__main__":
    sys.exit(main())
