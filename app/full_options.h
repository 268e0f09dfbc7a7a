// The console options of the full physics setting (--physics full): model,
// line list, window, composition and output, and the run itself with its
// warnings and progress on standard error.
#pragma once

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "atmosphere/periodic_table.h"
#include "core/errors.h"
#include "exit_status.h"
#include "formats/format_detection.h"
#include "run/full_run.h"
#include "run/run_driver.h"

namespace lte::app {

// Binds command-line values to a FullRunRequest and turns them into one computed spectrum. Values
// that need no translation go straight from the parser into request_; the window, the offsets, the
// microturbulence and a few others wait in members of their own until run() carries them over. The
// caller parses first, then asks misplaced() and full(), and calls run() last. run() reads both
// input files, computes, prints the warnings and writes the spectrum.
class FullOptions {
 public:
  // CLI11 keeps references to the members bound in the constructor, so a copy would not see the
  // parsed values.
  FullOptions(const FullOptions&) = delete;
  FullOptions& operator=(const FullOptions&) = delete;

  explicit FullOptions(CLI::App& app) {
    const std::string group = "Full physics setting (--physics full; docs/full-physics.md)";
    // Kept out of options_: otherwise misplaced() would refuse an explicit --physics classic.
    physics_ = app.add_option("--physics", physics_value_,
                              "classic (default: the classic run) or full (every element, "
                              "physics at every wavelength)")
                   ->check(CLI::IsMember({"classic", "full"}))
                   ->group(group);
    add(app.add_option("--model", request_.model_path,
                       "Model atmosphere: MARCS .mod or the program's MODEL.DAT")
            ->type_name("FILE"));
    add(app.add_option("--lines", request_.lines_path,
                       "Line list: VALD, MOOG, Turbospectrum, Kurucz gfall or the program's own")
            ->type_name("FILE"));
    add(app.add_option("--window", window_,
                       "First and last wavelength (A, air); default: the "
                       "window of a line list in the program's layout")
            ->expected(2)
            ->type_name("START END"));
    add(app.add_option("-o,--output", output_, "Spectrum file to write (default spectrum.txt)")
            ->type_name("FILE"));
    add(app.add_option("--step", request_.step, "Grid step (A, default 0.01)")
            ->check(CLI::PositiveNumber));
    add(app.add_option("--margin", request_.margin,
                       "Lines this far outside the window are synthesised (A, default 5)")
            ->check(CLI::NonNegativeNumber));
    add(app.add_option("--abundances", abundances_,
                       "Composition: 'model' (the model file's own), or a file of 'element "
                       "A(X)' lines replacing Asplund et al. 2009 values")
            ->type_name("FILE|model"));
    add(app.add_option("--metallicity", request_.composition.changes.metallicity,
                       "[M/H] added to every element heavier than He (dex)"));
    add(app.add_option("--alpha", request_.composition.changes.alpha,
                       "[alpha/M] added to O, Ne, Mg, Si, S, Ar, Ca, Ti (dex)"));
    add(app.add_option("--abund", offsets_, "An element's offset, e.g. Li=2.0 or Fe=-0.1 (dex)")
            ->type_name("EL=DEX"));
    add(app.add_option("--vturb", vturb_, "Microturbulence (km/s; default: the model's)")
            ->check(CLI::NonNegativeNumber));
    add(app.add_option("--electrons", electrons_,
                       "Electron density from the model (default) or solved from its gas pressure")
            ->check(CLI::IsMember({"model", "gas-pressure"})));
    add(app.add_option("--line-cut", request_.line_cut,
                       "Line contributions below this fraction of the continuum are left out "
                       "(default 1e-5)")
            ->check(CLI::PositiveNumber));
    add(app.add_flag("--rotation-from-intensities", request_.rotation_from_intensities,
                     "Rotation and macroturbulence from the intensities across the disk "
                     "(instead of kernels with a limb-darkening coefficient)"));
    add(app.add_option("--threads", request_.threads, "Threads (default: all cores)")
            ->check(CLI::NonNegativeNumber));
    for (CLI::Option* o : options_) o->group(group);
  }

  bool full() const { return physics_value_ == "full"; }
  // Whether an option of the full setting was given without --physics full.
  bool misplaced() const {
    if (full()) return false;
    for (const CLI::Option* o : options_) {
      // count() looks at the command line, not at the value: --step 0.01 counts although it equals
      // the default.
      if (o->count() > 0) return true;
    }
    return false;
  }

