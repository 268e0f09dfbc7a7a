// ltesynth._core: the synthesis and the readers of the input files, for the
// Python package. The Python side only ever hands over the text of the three
// input files, so a run from Python reads exactly what the console program
// would read from the same files, and a bad file is refused with the same
// message.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "atmosphere/element_data.h"
#include "broadening/broaden.h"
#include "formats/classic_inputs.h"
#include "formats/classic_line_filter.h"
#include "core/model_state.h"
#include "core/errors.h"
#include "run/synthesis_api.h"
#include "core/text_file.h"
#include "core/wavelength_grid.h"
#include "fixedformat/fixed_format.h"
#include "lines/opacity_tables.h"

namespace py = pybind11;

namespace {

// The exception classes, created once when the module is imported.
PyObject* g_run_error = nullptr;
PyObject* g_input_error = nullptr;

// Texts cross as bytes: the files are byte records (titles may hold any
// encoding), and the Python side decodes them without loss.
py::bytes to_bytes(const std::string& s) { return py::bytes(s); }

// Raises type with the message, decoded leniently (it may quote file bytes).
void set_error(PyObject* type, const char* what) {
  PyObject* msg = PyUnicode_DecodeUTF8(what, static_cast<Py_ssize_t>(std::strlen(what)), "replace");
  if (msg == nullptr) return;
  PyErr_SetObject(type, msg);
  Py_DECREF(msg);
}

py::array_t<double> to_array(const std::vector<double>& v) {
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

template <typename Vec>
py::array_t<double> one_based_array(const Vec& v, int n) {
  py::array_t<double> a(n);
  double* out = a.mutable_data();
  for (int d = 1; d <= n; ++d) out[d - 1] = v(d);
  return a;
}

// The broadening that replaces the run's Gaussian, from a dict with the
// keywords of _core.broaden (vmac_rt, vmac_radial, vmac_tangential,
// radial_fraction, vsini, limb_darkening, resolving_power, fwhm_angstrom,
// fwhm_kms); a key left out or None keeps the default of BroadeningSettings.
lte::BroadeningSettings broadening_settings(const py::dict& d) {
  static const char* const kKeys[] = {"vmac_rt",         "vmac_radial",   "vmac_tangential",
                                      "radial_fraction", "vsini",         "limb_darkening",
                                      "resolving_power", "fwhm_angstrom", "fwhm_kms"};
  for (const auto& item : d) {
    const std::string key = py::str(item.first);
    bool known = false;
    for (const char* k : kKeys) known = known || key == k;
    if (!known) throw py::type_error("unknown broadening setting '" + key + "'");
  }
  auto get = [&d](const char* key) -> std::optional<double> {
    if (!d.contains(key) || d[key].is_none()) return std::nullopt;
    return d[key].cast<double>();
  };
  lte::BroadeningSettings s;
  s.vmac_rt_kms = get("vmac_rt").value_or(s.vmac_rt_kms);
  s.vmac_radial_kms = get("vmac_radial");
  s.vmac_tangential_kms = get("vmac_tangential");
  s.radial_fraction = get("radial_fraction").value_or(s.radial_fraction);
  s.vsini_kms = get("vsini").value_or(s.vsini_kms);
  s.limb_darkening = get("limb_darkening").value_or(s.limb_darkening);
  s.resolving_power = get("resolving_power");
  s.fwhm_angstrom = get("fwhm_angstrom").value_or(s.fwhm_angstrom);
  s.fwhm_kms = get("fwhm_kms").value_or(s.fwhm_kms);
  return s;
}

py::dict synthesize(const std::string& abundances, const std::string& model,
                    const std::string& line_list, const std::string& line_list_name,
                    int threads, const std::optional<py::dict>& broadening) {
  lte::SynthesisInputs in;
  in.abundance_offsets = abundances;
  in.model = model;
  in.line_list = line_list;
  in.line_list_name = line_list_name;
  in.settings.threads = threads;
  if (broadening) in.settings.broadening = broadening_settings(*broadening);
  lte::SynthesisResult r;
  {
    // The run owns all its state, so other Python threads may go on meanwhile.
    py::gil_scoped_release release;
    r = lte::synthesize(in);
  }
  py::dict out;
  out["wavelength"] = to_array(r.wavelength);
  out["raw_flux"] = to_array(r.raw_flux);
  out["normalised"] = to_array(r.normalised);
  out["continuum_flux"] = r.continuum_flux;
  out["log"] = to_bytes(r.log);
  out["raw_flux_file"] = to_bytes(r.raw_flux_file);
  out["normalised_file"] = to_bytes(r.normalised_file);
  return out;
}

// The model as the program reads it: title, the depth table as given (log
// tau5000, T, log ne, vturb) and the broadening velocity.
py::dict read_model(const std::string& name, const std::string& text) {
  auto s = std::make_unique<lte::ModelState>();
  std::string title;
  lte::read_model_atmosphere(lte::TextFile::from_text(name, text), *s, title);
  const int n = s->nnn1.ndepth;
  py::dict out;
  out["title"] = to_bytes(title);
  out["log_tau5"] = one_based_array(s->opac.tau5, n);
  out["temperature"] = one_based_array(s->model.temp, n);
  out["log_ne"] = one_based_array(s->model.ne, n);
  out["vturb"] = one_based_array(s->model.vturb, n);
  out["vmac"] = s->macvel.vmac;
  return out;
}

// The 82 offsets (dex), read by the program's own reader onto zero
// reference abundances.
py::array_t<double> read_abundances(const std::string& name, const std::string& text) {
  auto s = std::make_unique<lte::ModelState>();
  for (int z = 1; z <= lte::kElementTableSize; ++z) s->elem2.abund(z) = 0;
  lte::read_abundance_offsets(lte::TextFile::from_text(name, text), *s);
  return one_based_array(s->elem2.abund, lte::kElementTableSize);
}

// Every record of a line list, also those the program skips (ions above the
// second stage, elements it does not treat, records beyond its 999 lines),
// so that a list read and written again keeps them. The program's reader
// runs first, so a file it refuses is refused here with the same message.
py::dict read_line_list(const std::string& name, const std::string& text) {
  const lte::TextFile file = lte::TextFile::from_text(name, text);
  {
    auto s = std::make_unique<lte::ModelState>();
    std::string title;
    lte::read_line_list(file, *s, title);
  }
  lte::RecordReader r(file);
  py::dict out;
  out["title"] = to_bytes(r.text("(a80)", "the line-list title"));
  out["window"] = r.reals("(2f10.2)", "the wavelength window");
  out["velocity"] = r.reals("(f10.1)", "a velocity")[0];
  const long long count = r.integer("(i10)", "the number of line records");
  py::array_t<double> records({static_cast<py::ssize_t>(count), py::ssize_t{7}});
  auto rec = records.mutable_unchecked<2>();
  for (long long n = 0; n < count; ++n) {
    const std::vector<double> f =
        r.reals("(f9.2,f10.3,2f8.3,3f7.2)",
                "line record " + std::to_string(n + 1) + " of " + std::to_string(count));
    for (py::ssize_t k = 0; k < 7; ++k) rec(n, k) = f[static_cast<std::size_t>(k)];
  }
  out["records"] = records;
  return out;
}

// One record read by a layout of i, f and a fields; a field that cannot be
// read raises ValueError naming its columns.
py::list read_fields(const std::string& layout, const std::string& record) {
  std::vector<lte::ff::FieldValue> values;
  try {
    values = lte::ff::read(layout, record);
  } catch (const lte::ff::FieldError& e) {
    throw py::value_error(e.what());
  }
  py::list out;
  for (const lte::ff::FieldValue& v : values) {
    if (v.kind == 'i') {
      out.append(v.integer);
    } else if (v.kind == 'f') {
      out.append(v.real);
    } else {
      out.append(to_bytes(v.text));
    }
  }
  return out;
}

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A spectrum broadened after the synthesis (ltesynth.broaden): flux and
// continuum on the window's grid, the kernels as in lte::BroadeningSettings.
py::dict broaden(const DoubleArray& wavelength, const DoubleArray& flux,
                 const DoubleArray& continuum, double vmac_rt,
                 std::optional<double> vmac_radial, std::optional<double> vmac_tangential,
                 double radial_fraction, double vsini, double limb_darkening,
                 std::optional<double> resolving_power, double fwhm_angstrom, double fwhm_kms) {
  lte::BroadeningSettings settings;
  settings.vmac_rt_kms = vmac_rt;
  settings.vmac_radial_kms = vmac_radial;
  settings.vmac_tangential_kms = vmac_tangential;
  settings.radial_fraction = radial_fraction;
  settings.vsini_kms = vsini;
  settings.limb_darkening = limb_darkening;
  settings.resolving_power = resolving_power;
  settings.fwhm_angstrom = fwhm_angstrom;
  settings.fwhm_kms = fwhm_kms;
  auto span = [](const DoubleArray& a) {
    return std::span<const double>(a.data(), static_cast<std::size_t>(a.size()));
  };
  lte::BroadenedSpectrum b;
  {
    py::gil_scoped_release release;
    b = lte::broaden(span(wavelength), span(flux), span(continuum), settings);
  }
  py::dict out;
  out["flux"] = to_array(b.flux);
  out["continuum"] = to_array(b.continuum);
  out["normalised_percent"] = to_array(b.normalised_percent);
  return out;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "LTE spectrum synthesis: the compiled core of the ltesynth package";

  // InputError is a RunError (as in the library) and a ValueError (bad
  // arguments, to Python); RunError is a RuntimeError.
  g_run_error = PyErr_NewExceptionWithDoc(
      "ltesynth.RunError", "A synthesis that could not be completed.", PyExc_RuntimeError, nullptr);
  py::tuple bases = py::make_tuple(py::handle(g_run_error), py::handle(PyExc_ValueError));
  g_input_error = PyErr_NewExceptionWithDoc(
      "ltesynth.InputError", "An input file (or object) the program refuses.", bases.ptr(),
      nullptr);
  m.attr("RunError") = py::handle(g_run_error);
  m.attr("InputError") = py::handle(g_input_error);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const lte::InputError& e) {
      set_error(g_input_error, e.what());
    } catch (const lte::RunError& e) {
      set_error(g_run_error, e.what());
    }
  });

  m.def("synthesize", &synthesize, py::arg("abundances"), py::arg("model"),
        py::arg("line_list"), py::arg("line_list_name"), py::arg("threads") = 0,
        py::arg("broadening") = py::none(),
        "One independent run on the texts of the three input files; broadening (a dict of\n"
        "the keywords of broaden) replaces the Gaussian of the model's velocity.");
  m.def("broaden", &broaden, py::arg("wavelength"), py::arg("flux"), py::arg("continuum"),
        py::arg("vmac_rt") = 0.0, py::arg("vmac_radial") = py::none(),
        py::arg("vmac_tangential") = py::none(), py::arg("radial_fraction") = 0.5,
        py::arg("vsini") = 0.0, py::arg("limb_darkening") = 0.6,
        py::arg("resolving_power") = py::none(), py::arg("fwhm_angstrom") = 0.0,
        py::arg("fwhm_kms") = 0.0,
        "Flux and continuum convolved with the broadening kernels, and their ratio in per cent.");
  m.def("read_model", &read_model, py::arg("name"), py::arg("text"));
  m.def("read_abundances", &read_abundances, py::arg("name"), py::arg("text"));
  m.def("read_line_list", &read_line_list, py::arg("name"), py::arg("text"));
  m.def("read_fields", &read_fields, py::arg("layout"), py::arg("record"));
  m.def("edit_f", &lte::ff::edit_f, py::arg("value"), py::arg("width"), py::arg("decimals"),
        py::arg("scale") = 0, "A value under Fw.d, asterisks when it does not fit.");
  m.def("edit_i", &lte::ff::edit_i, py::arg("value"), py::arg("width"));
  {
    // The elements whose lines the program computes (only their neutral and
    // singly ionised lines).
    auto s = std::make_unique<lte::ModelState>();
    lte::fill_element_table(s->elem2);
    py::list z;
    for (int element : lte::classic_elements()) z.append(element);
    m.attr("TREATED_ELEMENTS") = py::tuple(z);
    // The built-in log abundances (H = 12) of Z = 1..82, onto which the
    // offsets of "ELMNT.txt" are added; meaningful for the treated elements
    // only (the others hold a placeholder and have no lines computed).
    m.attr("REFERENCE_LOG_ABUNDANCES") = one_based_array(s->elem2.abund, lte::kElementTableSize);
  }
  m.attr("MAX_DEPTH") = lte::kClassicMaxDepths;
  m.attr("MAX_ELEMENT") = lte::kElementTableSize;
  // The limits of one run, for checking a grid before any work is sent out:
  // wavelength points of a window, and lines kept from a list.
  m.attr("MAX_POINTS") = lte::kClassicMaxPoints;
  m.attr("MAX_LINES") = lte::kClassicMaxLines;
  m.def("grid_points", &lte::grid_points, py::arg("wstart"), py::arg("wend"),
        "Wavelength points of the window [wstart, wend] (Angstrom), 0.01 A apart.");
  // The program's version (the CMake project version), recorded in grid files.
  m.attr("VERSION") = LTESYNTH_VERSION;
}
