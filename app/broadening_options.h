// The console options of the broadening an observer applies: radial-
// tangential macroturbulence, rotation with limb darkening, the instrument.
// Any of them replaces the classic Gaussian of the model's velocity
// (docs/broadening.md).
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "broadening/broaden.h"

namespace lte::app {

// The parser writes into this object: it must stay where it was made.
class BroadeningOptions {
 public:
  BroadeningOptions(const BroadeningOptions&) = delete;
  BroadeningOptions& operator=(const BroadeningOptions&) = delete;

  explicit BroadeningOptions(CLI::App& app) {
    const std::string group =
        "Broadening (any of these replaces the Gaussian of the model's velocity)";
    auto add = [&](const char* name, double& value, const char* what, const CLI::Validator& check,
                   const char* unit) {
      CLI::Option* o =
          app.add_option(name, value, what)->check(check)->type_name(unit)->group(group);
      options_.push_back(o);
      return o;
    };
    add("--vmac", s_.vmac_rt_kms, "Radial-tangential macroturbulence zeta, radial = tangential",
        CLI::NonNegativeNumber, "KMS");
    radial_ = add("--vmac-radial", radial_kms_, "Its radial part apart (replaces --vmac for it)",
                  CLI::NonNegativeNumber, "KMS");
    tangential_ =
        add("--vmac-tangential", tangential_kms_,
            "Its tangential part apart (replaces --vmac for it)", CLI::NonNegativeNumber, "KMS");
    fraction_ = add("--radial-fraction", s_.radial_fraction,
                    "Share A_R of the radial part, A_T = 1 - A_R (default 0.5)",
                    CLI::Range(0.0, 1.0), "A_R");
    CLI::Option* vsini =
        add("--vsini", s_.vsini_kms, "Rotation v sin i", CLI::NonNegativeNumber, "KMS");
    add("--limb-darkening", s_.limb_darkening,
        "Linear limb-darkening coefficient of the rotation (default 0.6)", CLI::Range(0.0, 1.0),
        "EPS")
        ->needs(vsini);
    resolution_ = add("--resolution", resolution_value_,
                      "Instrument: Gaussian of resolving power R (FWHM = lambda / R)",
                      CLI::PositiveNumber, "R");
    CLI::Option* fwhm = add("--fwhm", s_.fwhm_angstrom, "Instrument: Gaussian of this FWHM",
                            CLI::PositiveNumber, "ANGSTROM");
    CLI::Option* fwhm_kms =
        add("--fwhm-kms", s_.fwhm_kms, "Instrument: Gaussian of this FWHM in velocity",
            CLI::PositiveNumber, "KMS");
    resolution_->excludes(fwhm)->excludes(fwhm_kms);
    fwhm->excludes(fwhm_kms);
  }

  // The settings after parsing: none when no option was given (the classic
  // run). Throws CLI::ValidationError for a radial fraction without a
  // macroturbulence.
  std::optional<BroadeningSettings> settings() const {
    bool given = false;
    for (const CLI::Option* o : options_) given = given || o->count() > 0;
    if (!given) return std::nullopt;
    if (fraction_->count() > 0 &&
        options_[0]->count() + radial_->count() + tangential_->count() == 0) {
      throw CLI::ValidationError("--radial-fraction",
                                 "needs --vmac, --vmac-radial or --vmac-tangential");
    }
    BroadeningSettings s = s_;
    if (radial_->count() > 0) s.vmac_radial_kms = radial_kms_;
    if (tangential_->count() > 0) s.vmac_tangential_kms = tangential_kms_;
    if (resolution_->count() > 0) s.resolving_power = resolution_value_;
    return s;
  }

 private:
  BroadeningSettings s_;
  double radial_kms_ = 0;
  double tangential_kms_ = 0;
  double resolution_value_ = 0;
  std::vector<CLI::Option*> options_;  // all of them, --vmac first
  CLI::Option* radial_ = nullptr;
  CLI::Option* tangential_ = nullptr;
  CLI::Option* fraction_ = nullptr;
  CLI::Option* resolution_ = nullptr;
};

}  // namespace lte::app
