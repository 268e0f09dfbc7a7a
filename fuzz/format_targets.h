// What the fuzz harnesses of the other programs' formats (and the regression
// test) do with one input: read it with one reader, and when it is accepted,
// check the records and convert them into the program's own file, which the
// program's own reader must then accept.
//
// A reader may accept an input or refuse it with an InputError (RunError);
// both are fine. A finding is any other exception, a record that breaks the
// promises of formats/line_record.h or model_record.h (non-finite or
// non-positive wavelengths, charges outside 0..Z, a damping kind without its
// value, columns of different lengths, ...), or a converted file that the
// program's reader refuses.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/model_state.h"
#include "core/text_file.h"
#include "formats/abundance_table.h"
#include "formats/classic_inputs.h"
#include "formats/classic_line_writer.h"
#include "formats/classic_model_writer.h"
#include "formats/element_symbols.h"
#include "formats/krz_model_reader.h"
#include "formats/kurucz_gfall_reader.h"
#include "formats/marcs_model_reader.h"
#include "formats/moog_reader.h"
#include "formats/turbospectrum_reader.h"
#include "formats/vald_reader.h"
#include "run/file_conversion.h"

namespace lte::fuzz {

namespace detail {

inline std::string check_line(const AtomicLine& l, int records) {
  const std::string at = " of the line from line " + std::to_string(l.source_line);
  if (l.source_line < 1 || l.source_line > records) return "source line out of the file" + at;
  if (element_symbol(l.z).empty()) return "atomic number" + at;
  if (l.charge < 0 || l.charge > l.z) return "charge" + at;
  if (!(l.wavelength > 0) || !std::isfinite(l.wavelength)) return "wavelength" + at;
  if (!std::isfinite(l.e_low) || !std::isfinite(l.log_gf)) return "energy or log gf" + at;
  if (!std::isfinite(l.log_isotope_fraction)) return "isotopic fraction" + at;
  if ((l.radiative.kind != RadiativeKind::kNone) != std::isfinite(l.radiative.log_gamma))
    return "radiative kind and value" + at;
  if ((l.stark.kind != StarkKind::kNone) != std::isfinite(l.stark.log_gamma))
    return "Stark kind and value" + at;
  if ((l.vdw.kind != VdwKind::kNone) != std::isfinite(l.vdw.value))
    return "vdW kind and value" + at;
  if (l.vdw.kind == VdwKind::kAbo && !(l.vdw.abo_alpha >= 0 && l.vdw.abo_alpha < 1))
    return "ABO alpha" + at;
  return "";
}

// The list converted for a window at its first line: the result, if any,
// must be a line list the run reads.
inline std::string check_conversion(const LineListData& d) {
  if (d.lines.empty()) return "";
  const double w = d.lines.front().wavelength;
  std::string text;
  try {
    text = convert_to_classic_lines(d, w, w + 10).text;
  } catch (const RunError&) {
    return "";  // a value its field cannot hold, a window the run refuses
  }
  try {
    auto s = std::make_unique<ModelState>();
    std::string title;
    read_line_list(TextFile::from_text("converted.lst", text), *s, title);
  } catch (const RunError& e) {
    return std::string("the converted list is refused: ") + e.what();
  }
  return "";
}

template <class Read>
std::string check_lines(const char* name, std::string_view input, Read read) {
  const TextFile file = TextFile::from_text(name, input);
  LineListData d;
  try {
    d = read(file);
  } catch (const RunError&) {
    return "";
  } catch (const std::exception& e) {
    return std::string("exception other than RunError: ") + e.what();
  }
  for (const AtomicLine& l : d.lines) {
    const std::string finding = check_line(l, static_cast<int>(file.records.size()));
    if (!finding.empty()) return finding;
  }
  try {
    return check_conversion(d);
  } catch (const std::exception& e) {
    return std::string("conversion: exception other than RunError: ") + e.what();
  }
}

inline std::string check_model(const ModelAtmosphere& m) {
  const std::size_t n = m.temperature.size();
  for (const std::vector<double>* v :
       {&m.log_tau5000, &m.log_tau_ross, &m.electron_pressure, &m.gas_pressure, &m.electron_density,
        &m.density, &m.column_mass}) {
    if (!v->empty() && v->size() != n) return "columns of different lengths";
    for (double x : *v) {
      if (!std::isfinite(x)) return "a value that is not finite";
    }
  }
  for (double t : m.temperature) {
    if (!(t > 0) || !std::isfinite(t)) return "a temperature that is not positive";
  }
  ModelAtmosphere copy = m;
  std::string text;
  try {
    ensure_tau5000(copy);
    text = convert_to_classic_model(copy).text;
  } catch (const RunError&) {
    return "";
  } catch (const std::exception& e) {
    return std::string("conversion: exception other than RunError: ") + e.what();
  }
  try {
    auto s = std::make_unique<ModelState>();
    std::string title;
    read_model_atmosphere(TextFile::from_text("MODEL.DAT", text), *s, title);
  } catch (const RunError& e) {
    return std::string("the converted model is refused: ") + e.what();
  }
  return "";
}

template <class Read>
std::string check_models(const char* name, std::string_view input, Read read) {
  ModelAtmosphere m;
  try {
    m = read(TextFile::from_text(name, input));
  } catch (const RunError&) {
    return "";
  } catch (const std::exception& e) {
    return std::string("exception other than RunError: ") + e.what();
  }
  return check_model(m);
}

}  // namespace detail

inline std::string check_vald(std::string_view input) {
  return detail::check_lines("extract.vald", input, [](const TextFile& f) { return read_vald(f); });
}

inline std::string check_moog(std::string_view input) {
  return detail::check_lines("lines.moog", input, [](const TextFile& f) { return read_moog(f); });
}

inline std::string check_turbospectrum(std::string_view input) {
  return detail::check_lines("lines.ts", input,
                             [](const TextFile& f) { return read_turbospectrum(f); });
}

inline std::string check_kurucz_gfall(std::string_view input) {
  return detail::check_lines("gfall", input,
                             [](const TextFile& f) { return read_kurucz_gfall(f); });
}

inline std::string check_marcs(std::string_view input) {
  return detail::check_models("model.mod", input, [](const TextFile& f) { return read_marcs(f); });
}

// The full setting's table of A(X): accepted pairs name an element of the
// table (1..92) and carry a finite abundance.
inline std::string check_abundance_table(std::string_view input) {
  constexpr int kMaxZ = 92;
  std::vector<std::pair<int, double>> pairs;
  try {
    pairs = read_abundance_table(TextFile::from_text("abundances.txt", input), kMaxZ);
  } catch (const RunError&) {
    return "";
  } catch (const std::exception& e) {
    return std::string("exception other than RunError: ") + e.what();
  }
  for (const auto& [z, value] : pairs) {
    if (z < 1 || z > kMaxZ) return "atomic number " + std::to_string(z) + " out of 1..92";
    if (!std::isfinite(value)) return "an abundance that is not finite";
  }
  return "";
}

inline std::string check_krz(std::string_view input) {
  return detail::check_models("model.krz", input, [](const TextFile& f) { return read_krz(f); });
}

}  // namespace lte::fuzz
