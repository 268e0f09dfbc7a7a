#!/usr/bin/env python3
"""Generate the Voigt-function tables and the reference fixture.

Writes two files from first principles with mpmath:

  src/lines/voigt_tables.inc   the tabulated coefficients H0, H1, H2 of the
                               small-damping expansion
                               H(a, v) = H0(v) + a H1(v) + a^2 H2(v) + ...
  src/lines/faddeeva_nodes.inc w(z) of the Faddeeva function, correctly
                               rounded, at the nodes z = j/8 + i (1/2 + k/8)
                               (j = 0..64, k = 0..60) from which the profile
                               near the centre of strongly damped lines is
                               expanded in Taylor series
  tests/data/voigt_reference.txt
                               Re w(v + i a) of the Faddeeva function at a
                               set of (a, v) points, an independent reference
                               for the tests.

The tables are rounded decimally, with fewer decimals in the core where the
values are of order one and more in the wings where they are small; that
rounding, and the linear interpolation between the nodes, set the accuracy of
the expansion for small damping.  Five H1 entries are held one unit in the
last place off the correctly rounded value: they are part of the reference
line profiles this code reproduces bit for bit, so the script writes them as
they are and checks that each is off by exactly that one unit.

Usage:
  gen_voigt_tables.py           rewrite both files
  gen_voigt_tables.py --check   exit non-zero if a checked-in file differs
                                from what this script produces
"""

import argparse
import os
import sys

from generated_files import write_or_check

try:
    import mpmath
    from mpmath import mp, mpf
except ImportError:  # pragma: no cover - depends on the machine
    mpmath = None

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES_PATH = os.path.join(ROOT, "src", "lines", "voigt_tables.inc")
NODES_PATH = os.path.join(ROOT, "src", "lines", "faddeeva_nodes.inc")
FIXTURE_PATH = os.path.join(ROOT, "tests", "data", "voigt_reference.txt")

# Working precision for the table functions (decimal digits).  The values are
# rounded to at most 7 decimals, so 50 digits leave no doubt about a rounding.
TABLE_DPS = 50

# H1 entries held one unit in the last place off the correctly rounded value:
# tenths of v -> literal.  Each must differ from the rounded value by exactly
# one unit in its last decimal; the script refuses anything else.
H1_HELD = {
    31: "0.072129",    # v = 3.1, rounded 0.072128
    38: "0.044098",    # v = 3.8, rounded 0.044099
    50: "0.024081",    # v = 5.0, rounded 0.024080
    102: "0.005503",   # v = 10.2, rounded 0.0055029
    110: "0.0047217",  # v = 11.0, rounded 0.0047218
}


# ---------------------------------------------------------------------------
# Table functions (exact, evaluated at v = tenths / 10).

def h0(v):
    return mpmath.exp(-v * v)


def dawson(v):
    # F(v) = exp(-v^2) * integral_0^v exp(t^2) dt = sqrt(pi)/2 exp(-v^2) erfi(v)
    return mpmath.sqrt(mpmath.pi) / 2 * mpmath.exp(-v * v) * mpmath.erfi(v)


def h1(v):
    # First-order (in a) term of H(a, v): -(2/sqrt(pi)) (1 - 2 v F(v)).
    # It is -2/sqrt(pi) at the centre, changes sign near v = 0.92 and falls
    # off as 1/(sqrt(pi) v^2) in the wings: the Lorentzian wing of the line.
    return -2 / mpmath.sqrt(mpmath.pi) * (1 - 2 * v * dawson(v))


def h2(v):
    return (1 - 2 * v * v) * mpmath.exp(-v * v)


def decimals(tenths, core, mid, far=None):
    """Number of decimals for an entry at v = tenths / 10."""
    if tenths <= 19:
        return core
    if far is not None and tenths > 70:
        return far
    return mid


def round_decimal(x, places):
    """x rounded to `places` decimals, as a decimal string without trailing
    zeros (at least one digit after the point); never '-0.0'."""
    scaled = int(mpmath.nint(x * mpf(10) ** places))
    sign = "-" if scaled < 0 else ""
    digits = str(abs(scaled)).rjust(places + 1, "0")
    text = digits[:-places] + "." + digits[-places:]
    text = text.rstrip("0")
    if text.endswith("."):
        text += "0"
    return sign + text if scaled != 0 else "0.0"


