/*
 * Finds out which format a file is in and passes it to the matching reader, so that callers get
 * the same record types whatever the source. Two tables of candidates drive the detection, the
 * lists of names in error messages and the lookup by short name. A format named by the caller
 * skips detection. A new format needs both a table entry and a case in the switch of the reading
 * function. The program's own line list and model are converted to the common records here.
 */
#include "formats/format_detection.h"

#include <cmath>
#include <memory>

#include "core/errors.h"
#include "core/model_state.h"
#include "fixedformat/fixed_format.h"
#include "formats/classic_inputs.h"
#include "formats/classic_layouts.h"
#include "formats/classic_line_records.h"
#include "formats/element_symbols.h"
#include "formats/krz_model_reader.h"
#include "formats/kurucz_gfall_reader.h"
#include "formats/marcs_model_reader.h"
#include "formats/moog_reader.h"
#include "formats/record_fields.h"
#include "formats/turbospectrum_reader.h"
#include "formats/vald_reader.h"

namespace lte {

namespace {

constexpr double kLog2 = 0.3010299956639812;  // the classic C6 field is log Gamma_6/N_H - log10 2

// Whether records first..first+count-1 read by the layout.
bool reads_as(const TextFile& file, int first, const char* layout) {
  // Tests the single record numbered first, counted from 1. A file too short for it is simply no
  // match.
  if (first > static_cast<int>(file.records.size())) return false;
  try {
    ff::read(layout, record_at(file, first));
    return true;
  } catch (const ff::FieldError&) {
    // Only a field that does not read means "no"; other exceptions pass through.
    return false;
  }
}

// The program's own line list: a window of two numbers, a velocity, a count.
bool looks_like_classic_lines(const TextFile& file) {
  if (file.records.size() < 4) return false;
  // Counts runs of characters other than the space: "6700.0 6720.0" has two fields. A tab counts
  // as part of a field.
  const auto has_fields = [&](int line, std::size_t n) {
    const std::string_view t = record_at(file, line);
    std::size_t fields = 0;
    bool in = false;
    for (char c : t) {
      const bool blank = c == ' ';
      if (!blank && !in) ++fields;
      in = !blank;
    }
    return fields == n;
  };
  // Both tests are needed: the layout looks at fixed columns only, and the field count makes sure
  // that the record holds nothing besides the expected numbers.
  return has_fields(2, 2) && reads_as(file, 2, kWindow.layout) && has_fields(3, 1) &&
         reads_as(file, 3, kLineListVelocity.layout) && has_fields(4, 1) &&
         reads_as(file, 4, kLineCount.layout);
}

// The program's own model: a depth count, then rows of four numbers.
bool looks_like_classic_model(const TextFile& file) {
  // The count record is tested before it is read for its value, so the unguarded read on the next
  // line does not throw a field error.
  if (file.records.size() < 4 || !reads_as(file, 2, kDepthCount.layout)) return false;
  const std::vector<ff::FieldValue> n = ff::read(kDepthCount.layout, record_at(file, 2));
  // A blank record needs its own test, because Fortran-style fixed columns read blanks as zeros.
  return n.at(0).integer >= 2 && reads_as(file, 3, kDepthRow.layout) &&
         record_at(file, 3).find_first_not_of(" ") != std::string::npos;
}

// The name here is the long one for messages and data; the short one comes from line_format_name.
struct LineCandidate {
  LineFormat format;
  const char* name;
  bool (*looks_like)(const TextFile&);
};

// The order matters: the first test that accepts the file decides, so an entry moved up can take
// files from those below it.
constexpr LineCandidate kLineFormats[] = {
    {LineFormat::kVald, "VALD3 extract", looks_like_vald},
    {LineFormat::kTurbospectrum, "Turbospectrum line list", looks_like_turbospectrum},
    {LineFormat::kKuruczGfall, "Kurucz gfall", looks_like_kurucz_gfall},
    {LineFormat::kClassic, "the program's own line list", looks_like_classic_lines},
    {LineFormat::kMoog, "MOOG line list", looks_like_moog},
};

struct ModelCandidate {
  ModelFormat format;
  const char* name;
  bool (*looks_like)(const TextFile&);
};

// Tried from the top as well, the first match deciding.
constexpr ModelCandidate kModelFormats[] = {
    {ModelFormat::kMarcs, "MARCS .mod", looks_like_marcs},
    {ModelFormat::kKrz, "Kurucz-style deck (.krz)", looks_like_krz},
    {ModelFormat::kClassic, "the program's own MODEL.DAT", looks_like_classic_model},
};

}  // namespace

std::optional<LineFormat> detect_line_format(const TextFile& file) {
  for (const LineCandidate& c : kLineFormats) {
    if (c.looks_like(file)) return c.format;
  }
  return std::nullopt;
}

std::optional<ModelFormat> detect_model_format(const TextFile& file) {
  for (const ModelCandidate& c : kModelFormats) {
    if (c.looks_like(file)) return c.format;
  }
  return std::nullopt;
}

// Built from the table that detection walks, so the message names just the formats that were
// tried.
std::string line_formats_tried() {
  std::string s;
  for (const LineCandidate& c : kLineFormats) s += (s.empty() ? "" : ", ") + std::string(c.name);
  return s;
}

std::string model_formats_tried() {
  std::string s;
  for (const ModelCandidate& c : kModelFormats) s += (s.empty() ? "" : ", ") + std::string(c.name);
  return s;
}

// Compares with the short name, exactly and case included: "vald" is found, "VALD3 extract" is
// not.
std::optional<LineFormat> line_format_named(const std::string& name) {
  for (const LineCandidate& c : kLineFormats) {
    if (name == line_format_name(c.format)) return c.format;
  }
  return std::nullopt;
}

std::optional<ModelFormat> model_format_named(const std::string& name) {
  for (const ModelCandidate& c : kModelFormats) {
    if (name == model_format_name(c.format)) return c.format;
  }
  return std::nullopt;
}

// Reads beyond the run's limit and does not look at the verdicts, so lines the run would leave out
// are kept here.
LineListData read_classic_lines_as_records(const TextFile& file) {
  const ClassicLineList list = read_classic_line_records(file, ClassicReadScope::kEveryRecord);
  LineListData data;
  data.format = LineFormat::kClassic;
  data.format_name = "the program's own line list";
  data.title = list.title;
  while (!data.title.empty() && data.title.back() == ' ') data.title.pop_back();
  data.window_start = list.wstart;
  data.window_end = list.wend;
  for (const ClassicLineRecord& r : list.records) {
    const int z = element_of(r.code);
    if (element_symbol(z).empty()) {
      // A code without a chemical symbol is counted for the warning below and does not stop the
      // reading.
      count_skipped(data, std::to_string(r.code), "not an element");
      continue;
    }
    AtomicLine l;
    // The code as text with two decimals, padding removed: 26.0 becomes "    26.00" and then
    // "26.00".
    l.species = ff::edit_f(r.code, 9, 2);
    l.species.erase(0, l.species.find_first_not_of(' '));
    l.source_line = r.line;
    l.z = z;
    l.charge = stage_of(r.code);
    l.wavelength = l.wavelength_as_read = r.wavelength;
    l.e_low = r.e_low;
    l.log_gf = r.log_gf;
    // Zero in a damping field means that none is given, so the kind keeps its initial value and no
    // constant of 0 is recorded.
    if (r.log_gamma_rad != 0) l.radiative = {RadiativeKind::kLogGamma, r.log_gamma_rad};
    if (r.log_gamma_stark != 0) l.stark = {StarkKind::kLogGammaPerElectron, r.log_gamma_stark};
    if (r.log_gamma_vdw != 0) {
      l.vdw.kind = VdwKind::kLogGammaPerHydrogen;
      // Undoes the offset of the file's field: -7.800 becomes about -7.499. The test for zero has
      // to come before this, or a missing value would turn into 0.301.
      l.vdw.value = r.log_gamma_vdw + kLog2;
    }
    data.lines.push_back(std::move(l));
  }
  // Comes after the loop because it needs the complete counts.
  warn_about_skipped(data);
  return data;
}

ModelAtmosphere read_classic_model_as_record(const TextFile& file) {
  auto s = std::make_unique<ModelState>();
  ModelAtmosphere m;
  m.format = ModelFormat::kClassic;
  m.format_name = "the program's own MODEL.DAT";
  read_model_atmosphere(file, *s, m.title);
  while (!m.title.empty() && m.title.back() == ' ') m.title.pop_back();
  const int n = s->nnn1.ndepth;
  bool constant_vturb = true;
  // The state's arrays are indexed from 1.
  for (int d = 1; d <= n; ++d) {
    m.log_tau5000.push_back(s->opac.tau5(d));
    m.temperature.push_back(s->model.temp(d));
    // The state holds log10 Ne while the common record holds Ne itself: 13.0 becomes 1e13.
    m.electron_density.push_back(std::pow(10.0, s->model.ne(d)));
    // An exact comparison with the first depth; the slightest difference makes the value count as
    // varying.
    constant_vturb = constant_vturb && s->model.vturb(d) == s->model.vturb(1);
  }
  if (constant_vturb) {
    m.microturbulence = s->model.vturb(1);
  } else {
    // The microturbulence keeps its initial value here, and the warning tells the caller why.
    m.warnings.push_back("the microturbulence changes with depth; no single value is given");
  }
  return m;
}

LineListData read_line_list_any(const TextFile& file, const LineReadOptions& options) {
  // A format given by the caller is taken at its word, without a look at the content.
  const std::optional<LineFormat> format =
      options.format ? options.format : detect_line_format(file);
  if (!format) {
    throw InputError(file.name + ": not a line list in a format this program reads (tried: " +
                     line_formats_tried() + ")");
  }
  switch (*format) {
    case LineFormat::kVald:
      return read_vald(file);
    case LineFormat::kTurbospectrum:
      // These lists do not state their medium, so air is assumed unless the caller says otherwise.
      return read_turbospectrum(file, options.medium.value_or(Medium::kAir));
    case LineFormat::kKuruczGfall:
      // The medium is passed on still optional, so that the reader can tell "not given" from a
      // choice of air.
      return read_kurucz_gfall(file, GfallOptions{options.medium});
    case LineFormat::kMoog: {
      MoogOptions moog;
      moog.medium = options.medium.value_or(Medium::kAir);
      return read_moog(file, moog);
    }
    case LineFormat::kClassic:
      return read_classic_lines_as_records(file);
  }
  // Reached only by a format value that has no case above.
  throw InputError(file.name + ": unknown line-list format");
}

LineListData read_line_list_any(const std::string& path, const LineReadOptions& options) {
  return read_line_list_any(TextFile::load(path, path), options);
}

ModelAtmosphere read_model_any(const TextFile& file, std::optional<ModelFormat> format) {
  // The parameter is a copy, so the detected format can be stored in it.
  if (!format) format = detect_model_format(file);
  if (!format) {
    throw InputError(file.name +
                     ": not a model atmosphere in a format this program reads (tried: " +
                     model_formats_tried() + ")");
  }
  switch (*format) {
    case ModelFormat::kMarcs:
      return read_marcs(file);
    case ModelFormat::kKrz:
      return read_krz(file);
    case ModelFormat::kClassic:
      return read_classic_model_as_record(file);
  }
  throw InputError(file.name + ": unknown model format");
}

ModelAtmosphere read_model_any(const std::string& path, std::optional<ModelFormat> format) {
  return read_model_any(TextFile::load(path, path), format);
}

}  // namespace lte
