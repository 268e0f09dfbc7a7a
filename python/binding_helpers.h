// What the two files of the extension module share: arrays out, and the
// broadening settings in from a dict of the Python keywords.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vector>

#include "broadening/broaden.h"

namespace ltesynth_python {

pybind11::array_t<double> to_array(const std::vector<double>& v);

// From a dict with the keywords of _core.broaden (vmac_rt, vmac_radial,
// vmac_tangential, radial_fraction, vsini, limb_darkening, resolving_power,
// fwhm_angstrom, fwhm_kms); a key left out or None keeps the default.
lte::BroadeningSettings broadening_settings(const pybind11::dict& d);

// The full physics setting's functions and classes.
void bind_full_setting(pybind11::module_& m);

}  // namespace ltesynth_python
