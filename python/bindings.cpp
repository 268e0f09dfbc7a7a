// ltesynth._core: the synthesis and the readers of the input files, for the
// Python package. The Python side only ever hands over the text of the three
// input files, so a run from Python reads exactly what the console program
// would read from the same files, and a bad file is refused with the same
// message.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "atmosphere/element_data.h"
#include "atmosphere/periodic_table.h"
#include "binding_helpers.h"
#include "broadening/broaden.h"
#include "core/errors.h"
#include "core/model_state.h"
#include "core/text_file.h"
#include "core/wavelength_grid.h"
#include "fixedformat/fixed_format.h"
#include "formats/classic_inputs.h"
#include "formats/classic_layouts.h"
#include "formats/classic_line_filter.h"
#include "formats/classic_line_records.h"
#include "formats/classic_line_writer.h"
#include "formats/classic_model_writer.h"
#include "formats/format_detection.h"
#include "lines/opacity_tables.h"
#include "run/file_conversion.h"
#include "run/run_warnings.h"
#include "run/synthesis_api.h"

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

}  // namespace

namespace ltesynth_python {

py::array_t<double> to_array(const std::vector<double>& v) {
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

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

}  // namespace ltesynth_python

namespace {

using ltesynth_python::broadening_settings;
using ltesynth_python::to_array;

template <typename Vec>
py::array_t<double> one_based_array(const Vec& v, int n) {
  py::array_t<double> a(n);
  double* out = a.mutable_data();
  for (int d = 1; d <= n; ++d) out[d - 1] = v(d);
  return a;
}

py::dict synthesize(const std::string& abundances, const std::string& model,
                    const std::string& line_list, const std::string& line_list_name, int threads,
                    const std::optional<py::dict>& broadening) {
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

// What the run does silently with these inputs (lines left out, offsets
// that change nothing, a Gaussian that scales the spectrum), one sentence
// each, naming "ELMNT.txt", "MODEL.DAT" and line_list_name as the console
// program does; the files of the run are not touched by them.
std::vector<std::string> run_warnings(const std::string& abundances, const std::string& model,
                                      const std::string& line_list,
                                      const std::string& line_list_name,
                                      const std::optional<py::dict>& broadening) {
  lte::RunSettings settings;
  if (broadening) settings.broadening = broadening_settings(*broadening);
  return lte::classic_run_warnings(lte::TextFile::from_text("ELMNT.txt", abundances),
                                   lte::TextFile::from_text("MODEL.DAT", model),
                                   lte::TextFile::from_text(line_list_name, line_list), settings);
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
// each with the classic filter's verdict, so that a list read and written
// again keeps them. One reader with the run's: a file the run refuses is
// refused here with the same message.
py::dict read_line_list(const std::string& name, const std::string& text) {
  const lte::ClassicLineList list = lte::read_classic_line_records(
      lte::TextFile::from_text(name, text), lte::ClassicReadScope::kEveryRecord);
  py::dict out;
  out["title"] = to_bytes(list.title);
  out["window"] = std::vector<double>{list.wstart, list.wend};
  out["velocity"] = list.velocity;
  const auto n = static_cast<py::ssize_t>(list.records.size());
  py::array_t<double> records({n, py::ssize_t{7}});
  auto rec = records.mutable_unchecked<2>();
  py::list verdicts;
  for (py::ssize_t k = 0; k < n; ++k) {
    const lte::ClassicLineRecord& r = list.records[static_cast<std::size_t>(k)];
    const double f[] = {r.code,          r.wavelength,      r.e_low,        r.log_gf,
                        r.log_gamma_rad, r.log_gamma_stark, r.log_gamma_vdw};
    for (py::ssize_t j = 0; j < 7; ++j) rec(k, j) = f[j];
    verdicts.append(lte::verdict_text(r.verdict));
  }
  out["records"] = records;
  out["verdicts"] = verdicts;
  return out;
}

std::optional<lte::Medium> medium_named(const std::string& medium) {
  if (medium.empty()) return std::nullopt;
  if (medium == "air") return lte::Medium::kAir;
  if (medium == "vacuum") return lte::Medium::kVacuum;
  throw py::value_error("medium must be \"air\" or \"vacuum\", not \"" + medium + "\"");
}

const char* radiative_kind(lte::RadiativeKind k) {
  return k == lte::RadiativeKind::kNone ? "none" : "log gamma";
}

const char* stark_kind(lte::StarkKind k) {
  return k == lte::StarkKind::kNone ? "none" : "log gamma per electron";
}

// A line list of any format: the records (as columns), what the reader says,
// and each record as the classic record would hold it, with the
// approximations the classic run makes of it.
py::dict read_line_list_any(const std::string& name, const std::string& text,
                            const std::string& format, const std::string& medium, double t_ref) {
  lte::LineReadOptions options;
  if (!format.empty()) {
    options.format = lte::line_format_named(format);
    if (!options.format) throw py::value_error("unknown line-list format \"" + format + "\"");
  }
  options.medium = medium_named(medium);
  const lte::LineListData d =
      lte::read_line_list_any(lte::TextFile::from_text(name, text), options);
  py::dict out;
  out["format"] = lte::line_format_name(d.format);
  out["format_name"] = d.format_name;
  out["title"] = to_bytes(d.title);
  out["warnings"] = d.warnings;
  py::list skipped;
  for (const lte::SkippedSpecies& sp : d.skipped)
    skipped.append(py::make_tuple(sp.species, sp.reason, sp.count));
  out["skipped"] = skipped;
  out["isotope_scaling"] = lte::isotope_scaling_text(d.isotope_scaling);
  out["isotope_source"] = d.isotope_source;

  const std::size_t n = d.lines.size();
  auto column = [&](auto get) {
    py::array_t<double> a(static_cast<py::ssize_t>(n));
    double* p = a.mutable_data();
    for (std::size_t k = 0; k < n; ++k) p[k] = get(d.lines[k]);
    return a;
  };
  using L = lte::AtomicLine;
  py::dict lines;
  lines["z"] = column([](const L& l) { return l.z; });
  lines["charge"] = column([](const L& l) { return l.charge; });
  lines["isotope"] = column([](const L& l) { return l.isotope; });
  lines["wavelength"] = column([](const L& l) { return l.wavelength; });
  lines["wavelength_as_read"] = column([](const L& l) { return l.wavelength_as_read; });
  lines["e_low"] = column([](const L& l) { return l.e_low; });
  lines["e_up"] = column([](const L& l) { return l.e_up; });
  lines["j_low"] = column([](const L& l) { return l.j_low; });
  lines["j_up"] = column([](const L& l) { return l.j_up; });
  lines["log_gf"] = column([](const L& l) { return l.log_gf; });
  lines["log_isotope_fraction"] = column([](const L& l) { return l.log_isotope_fraction; });
  lines["log_gamma_rad"] = column([](const L& l) { return l.radiative.log_gamma; });
  lines["log_gamma_stark"] = column([](const L& l) { return l.stark.log_gamma; });
  lines["vdw_value"] = column([](const L& l) { return l.vdw.value; });
  lines["abo_sigma"] = column([](const L& l) { return l.vdw.abo_sigma; });
  lines["abo_alpha"] = column([](const L& l) { return l.vdw.abo_alpha; });
  lines["lande"] = column([](const L& l) { return l.lande; });
  lines["source_line"] = column([](const L& l) { return l.source_line; });
  py::list species, medium_as_read, rad, stark, vdw, notes;
  py::array_t<double> classic({static_cast<py::ssize_t>(n), py::ssize_t{7}});
  auto c = classic.mutable_unchecked<2>();
  for (std::size_t k = 0; k < n; ++k) {
    const L& l = d.lines[k];
    species.append(l.species);
    medium_as_read.append(lte::medium_name(l.medium_as_read));
    rad.append(radiative_kind(l.radiative.kind));
    stark.append(stark_kind(l.stark.kind));
    vdw.append(lte::vdw_kind_name(l.vdw.kind));
    std::vector<lte::ClassicLineNote> line_notes;
    const lte::ClassicLineRecord r = lte::classic_line_of(l, t_ref, line_notes);
    const double f[] = {r.code,          r.wavelength,      r.e_low,        r.log_gf,
                        r.log_gamma_rad, r.log_gamma_stark, r.log_gamma_vdw};
    for (py::ssize_t j = 0; j < 7; ++j) c(static_cast<py::ssize_t>(k), j) = f[j];
    py::list ln;
    for (const lte::ClassicLineNote& note : line_notes)
      ln.append(py::make_tuple(note.reason, note.detail));
    notes.append(ln);
  }
  lines["species"] = species;
  lines["medium_as_read"] = medium_as_read;
  lines["radiative_kind"] = rad;
  lines["stark_kind"] = stark;
  lines["vdw_kind"] = vdw;
  out["lines"] = lines;
  out["classic"] = classic;
  out["classic_notes"] = notes;
  return out;
}

// Which of the classic records (rows code, wavelength, E_low, log gf and the
// three damping fields) a classic list for the window holds, in the order
// written, and which are dropped, with each record's verdict.
py::dict select_classic_lines(const py::array_t<double>& records, double wstart, double wend,
                              double margin) {
  const auto r = records.unchecked<2>();
  if (r.ndim() != 2 || r.shape(1) != 7) throw py::value_error("records must be an n x 7 array");
  std::vector<lte::ClassicLineRecord> lines;
  for (py::ssize_t k = 0; k < r.shape(0); ++k) {
    lte::ClassicLineRecord l;
    l.code = r(k, 0);
    l.wavelength = r(k, 1);
    l.e_low = r(k, 2);
    l.log_gf = r(k, 3);
    lines.push_back(l);
  }
  const lte::ClassicSelection sel = lte::select_classic_lines(lines, wstart, wend, margin);
  py::dict out;
  out["written"] = sel.written;
  out["dropped"] = sel.dropped;
  py::list verdicts;
  for (lte::LineVerdict v : sel.verdicts) verdicts.append(lte::verdict_text(v));
  out["verdicts"] = verdicts;
  out["outside_window"] = sel.outside_window;
  return out;
}

py::dict model_record(const lte::ModelAtmosphere& m) {
  py::dict out;
  out["format"] = lte::model_format_name(m.format);
  out["format_name"] = m.format_name;
  out["title"] = to_bytes(m.title);
  out["teff"] = m.teff;
  out["log_g"] = m.log_g;
  out["metallicity"] = m.metallicity;
  out["alpha"] = m.alpha;
  out["microturbulence"] = m.microturbulence;
  out["spherical"] = m.spherical;
  out["radius"] = m.radius;
  out["mass"] = m.mass;
  out["log_tau5000"] = to_array(m.log_tau5000);
  out["log_tau_ross"] = to_array(m.log_tau_ross);
  out["temperature"] = to_array(m.temperature);
  out["electron_pressure"] = to_array(m.electron_pressure);
  out["gas_pressure"] = to_array(m.gas_pressure);
  out["electron_density"] = to_array(m.electron_density);
  out["density"] = to_array(m.density);
  out["column_mass"] = to_array(m.column_mass);
  out["log_abundance"] =
      to_array(std::vector<double>(m.log_abundance.begin(), m.log_abundance.end()));
  out["warnings"] = m.warnings;
  return out;
}

// A model of any format, as read, and as the program's "MODEL.DAT" by the
// conversion rule (the text and the notes of what was done).
py::dict read_model_any(const std::string& name, const std::string& text, const std::string& format,
                        double vmac, std::optional<double> vturb, double log_tau_min,
                        double log_tau_max, int depths, const std::string& title) {
  std::optional<lte::ModelFormat> f;
  if (!format.empty()) {
    f = lte::model_format_named(format);
    if (!f) throw py::value_error("unknown model format \"" + format + "\"");
  }
  lte::ModelAtmosphere m = lte::read_model_any(lte::TextFile::from_text(name, text), f);
  py::dict out;
  out["record"] = model_record(m);
  std::vector<std::string> notes = lte::ensure_tau5000(m);
  lte::ClassicModelOptions options;
  options.vmac = vmac;
  options.vturb = vturb;
  options.log_tau_min = log_tau_min;
  options.log_tau_max = log_tau_max;
  options.depths = depths;
  options.title = title;
  const lte::ClassicModelConversion c = lte::convert_to_classic_model(m, options);
  notes.insert(notes.end(), c.notes.begin(), c.notes.end());
  out["classic"] = to_bytes(c.text);
  out["notes"] = notes;
  return out;
}

// The console program's "convert": the file read and converted, what was
// done, and one report line per line dropped or approximated.
py::dict convert_file(const std::string& path, const std::string& format, const std::string& medium,
                      std::optional<std::pair<double, double>> window, double margin, double t_ref,
                      const std::string& title, double vmac, std::optional<double> vturb,
                      double log_tau_min, double log_tau_max, int depths) {
  lte::ConversionRequest r;
  r.input = path;
  r.format = format;
  r.medium = medium_named(medium);
  r.window = window;
  r.lines.margin = margin;
  r.lines.t_ref = t_ref;
  r.lines.title = title;
  r.model.title = title;
  r.model.vmac = vmac;
  r.model.vturb = vturb;
  r.model.log_tau_min = log_tau_min;
  r.model.log_tau_max = log_tau_max;
  r.model.depths = depths;
  const lte::ConversionResult c = lte::convert_file(r);
  py::dict out;
  out["is_model"] = c.is_model;
  out["format_name"] = c.format_name;
  out["text"] = to_bytes(c.text);
  out["summary"] = c.summary;
  out["report"] = c.report;
  return out;
}

// The layouts of the program's own files, shared with the Python writers:
// {name: (reading layout, [(field, kind, width, decimals), ...])}.
py::dict classic_layouts() {
  py::dict out;
  for (const lte::ClassicLayout* l : lte::kClassicLayouts) {
    py::list fields;
    for (const lte::ClassicField& f : l->fields) {
      fields.append(py::make_tuple(f.name, std::string(1, f.kind), f.width, f.decimals));
    }
    out[py::str(l->name)] = py::make_tuple(l->layout, fields);
  }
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
                 const DoubleArray& continuum, double vmac_rt, std::optional<double> vmac_radial,
                 std::optional<double> vmac_tangential, double radial_fraction, double vsini,
                 double limb_darkening, std::optional<double> resolving_power, double fwhm_angstrom,
                 double fwhm_kms) {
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
  g_input_error = PyErr_NewExceptionWithDoc("ltesynth.InputError",
                                            "An input file (or object) the program refuses.",
                                            bases.ptr(), nullptr);
  m.attr("RunError") = py::handle(g_run_error);
  ltesynth_python::bind_full_setting(m);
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

  m.def("synthesize", &synthesize, py::arg("abundances"), py::arg("model"), py::arg("line_list"),
        py::arg("line_list_name"), py::arg("threads") = 0, py::arg("broadening") = py::none(),
        "One independent run on the texts of the three input files; broadening (a dict of\n"
        "the keywords of broaden) replaces the Gaussian of the model's velocity.");
  m.def("run_warnings", &run_warnings, py::arg("abundances"), py::arg("model"),
        py::arg("line_list"), py::arg("line_list_name"), py::arg("broadening") = py::none(),
        "What a run on these texts does silently: one sentence each, naming its file.");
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
  m.def("read_line_list_any", &read_line_list_any, py::arg("name"), py::arg("text"),
        py::arg("format") = "", py::arg("medium") = "", py::arg("t_ref") = 1e4);
  m.def("select_classic_lines", &select_classic_lines, py::arg("records"), py::arg("wstart"),
        py::arg("wend"), py::arg("margin") = 5.0);
  m.def("read_model_any", &read_model_any, py::arg("name"), py::arg("text"), py::arg("format") = "",
        py::arg("vmac") = 2.0, py::arg("vturb") = py::none(), py::arg("log_tau_min") = -4.0,
        py::arg("log_tau_max") = 1.5, py::arg("depths") = 41, py::arg("title") = "");
  m.def(
      "read_model_record",
      [](const std::string& name, const std::string& text) {
        return model_record(lte::read_model_any(lte::TextFile::from_text(name, text)));
      },
      py::arg("name"), py::arg("text"),
      "A model of any format as read, without converting it (what the full setting reads).");
  m.def("convert_file", &convert_file, py::arg("path"), py::arg("format") = "",
        py::arg("medium") = "", py::arg("window") = py::none(), py::arg("margin") = 5.0,
        py::arg("t_ref") = 1e4, py::arg("title") = "", py::arg("vmac") = 2.0,
        py::arg("vturb") = py::none(), py::arg("log_tau_min") = -4.0, py::arg("log_tau_max") = 1.5,
        py::arg("depths") = 41);
  m.def(
      "classic_verdict",
      [](double code, int kept_before) {
        return lte::verdict_text(lte::classic_line_verdict(code, kept_before));
      },
      py::arg("code"), py::arg("kept_before") = 0,
      "What the classic filter does with a record of element code Z.ss.");
  m.def(
      "detect_line_format",
      [](const std::string& name, const std::string& text) -> std::optional<std::string> {
        const auto f = lte::detect_line_format(lte::TextFile::from_text(name, text));
        if (!f) return std::nullopt;
        return std::string(lte::line_format_name(*f));
      },
      py::arg("name"), py::arg("text"));
  m.def(
      "detect_model_format",
      [](const std::string& name, const std::string& text) -> std::optional<std::string> {
        const auto f = lte::detect_model_format(lte::TextFile::from_text(name, text));
        if (!f) return std::nullopt;
        return std::string(lte::model_format_name(*f));
      },
      py::arg("name"), py::arg("text"));
  m.def("stage_of", &lte::stage_of, py::arg("code"));
  m.def("element_of", &lte::element_of, py::arg("code"));
  m.attr("CLASSIC_LAYOUTS") = classic_layouts();
  m.attr("VERDICT_KEPT") = lte::verdict_text(lte::LineVerdict::kKept);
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
  {
    // The solar abundances of Asplund et al. (2009) of Z = 1..82 (NaN where
    // they give none), for naming a mixture made of the offsets.
    py::array_t<double> solar(lte::kElementTableSize);
    double* out = solar.mutable_data();
    for (int z = 1; z <= lte::kElementTableSize; ++z) {
      const double a = lte::element(z).solar_log_eps;
      out[z - 1] = std::isfinite(a) ? a : std::nan("");
    }
    m.attr("SOLAR_LOG_ABUNDANCES_A09") = solar;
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