def last_place_units(a, b, places):
    """Difference of two decimal strings in units of the `places`-th decimal."""
    return int(mpmath.nint((mpf(a) - mpf(b)) * mpf(10) ** places))


def build_tables():
    mp.dps = TABLE_DPS
    core_grid = list(range(0, 41))                            # v = 0.0 .. 4.0
    wing_grid = list(range(42, 121, 2))                       # v = 4.2 .. 12.0
    h0_rows, h1_rows, h2_rows = [], [], []
    for k in core_grid:
        v = mpf(k) / 10
        h0_rows.append((k, round_decimal(h0(v), decimals(k, 6, 7))))
        h2_rows.append((k, round_decimal(h2(v), decimals(k, 4, 5))))
    for k in core_grid + wing_grid:
        v = mpf(k) / 10
        places = decimals(k, 5, 6, 7)
        text = round_decimal(h1(v), places)
        if k in H1_HELD:
            held = H1_HELD[k]
            if abs(last_place_units(held, text, places)) != 1 or len(held) - 2 > places:
                sys.exit(f"held H1 entry at v = {k / 10} ({held}) is not one unit "
                         f"in the last place from the rounded {text}")
            text = held
        h1_rows.append((k, text))
    assert len(h0_rows) == 41 and len(h1_rows) == 81 and len(h2_rows) == 41
    return h0_rows, h1_rows, h2_rows


def format_table(name, rows, comment):
    lines = [f"// {comment}", f"constexpr float {name}[{len(rows)}] = {{"]
    for k, text in rows:
        lines.append(f"    {text}f,  // v = {k // 10}.{k % 10}")
    lines.append("};")
    return "\n".join(lines)


def tables_text():
    h0_rows, h1_rows, h2_rows = build_tables()
    parts = [
        "// Generated by tools/gen_voigt_tables.py -- do not edit; rerun the script.",
        "// Coefficients of the small-damping expansion of the Voigt function,",
        "// H(a, v) = H0(v) + a H1(v) + a^2 H2(v) + O(a^3), rounded decimally and",
        "// written as float literals (the expansion widens them to double).",
        "",
        format_table("kH0", h0_rows,
                     "H0 = exp(-v^2), v = 0.0 .. 4.0 step 0.1 (6 decimals below v = 2, 7 from 2)."),
        "",
        format_table("kH1", h1_rows,
                     "H1 = -(2/sqrt(pi)) (1 - 2 v F(v)), F Dawson's integral; v = 0.0 .. 4.0 step "
                     "0.1,\n// then 4.2 .. 12.0 step 0.2 (5 decimals below v = 2, 6 to v = 7, 7 beyond)."),
        "",
        format_table("kH2", h2_rows,
                     "H2 = (1 - 2 v^2) exp(-v^2), v = 0.0 .. 4.0 step 0.1 (4 decimals below v = 2, "
                     "5 from 2)."),
        "",
    ]
    return "\n".join(parts)


# ---------------------------------------------------------------------------
# Reference H(a, v) = Re w(v + i a), w(z) = exp(-z^2) erfc(-i z).

def faddeeva_re(a, v, dps):
    """Re w(v + i a) at the exact binary values of the doubles a and v."""
    with mp.workdps(dps):
        z = mpmath.mpc(mpf(v), mpf(a))
        if a == 0:
            return mpmath.exp(-mpf(v) ** 2)
        return mpmath.re(mpmath.exp(-z * z) * mpmath.erfc(-1j * z))


def reference(a, v):
    """Re w at 40 digits, confirmed by a second evaluation at 60 digits."""
    lo = faddeeva_re(a, v, 40)
    hi = faddeeva_re(a, v, 60)
    with mp.workdps(60):
        if abs(lo - hi) > abs(hi) * mpf(10) ** -30:
            sys.exit(f"reference H({a!r}, {v!r}) not stable: {lo} vs {hi}")
    return hi


# Expansion check: damping a <= 0.5, v from the centre through the far wing,
# including points between table nodes and on the branch edges v = 4 and 12.
EXPANSION_A = [0.0, 0.001, 0.01, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5]
EXPANSION_V = [0.0, 0.05, 0.1, 0.25, 0.5, 0.75, 0.92, 1.0, 1.25, 1.5, 1.75, 2.0, 2.35,
               2.5, 3.0, 3.45, 3.95, 4.0, 4.1, 4.5, 5.0, 5.55, 6.0, 7.0, 7.1, 8.0, 9.3,
               10.0, 11.0, 11.9, 12.0, 13.0, 15.0, 17.5, 20.0]

