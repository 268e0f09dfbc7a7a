// The model state of one run: the input model, lines and element table, the
// equation-of-state results per depth and the spectrum, in blocks of
// one-based arrays sized from the input (depths, kept lines, grid points;
// the element table by atomic number 1..82). The limits of the classic input
// files (41 depths, 999 lines, 11000 points) are rules of their readers and
// of the opacity stage, not sizes of this state.
#pragma once

#include "core/one_based.h"

namespace lte {

// Atomic numbers 1..82 of the classic element table and abundance-offset file.
inline constexpr int kElementTableSize = 82;

using DepthVec = Vec1<double>;
using LineVec = Vec1<double>;
using ElemVec = Vec1<double>;
using WaveVec = Vec1<double>;

struct Nnn1 {
  int ndepth = 0;  // depth points
  int nline = 0;   // kept lines
  int nwave = 0;   // grid points
};

struct Nnn2 {
  double wend = 0;  // last wavelength of the window, Angstrom
  double wstart =
      0;  // first wavelength; point i at wstart + (i-1) times the single-precision 0.01, in double
};

struct ModelBlock {
  DepthVec ne;     // electron density, cm^-3 (log as read, linear, then equation-of-state value)
  DepthVec temp;   // K
  DepthVec pe;     // electron pressure, dyn cm^-2
  DepthVec vturb;  // microturbulence, km/s
};

struct Opac {
  DepthVec tau5;  // optical depth at 5000 A (log as read, then linear)
  DepthVec rho;   // mass density, g cm^-3
};

struct Popul {
  Mat1<double, 5> hpop;  // neutral H in level l at depth d, cm^-3
  DepthVec hplus;        // protons, cm^-3
  DepthVec cpop;         // neutral carbon, cm^-3
  DepthVec alpop;        // neutral Al per neutral H atom
  DepthVec napop;        // neutral Na per neutral H atom
  DepthVec hnuc;         // all hydrogen nuclei, cm^-3
  DepthVec h2pop;        // H2 molecules per gram
};

struct Lin1 {
  LineVec elcode;  // Z.ss: atomic number, two decimals of ion stage
  LineVec wline;   // Angstrom
  LineVec gf;      // log gf as read, then gf
  LineVec elow;    // lower excitation potential, eV
  LineVec grad;    // radiative damping (log as read, then linear / classical)
  LineVec gstark;  // Stark damping (log as read, then linear)
  LineVec gvdw;    // van der Waals damping (log as read, then linear)
};

struct Lin2 {
  Vec1<int> idamp;  // damping mode 1, 2 or 3
};

struct Macvel {
  double vmac = 0;  // broadening velocity, km/s
  double vaux = 0;  // velocity of the line list, never used
};

struct Flxx {
  WaveVec fspec;  // raw flux, then broadened spectrum in per cent of the continuum
};

struct Elem2 {
  ElemVec amass;  // atomic weight, amu
  ElemVec chi1;   // first ionisation potential, eV
  ElemVec chi2;   // second ionisation potential, eV
  ElemVec abund;  // log abundance (H = 12), then number ratio to H
};

struct ModelState {
  Nnn1 nnn1;
  Nnn2 nnn2;
  ModelBlock model;
  Opac opac;
  Popul popul;
  Lin1 lin1;
  Lin2 lin2;
  Macvel macvel;
  Flxx flxx;
  Elem2 elem2;

  // Everything empty but the element table, which has kElementTableSize
  // entries of zero.
  ModelState();

  // Sets the count and sizes every array of that index, values zero.
  void set_depths(int ndepth);
  void set_lines(int nline);
  void set_points(int nwave);
};

}  // namespace lte
