// The shared model state of one run: fixed-size blocks sized for the largest
// problem accepted (41 depths, 999 lines, 11000 wavelength points, 82 elements).
// Every stage reads and writes these members directly; nothing else passes
// data between stages except the scratch opacity file.
#pragma once

#include "core/one_based.h"

namespace lte {

inline constexpr int kMaxDepth = 41;
inline constexpr int kMaxLine = 999;
inline constexpr int kMaxWave = 11000;
inline constexpr int kMaxElem = 82;

using DepthVec = Vec1<double, kMaxDepth>;
using LineVec = Vec1<double, kMaxLine>;
using ElemVec = Vec1<double, kMaxElem>;
using WaveVec = Vec1<double, kMaxWave>;

struct Nnn1 {
  int ndepth = 0;  // depth points, <= 41
  int nline = 0;   // kept lines, <= 999
  int nwave = 0;   // grid points, <= 11000
};

struct Nnn2 {
  double wend = 0;    // last wavelength of the window, Angstrom
  double wstart = 0;  // first wavelength; point i at wstart + (i-1) times the single-precision 0.01, in double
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
  Mat1<double, 5, kMaxDepth> hpop;  // neutral H in level l at depth d, cm^-3
  DepthVec hplus;                   // protons, cm^-3
  DepthVec cpop;                    // neutral carbon, cm^-3
  DepthVec alpop;                   // neutral Al per neutral H atom
  DepthVec napop;                   // neutral Na per neutral H atom
  DepthVec hnuc;                    // all hydrogen nuclei, cm^-3
  DepthVec h2pop;                   // H2 molecules per gram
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
  Vec1<int, 1000> idamp;  // damping mode 1, 2 or 3
};

struct Macvel {
  double vmac = 0;  // broadening velocity, km/s
  double vaux = 0;  // velocity of the line list, never used
};

struct Flxx {
  WaveVec fspec;  // raw flux, then broadened spectrum in per cent of the continuum
};

struct Elem1 {
  Vec1<int, kMaxElem> ielem;
};

struct Elem2 {
  ElemVec amass;  // atomic weight, amu
  ElemVec chi1;   // first ionisation potential, eV
  ElemVec chi2;   // second ionisation potential, eV
  ElemVec abund;  // log abundance (H = 12), then number ratio to H
};

struct Blank {
  WaveVec opbuf;  // opacity-ratio spectrum of one depth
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
  Elem1 elem1;
  Elem2 elem2;
  Blank blank;

  // Everything zero except the built-in element table and accepted-element list.
  ModelState();
};

}  // namespace lte