  // Runs the full setting; the exit status.
  int run(const std::optional<BroadeningSettings>& broadening) {
    return exit_status_of([&] {
      request_.broadening = broadening;
      // Tested here because marking the two options required() would make the parser refuse a
      // classic run.
      if (request_.model_path.empty() || request_.lines_path.empty()) {
        throw InputError("the full setting needs --model and --lines");
      }
      // The optional tells --vturb 0, a real value, from an absent option, which leaves the
      // request's field as it was.
      if (vturb_) request_.microturbulence_kms = *vturb_;
      request_.electrons =
          electrons_ == "gas-pressure" ? ElectronSource::kGasPressure : ElectronSource::kModel;
      // The bare word model is the keyword, so a table file of that name has to be given as
      // ./model. Without the option the path stored is empty.
      if (abundances_ == "model") {
        request_.composition.base = CompositionRequest::Base::kModel;
      } else {
        request_.composition.table_path = abundances_;
      }
      // Parsed ahead of the files, so a malformed offset stops the run before they are read.
      // Entries are appended, so a second call of run() would pass each offset twice.
      for (const std::string& o : offsets_)
        request_.composition.changes.offsets.push_back(offset(o));
      const ModelAtmosphere model = read_model_any(request_.model_path);
      const LineListData lines = read_line_list_any(request_.lines_path);
      if (window_.size() == 2) {
        request_.wstart = window_[0];
        request_.wend = window_[1];
      }
      const bool tty = isatty(STDERR_FILENO) != 0;
      // last lives in the closure between calls. It starts at -1, and -1 / 10 is 0 in integer
      // division, so 0 to 9 % print nothing and the first message comes at 10 % or later.
      request_.progress = [tty, last = -1](long long done, long long total) mutable {
        if (total < 200000) return;  // a second or less: no progress line
        const int percent = static_cast<int>(100 * done / total);
        // One message per step of ten: after 20 %, 21 to 29 give 2 == 2 and return, and 30 prints.
        if (percent / 10 == last / 10 && percent != 100) return;
        last = percent;
        // On a terminal the carriage return lets the next percentage overwrite this one;
        // redirected, each gets its own line.
        std::cerr << "ltesynth: " << percent << " % of " << total << " points"
                  << (tty ? "\r" : "\n") << std::flush;
        if (tty && percent == 100) std::cerr << "\n";
      };
      std::cerr << "ltesynth: " << request_.model_path << ": " << model.format_name << "; "
                << request_.lines_path << ": " << lines.format_name << "\n";
      const FullRunResult r = run_full(request_, model, lines);
      for (const std::string& w : r.warnings) std::cerr << "ltesynth: warning: " << w << "\n";
      // Reached only after run_full() has returned, so a run that throws leaves an existing output
      // file as it was.
      write_file_atomically(output_, r.text());
      char summary[256];
      std::snprintf(summary, sizeof summary,
                    "ltesynth: wrote %s: %zu points, %d of %d lines synthesised, %.2f s\n",
                    output_.c_str(), r.wavelength.size(), r.lines_synthesised, r.lines_in_list,
                    r.seconds);
      std::cerr << summary;
    });
  }

 private:
  void add(CLI::Option* o) { options_.push_back(o); }

  // "Fe=-0.1" or "26=-0.1".
  static ElementOffset offset(const std::string& text) {
    const std::size_t eq = text.find('=');
    const std::string name = text.substr(0, eq);
    int z = atomic_number(name);
    // Digits are tried when the text is no element symbol: 26=-0.1 gives the name 26, then z = 26.
    // A sign or a blank in the name rules this out.
    if (z == 0 && !name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
      z = std::stoi(name);
    }
    char* end = nullptr;
    const std::string value = eq == std::string::npos ? "" : text.substr(eq + 1);
    const double dex = std::strtod(value.c_str(), &end);
    // The empty value needs its own test, since strtod() returns 0 for it with end at the
    // terminator; a text without an equals sign ends here too. *end catches a tail such as the x
    // of 0.1x, isfinite() catches inf, nan and 1e999.
    if (z < 1 || z > kMaxZ || value.empty() || *end != '\0' || !std::isfinite(dex)) {
      throw InputError("--abund " + text +
                       ": expected an element and an offset in dex, as Fe=-0.1");
    }
    return {z, dex};
  }

  CLI::Option* physics_ = nullptr;
  std::string physics_value_ = "classic";
  std::vector<CLI::Option*> options_;
  FullRunRequest request_;
  std::vector<double> window_;
  std::string output_ = "spectrum.txt";
  std::string abundances_;
  std::vector<std::string> offsets_;
  std::optional<double> vturb_;
  std::string electrons_ = "model";
};

}  // namespace lte::app
