// The full physics setting for the Python package: a run from files in any
// format the readers know, and a run prepared once whose spectrum is then
// computed again with other line strengths, microturbulence or broadening,
// which is what a fit changes.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "binding_helpers.h"
#include "core/errors.h"
#include "core/text_file.h"
#include "formats/format_detection.h"
#include "run/full_run.h"

namespace py = pybind11;

namespace ltesynth_python {

namespace {

// A missing key and a key set to None both give nullopt. Callers then either fall back with
// value_or or pass the empty optional on. A value that is present but does not convert to double
// raises pybind11's cast error instead of being dropped.
std::optional<double> optional_double(const py::dict& d, const char* key) {
  if (!d.contains(key) || d[key].is_none()) return std::nullopt;
  return d[key].cast<double>();
}

// The request from the keywords of ltesynth.synthesize(physics="full") as a
// dict (python/ltesynth/full.py names them).
lte::FullRunRequest request_from(const std::string& model, const std::string& lines,
                                 const py::dict& o) {
  // Keep this list in step with the reads below. A key read below but not listed here is rejected
  // before its value is looked at, and a key listed but never read would be accepted without
  // effect.
  static const char* const kKeys[] = {"window",
                                      "step",
                                      "margin",
                                      "line_cut",
                                      "vturb",
                                      "electrons",
                                      "composition",
                                      "abundance_table",
                                      "metallicity",
                                      "alpha",
                                      "offsets",
                                      "broadening",
                                      "rotation_from_intensities",
                                      "extra",
                                      "threads"};
  // The check runs before any value is used, so a misspelt option such as "vtrub" raises a
  // TypeError instead of giving a run that quietly keeps the default.
  for (const auto& item : o) {
    const std::string key = py::str(item.first);
    bool known = false;
    for (const char* k : kKeys) known = known || key == k;
    if (!known) throw py::type_error("unknown option of the full setting '" + key + "'");
  }
  // The request starts from its own default member values, and the options overwrite only what the
  // caller gave.
  lte::FullRunRequest r;
  r.model_path = model;
  r.lines_path = lines;
  if (o.contains("window") && !o["window"].is_none()) {
    const auto w = o["window"].cast<std::pair<double, double>>();
    r.wstart = w.first;
    r.wend = w.second;
  }
  // Passing the field's current value to value_or keeps the default in one place, the request
  // type, so it is not repeated here.
  r.step = optional_double(o, "step").value_or(r.step);
  r.margin = optional_double(o, "margin").value_or(r.margin);
  r.line_cut = optional_double(o, "line_cut").value_or(r.line_cut);
  // This one stays optional: a missing vturb is handed on as empty, so the run can tell it from a
  // given number, including 0.
  r.microturbulence_kms = optional_double(o, "vturb");
  if (o.contains("electrons") && !o["electrons"].is_none()) {
    const std::string e = o["electrons"].cast<std::string>();
    // Both spellings are tested here, so the choice below needs to compare with only one of them.
    // Any other text raises an InputError that quotes it.
    if (e != "model" && e != "gas_pressure") {
      throw lte::InputError("electrons: 'model' or 'gas_pressure', not '" + e + "'");
    }
    r.electrons = e == "model" ? lte::ElectronSource::kModel : lte::ElectronSource::kGasPressure;
  }
  if (o.contains("composition") && !o["composition"].is_none()) {
    const std::string c = o["composition"].cast<std::string>();
    if (c != "asplund2009" && c != "model") {
      throw lte::InputError("composition: 'asplund2009' or 'model', not '" + c + "'");
    }
    r.composition.base = c == "model" ? lte::CompositionRequest::Base::kModel
                                      : lte::CompositionRequest::Base::kAsplund2009;
  }
  // Only the path is stored at this point; this function does not open the table.
  if (o.contains("abundance_table") && !o["abundance_table"].is_none()) {
    r.composition.table_path = o["abundance_table"].cast<std::string>();
  }
  // A missing metallicity or alpha counts as 0 dex, which leaves the base abundances as they are.
  r.composition.changes.metallicity = optional_double(o, "metallicity").value_or(0.0);
  r.composition.changes.alpha = optional_double(o, "alpha").value_or(0.0);
  if (o.contains("offsets") && !o["offsets"].is_none()) {
    // The map gives one offset for each Z, in rising order of Z. The range of Z is not tested
    // here; changed_abundances throws for a number outside 1..92.
    for (const auto& [z, dex] : o["offsets"].cast<std::map<int, double>>()) {
      r.composition.changes.offsets.push_back({z, dex});
    }
  }
  if (o.contains("broadening") && !o["broadening"].is_none()) {
    r.broadening = broadening_settings(o["broadening"].cast<py::dict>());
  }
  // There is no None test here, unlike for the other options: pybind11 casts None to false, so an
  // explicit None sets the flag to false instead of keeping the default.
  if (o.contains("rotation_from_intensities")) {
    r.rotation_from_intensities = o["rotation_from_intensities"].cast<bool>();
  }
  r.extra = optional_double(o, "extra");
  if (o.contains("threads") && !o["threads"].is_none()) r.threads = o["threads"].cast<int>();
  return r;
}

// This builds Python objects, so the caller must hold the GIL. Both callers therefore let their
// release guard go out of scope first.
py::dict result_dict(const lte::FullRunResult& r) {
  py::dict d;
  d["wavelength"] = to_array(r.wavelength);
  d["normalised"] = to_array(r.normalised);
  d["flux"] = to_array(r.flux);
  d["continuum"] = to_array(r.continuum);
  d["unbroadened_flux"] = to_array(r.unbroadened_flux);
  d["unbroadened_continuum"] = to_array(r.unbroadened_continuum);
  d["header"] = r.header;
  d["warnings"] = r.warnings;
  d["model_format"] = r.model_format;
  d["lines_format"] = r.lines_format;
  d["lines_in_list"] = r.lines_in_list;
  d["lines_synthesised"] = r.lines_synthesised;
  d["profile_points"] = r.profile_points;
  d["seconds"] = r.seconds;
  // Bytes hand the text over unchanged. A plain std::string would become a Python str, which
  // pybind11 decodes as UTF-8 and which fails on other byte sequences.
  d["text"] = py::bytes(r.text());
  return d;
}

// Per-element line strengths from {Z: dex}.
std::array<double, lte::kMaxZ + 1> scale_from(const py::dict& scale) {
  // The array starts at zero, so an element that the dict does not name is changed by 0 dex. For
  // example, {26: 0.3} sets only s[26], a factor of 10^0.3, or about 2.
  std::array<double, lte::kMaxZ + 1> s{};
  for (const auto& item : scale) {
    const int z = item.first.cast<int>();
    // The test must come before the indexing below, which is unchecked. Z = 0 is refused too,
    // although the array has a slot for it, because the index equals Z and slot 0 stands for no
    // element.
    if (z < 1 || z > lte::kMaxZ)
      throw lte::InputError("no element of atomic number " + std::to_string(z));
    s[static_cast<std::size_t>(z)] = item.second.cast<double>();
  }
  return s;
}

}  // namespace

// Python gets two routes to a spectrum. full_synthesize does everything in one call. A FullRun is
// prepared once, spectrum then computes an unbroadened FullSpectrum, and finish turns that into
// the same kind of dict, so a fit can repeat the last two steps without preparing the run again.
void bind_full_setting(py::module_& m) {
  m.def(
      "broadening_reach",
      [](const py::dict& settings, double wavelength) {
        const lte::BroadeningSettings s = broadening_settings(settings);
        lte::validate(s);
        return lte::broadening_reach_angstrom(s, wavelength);
      },
      py::arg("settings"), py::arg("wavelength"),
      "How far the broadening reaches at wavelength [A] (the half-width of the combined "
      "kernel), after checking the settings.");
  m.def(
      "full_synthesize",
      [](const std::string& model, const std::string& lines, const py::dict& options) {
        // The options dict is turned into a plain C++ request while the GIL is still held, because
        // reading Python objects without it is not allowed.
        const lte::FullRunRequest request = request_from(model, lines, options);
        lte::FullRunResult r;
        {
          // The inner block ends the release before result_dict runs, and r is declared outside it
          // so that the result outlives the block.
          py::gil_scoped_release release;  // the run owns all its state
          r = lte::run_full(request);
        }
        return result_dict(r);
      },
      py::arg("model"), py::arg("lines"), py::arg("options"),
      "One run of the full setting from a model file and a line-list file.");

  m.def(
      "full_composition",
      [](const std::string& model, const py::dict& options) {
        // A(X) of the composition a run with these options starts from
        // (index Z; NaN for an absent element), for reporting fitted
        // abundances on the absolute scale.
        const lte::FullRunRequest request = request_from(model, "", options);
        // Of the request, only the composition is used, but request_from has still checked the
        // other options, so a bad one raises here as well. The model is read because the base
        // composition may be the model's own.
        const lte::Abundances a =
            lte::composition_for(request.composition, lte::read_model_any(model));
        // The extra entry makes the index equal to Z, and entry 0 stays NaN. Elements that are
        // absent keep their NaN because the loop skips them.
        std::vector<double> out(lte::kMaxZ + 1, std::numeric_limits<double>::quiet_NaN());
        for (int z = 1; z <= lte::kMaxZ; ++z) {
          if (a.present(z)) out[static_cast<std::size_t>(z)] = a.log_eps(z);
        }
        return to_array(out);
      },
      py::arg("model"), py::arg("options"),
      "A(X) of the full setting's composition for a model and the composition options.");

  // This class is registered before FullRun so that the signatures pybind11 generates for spectrum
  // and finish show its Python name instead of the C++ type.
  py::class_<lte::FullSpectrum>(m, "FullSpectrum",
                                "An unbroadened spectrum of a FullRun, over its window and extra "
                                "points.")
      .def_property_readonly("wavelength",
                             [](const lte::FullSpectrum& s) { return to_array(s.wavelength); })
      .def_property_readonly("flux", [](const lte::FullSpectrum& s) { return to_array(s.flux); })
      .def_property_readonly("continuum",
                             [](const lte::FullSpectrum& s) { return to_array(s.continuum); })
      .def_property_readonly("normalised",
                             [](const lte::FullSpectrum& s) { return to_array(s.normalised); });

  py::class_<lte::FullRun>(m, "FullRun",
                           "A run of the full setting prepared once (equation of state, "
                           "continuum, lines).")
      .def(
          py::init([](const std::string& model, const std::string& lines, const py::dict& options) {
            // The options are converted and both files are read with the GIL held. Only the
            // preparation of the run, which works on the C++ objects made here, happens after the
            // release.
            const lte::FullRunRequest request = request_from(model, lines, options);
            const lte::ModelAtmosphere atmosphere = lte::read_model_any(model);
            const lte::LineListData list = lte::read_line_list_any(lines);
            py::gil_scoped_release release;
            return std::make_unique<lte::FullRun>(request, atmosphere, list);
          }),
          py::arg("model"), py::arg("lines"), py::arg("options"))
      .def_static(
          "from_texts",
          [](const std::string& model_name, const py::bytes& model_text,
             const std::string& lines_name, const py::bytes& lines_text, const py::dict& options) {
            // The files' contents under their names, for runs (a grid's, on
            // workers) that do not open the files themselves.
            const lte::FullRunRequest request = request_from(model_name, lines_name, options);
            // The bytes are copied into a std::string before the GIL is released. The names also
            // fill the request's path fields, but here the contents come from the texts. An
            // abundance_table option is still a path.
            const lte::ModelAtmosphere atmosphere =
                lte::read_model_any(lte::TextFile::from_text(model_name, std::string(model_text)));
            const lte::LineListData list = lte::read_line_list_any(
                lte::TextFile::from_text(lines_name, std::string(lines_text)));
            py::gil_scoped_release release;
            return std::make_unique<lte::FullRun>(request, atmosphere, list);
          },
          py::arg("model_name"), py::arg("model_text"), py::arg("lines_name"),
          py::arg("lines_text"), py::arg("options"),
          "A prepared run from the texts of a model and a line list in any format, under their "
          "names.")
      .def(
          "spectrum",
          [](lte::FullRun& run, const py::dict& scale, std::optional<double> vturb) {
            // The dict is copied into a C++ array first, since it must not be touched once the GIL
            // is released.
            const std::array<double, lte::kMaxZ + 1> s = scale_from(scale);
            py::gil_scoped_release release;
            // The run is taken by non-const reference because this call changes it. It comes
            // before spectrum so that the new value counts in this result. Nothing here restores
            // the earlier value afterwards, so a caller that needs a particular microturbulence
            // should pass it each time.
            if (vturb) run.set_microturbulence(*vturb);
            // The array is local, so the pointer is valid only until this call returns.
            return run.spectrum(&s);
          },
          py::arg("scale") = py::dict(), py::arg("vturb") = py::none(),
          "The unbroadened spectrum with the lines of elements {Z: dex} stronger or weaker as "
          "if their abundances changed, and the microturbulence replaced if given.")
      .def(
          "finish",
          [](const lte::FullRun& run, const lte::FullSpectrum& spectrum,
             const py::object& broadening) {
            // None leaves b empty, which lets finish tell a call without settings from one whose
            // settings ask for no broadening. Run and spectrum are both const here, so one
            // spectrum can be finished repeatedly with different settings.
            std::optional<lte::BroadeningSettings> b;
            if (!broadening.is_none()) b = broadening_settings(broadening.cast<py::dict>());
            lte::FullRunResult r;
            {
              py::gil_scoped_release release;
              r = run.finish(spectrum, b);
            }
            return result_dict(r);
          },
          py::arg("spectrum"), py::arg("broadening") = py::none(),
          "The spectrum broadened (or not) and cut to the window, with its header and warnings.")
      .def_property_readonly("extra", &lte::FullRun::extra)
      .def_property_readonly("warnings", &lte::FullRun::warnings);
}

}  // namespace ltesynth_python
