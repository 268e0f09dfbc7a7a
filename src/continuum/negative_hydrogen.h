// Negative hydrogen ion: photodetachment below 16 419 A and free-free.
// Result per neutral H atom and per unit electron pressure, in 1e-26 cm^4/dyn.
#pragma once

namespace lte {

struct AbneghState {
  double nur = 0;      // frequency of the kept values, Hz
  double hk = 0;       // theta * hk = h nu / kT
  double x = 0;        // wavelength in 1000 A
  bool bound = false;  // bound-free term present (x <= 16.419)
  double sigma = 0;    // bound-free cross-section, 1e-17 cm^2
};

double abnegh(AbneghState& st, double t, double nu);

}  // namespace lte