# Accurate branch: a just above 0.5 to 1e4 and v from 0 to 1e3, on log grids
# (quarter decades), plus the first double above 0.5 at the centre.
def quarter_decades(first, last):
    """10^(k/4) for k = first .. last, rounded to 15 significant digits."""
    return [float(mpmath.nstr(mpf(10) ** (mpf(k) / 4), 15)) for k in range(first, last + 1)]


def accurate_grid():
    a_list = [0.5000000000000001, 0.6, 0.8] + quarter_decades(0, 16)   # to 1e4
    v_list = [0.0] + quarter_decades(-8, 12)                          # 1e-2 .. 1e3
    return a_list, v_list


def fixture_text():
    lines = [
        "# Generated by tools/gen_voigt_tables.py -- do not edit; rerun the script.",
        "# H(a, v) = Re w(v + i a), w(z) = exp(-z^2) erfc(-i z), evaluated with mpmath",
        "# at 60 significant digits at the exact binary values of a and v and",
        "# rounded to 17 significant digits.",
        "# kind: E = point for the small-damping expansion (a <= 0.5),",
        "#       A = point for the accurate branch (a > 0.5).",
        "# kind a v H",
    ]
    for kind, (a_list, v_list) in (("E", (EXPANSION_A, EXPANSION_V)),
                                   ("A", accurate_grid())):
        for a in a_list:
            for v in v_list:
                h = reference(a, v)
                lines.append(f"{kind} {a!r} {v!r} {mpmath.nstr(h, 17, min_fixed=0, max_fixed=0)}")
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------
# Nodes of the Taylor expansion of w(z) near the centre of strongly damped
# lines: z0 = j/8 + i (1/2 + k/8), exact binary values.

NODE_COLUMNS = 65   # Re z0 = 0 .. 8
NODE_ROWS = 61      # Im z0 = 0.5 .. 8


def node_value(j, k):
    """w(z0) correctly rounded to double (40 digits, confirmed at 60)."""
    z0 = (mpf(j) / 8, mpf(1) / 2 + mpf(k) / 8)
    values = []
    for dps in (40, 60):
        with mp.workdps(dps):
            z = mpmath.mpc(*z0)
            values.append(mpmath.exp(-z * z) * mpmath.erfc(-1j * z))
    lo, hi = values
    parts = []
    for l, h in ((lo.real, hi.real), (lo.imag, hi.imag)):
        if float(l) != float(h):
            sys.exit(f"node w({j}/8 + i({k}/8 + 1/2)) not stable: {l} vs {h}")
        parts.append(float(h))
    return parts


def nodes_text():
    lines = [
        "// Generated by tools/gen_voigt_tables.py -- do not edit; rerun the script.",
        "// w(z0) = exp(-z0^2) erfc(-i z0) at z0 = j/8 + i (1/2 + k/8), correctly",
        "// rounded to double (mpmath): row k holds Re w for j = 0..64, then Im w.",
        f"constexpr double kFaddeevaNodes[{NODE_ROWS}][2][{NODE_COLUMNS}] = {{",
    ]
    for k in range(NODE_ROWS):
        values = [node_value(j, k) for j in range(NODE_COLUMNS)]
        lines.append(f"    {{  // a0 = {0.5 + k / 8}")
        for part, name in ((0, "Re w"), (1, "Im w")):
            lines.append(f"        {{  // {name}")
            for j in range(0, NODE_COLUMNS, 3):
                chunk = ", ".join(repr(values[jj][part]) for jj in range(j, min(j + 3, NODE_COLUMNS)))
                lines.append(f"            {chunk},")
            lines.append("        },")
        lines.append("    },")
    lines.append("};")
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the checked-in files instead of writing them")
    args = parser.parse_args()
    if mpmath is None:
        print("gen_voigt_tables.py: the Python module mpmath is required but not installed "
              f"for {sys.executable} (Debian: apt-get install python3-mpmath)", file=sys.stderr)
        return 2
    outputs = [(TABLES_PATH, tables_text()), (FIXTURE_PATH, fixture_text()),
               (NODES_PATH, nodes_text())]
    return write_or_check(outputs, args.check,
                          "voigt tables, Faddeeva nodes and reference fixture are up to date")


if __name__ == "__main__":
    sys.exit(main())
