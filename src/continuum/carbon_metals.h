// Photoionisation of neutral carbon and of the metals (ten edges in two
// population groups).
#pragma once

namespace lte {

// Neutral-carbon cross-section in 1e-26 cm^2; theta = 5040/T, nu in Hz.
double avcar(double theta, double nu);

struct AvmetState {
  double nur = 0;  // frequency of the kept values, Hz
  double e = 0;    // photon energy, eV
  double r11 = 0;  // (1.191e15 / nu)^11
  double s15 = 0;  // sqrt((nu / 1.508e15)^3)
  int k = 0;       // band index: first edge at or below nu (11 below all)
};

// Metal absorption per neutral H atom in 1e-26 cm^2; a and b are the two
// populations per neutral hydrogen atom (aluminium-like and sodium-like groups).
double avmet(AvmetState& st, double theta, double nu, double a, double b);

}  // namespace lte
