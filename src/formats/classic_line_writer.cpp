/*
 * Converts atomic lines to classic records, chooses which go into one window's list, and produces
 * the file text with a report. convert_to_classic_lines drives the steps: classic_line_of makes
 * one record and its notes per line, select_classic_lines returns indices, and
 * write_classic_line_list formats the chosen records and reads each back to check it. Records,
 * notes and verdicts share the index of the input line, so these arrays must keep the same order
 * and length. The element table, built on first use, serves both the damping conversion and the
 * strength ranking.
 */
#include "formats/classic_line_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <stdexcept>

#include "atmosphere/element_data.h"
#include "core/errors.h"
#include "core/model_state.h"
#include "core/wavelength_grid.h"
#include "fixedformat/fixed_format.h"
#include "formats/classic_damping.h"
#include "formats/classic_layouts.h"
#include "formats/element_symbols.h"
#include "formats/isotope_table.h"

namespace lte {

namespace {

constexpr double kStrengthTheta = 5040.0 / 5000.0;  // eV^-1: Boltzmann factor at 5000 K, in dex
constexpr double kLastWavelength = 1e6;             // A: the run's windows end below

// Atomic weights and log abundances of the program's element table (the
// values the classic run uses); other elements get the mean mass number of
// their isotopes and no abundance.
struct ElementTable {
  // Indexed directly by atomic number; entry 0 stays unused.
  double mass[kLastSymbol + 1] = {};
  double log_eps[kLastSymbol + 1] = {};
};

// The static local is filled once, on the first call, and later calls return the same table. The
// ModelState is only a temporary holder for elem2, freed once the values are copied.
const ElementTable& element_table() {
  static const ElementTable table = [] {
    ElementTable t;
    const auto s = std::make_unique<ModelState>();
    fill_element_table(s->elem2);
    for (int z = 1; z <= kLastSymbol; ++z) {
      // The size test guards the amass and abund lookups below. Masses are needed for the other
      // elements too, since classic_line_of converts damping before any line is dropped.
      const bool classic = z <= kElementTableSize && classic_element(z);
      t.mass[z] = classic ? s->elem2.amass(z) : mean_mass_number(z);
      t.log_eps[z] = classic ? s->elem2.abund(z) : -99;
    }
    return t;
  }();
  return table;
}

// Charge 0 is stage I, so z 26 with charge 1 ends in "II". Charges without a numeral are written
// as a number, such as "+12", and an atomic number without a symbol as "Z=120".
std::string species_name(int z, int charge) {
  static const char* kRoman[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X"};
  std::string s(element_symbol(z));
  if (s.empty()) s = "Z=" + std::to_string(z);
  s += ' ';
  if (charge >= 0 && charge < 10) {
    s += kRoman[charge];
  } else {
    s += '+';
    s += std::to_string(charge);
  }
  return s;
}

// The format must take exactly one double. Text longer than 63 characters is cut, not overrun.
std::string fixed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// A log value written as 0.00 would read as "not given".
void check_not_zero(double v, const char* what, const AtomicLine& line,
                    std::vector<ClassicLineNote>& notes) {
  // An exact 0 already means not given and passes silently. A value such as 0.004 or -0.003 is
  // noted but left unchanged in the record.
  if (v != 0 && std::fabs(v) < 0.005) {
    notes.push_back({line.source_line, species_name(line.z, line.charge), line.wavelength,
                     "a damping value that prints as 0.00",
                     std::string(what) + " " + fixed("%.4f", v) +
                         " is written as 0.00, which the run reads as not given"});
  }
}

// Field k of a line record as written, without its blanks.
std::string trimmed_field(const std::string& rec, int k) {
  // The field starts after the widths of those before it: for k = 3 that is 9 + 10 + 8 = 27, the
  // 0-based offset of log gf.
  std::size_t from = 0;
  for (int j = 0; j < k; ++j)
    from += static_cast<std::size_t>(kLineRecord.fields[static_cast<std::size_t>(j)].width);
  std::string t = rec.substr(
      from, static_cast<std::size_t>(kLineRecord.fields[static_cast<std::size_t>(k)].width));
  t.erase(0, t.find_first_not_of(' '));
  return t;
}

}  // namespace

ClassicLineRecord classic_line_of(const AtomicLine& line, double t_ref,
                                  std::vector<ClassicLineNote>& notes) {
  ClassicLineRecord r;
  // Atomic number 26 with charge 1 gives 26.01, from which element_of and stage_of recover 26 and
  // 1.
  r.code = line.z + 0.01 * line.charge;
  r.wavelength = line.wavelength;
  r.e_low = line.e_low;
  r.log_gf = line.log_gf;
  r.line = line.source_line;
  r.verdict = classic_line_verdict(r.code, 0);
  const std::string species = species_name(line.z, line.charge);
  auto note = [&](const std::string& reason, const std::string& detail) {
    notes.push_back({line.source_line, species, line.wavelength, reason, detail});
  };
  // Only kinds that already hold the logarithm the record needs are copied. Any other kind leaves
  // the field at 0, which is reported below as a missing constant.
  if (line.radiative.kind == RadiativeKind::kLogGamma) r.log_gamma_rad = line.radiative.log_gamma;
  if (line.stark.kind == StarkKind::kLogGammaPerElectron) r.log_gamma_stark = line.stark.log_gamma;
  // The range test keeps the table index valid; an atomic number outside it passes a mass of 0 to
  // classic_vdw.
  const double mass = line.z >= 1 && line.z <= kLastSymbol ? element_table().mass[line.z] : 0;
  std::string approximation;
  r.log_gamma_vdw = classic_vdw(line.vdw, line, mass, t_ref, approximation);
  if (!approximation.empty())
    note(std::string("van der Waals ") + vdw_kind_name(line.vdw.kind), approximation);
  check_not_zero(r.log_gamma_rad, "log gamma_rad", line, notes);
  check_not_zero(r.log_gamma_stark, "log gamma_Stark", line, notes);
  check_not_zero(r.log_gamma_vdw, "log gamma_vdW", line, notes);

  // What the run does with the fields it finds empty.
  const bool rad = r.log_gamma_rad != 0, stark = r.log_gamma_stark != 0, vdw = r.log_gamma_vdw != 0;
  // These flags come from the unrounded values, so 0.003 counts as present here; check_not_zero
  // has already noted it. When all three are missing, one note replaces the three separate ones.
  if (!rad && !stark && !vdw) {
    note("no damping constants", "the run uses 10 x the classical radiative width alone");
  } else {
    if (!rad) note("no radiative damping constant", "the run uses the classical radiative width");
    if (!stark) note("no Stark damping constant", "the run uses its own estimate");
    if (!vdw) note("no van der Waals damping constant", "the run uses its own estimate");
  }
  return r;
}

// Works in three steps: window and filter, then the limit of 999 by strength, then the output
// order. Only indices move; the records themselves are not changed.
ClassicSelection select_classic_lines(std::span<const ClassicLineRecord> lines, double wstart,
                                      double wend, double margin) {
  ClassicSelection sel;
  // A line outside the window keeps this initial kKept, so membership in written, not the verdict,
  // tells whether a line is output.
  sel.verdicts.assign(lines.size(), LineVerdict::kKept);
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double w = lines[i].wavelength;
    // Both ends are inclusive: a window of 5000 to 5010 with a margin of 5 takes 4995 through
    // 5015.
    if (w < wstart - margin || w > wend + margin) {
      ++sel.outside_window;
      continue;
    }
    // Passing 0 kept lines means kListFull cannot arise here; otherwise the first 999 in file
    // order would win instead of the strongest.
    const LineVerdict v = classic_line_verdict(lines[i].code, 0);
    sel.verdicts[i] = v;
    if (v == LineVerdict::kKept) {
      candidates.push_back(i);
    } else {
      sel.dropped.push_back(i);
    }
  }
  if (candidates.size() > static_cast<std::size_t>(kClassicMaxLines)) {
    // The strongest 999 by the strength index; the order of the file breaks ties.
    auto strength = [&](std::size_t i) {
      const int z = element_of(lines[i].code);
      const double log_eps = z >= 1 && z <= kLastSymbol ? element_table().log_eps[z] : -99;
      // For example, log eps 7.5, log gf -1 and E_low 2 eV give 7.5 - 1 - 1.008 x 2 = 4.484.
      return log_eps + lines[i].log_gf - kStrengthTheta * lines[i].e_low;
    };
    // Ranking a copy leaves candidates in file order for the wavelength sort below.
    std::vector<std::size_t> by_strength = candidates;
    std::stable_sort(by_strength.begin(), by_strength.end(),
                     [&](std::size_t a, std::size_t b) { return strength(a) > strength(b); });
    // Ranks count from 0, so with 1001 candidates those at 999 and 1000 are dropped.
    for (std::size_t k = static_cast<std::size_t>(kClassicMaxLines); k < by_strength.size(); ++k) {
      sel.verdicts[by_strength[k]] = LineVerdict::kListFull;
      sel.dropped.push_back(by_strength[k]);
    }
    // Relies on the loop above having marked the surplus lines in verdicts.
    std::erase_if(candidates, [&](std::size_t i) { return sel.verdicts[i] != LineVerdict::kKept; });
    // The surplus was appended by falling strength after the filter's rejects; sorting the indices
    // restores file order.
    std::sort(sel.dropped.begin(), sel.dropped.end());
  }
  // Sorted by wavelength, then atomic number, then charge.
  std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
    const ClassicLineRecord& x = lines[a];
    const ClassicLineRecord& y = lines[b];
    // Wavelengths are compared exactly. Lines equal in all three keys keep their file order,
    // because the sort is stable.
    if (x.wavelength != y.wavelength) return x.wavelength < y.wavelength;
    if (element_of(x.code) != element_of(y.code)) return element_of(x.code) < element_of(y.code);
    return stage_of(x.code) < stage_of(y.code);
  });
  // The indices are now in wavelength order, which is the order of the records in the file.
  sel.written = std::move(candidates);
  return sel;
}

std::string write_classic_line_list(const std::string& title, double wstart, double wend,
                                    double velocity, std::span<const ClassicLineRecord> lines) {
  if (title.size() > 80 || title.find('\n') != std::string::npos) {
    throw InputError("the line-list title must be one line of at most 80 bytes: \"" + title + "\"");
  }
  // The window is written with two decimals, and the run reads its start
  // as that: it must stay above 0 there (0.005 A and up).
  if (!(wstart >= 0.005 && wend >= wstart && wend < kLastWavelength)) {
    // The negated condition also brings a NaN bound here.
    throw InputError(
        "the window must lie above 0 (0.01 A at two decimals) and below 1000000 A "
        "with its end not below its start, found " +
        fixed("%.2f", wstart) + " to " + fixed("%.2f", wend));
  }
  // The order of records from here on must match read_classic_line_records: title, window,
  // velocity, count, lines. The title goes out as it is, without padding to 80 columns.
  std::string text = title + "\n";
  try {
    const double window[] = {wstart, wend};
    text += classic_record(kWindow, window, "the list") + "\n";
    const double v[] = {velocity};
    text += classic_record(kLineListVelocity, v, "the list") + "\n";
    const double n[] = {static_cast<double>(lines.size())};
    text += classic_record(kLineCount, n, "the list") + "\n";
    const ff::Layout layout(kLineRecord.layout);
    for (const ClassicLineRecord& r : lines) {
      const std::string what = "the line from line " + std::to_string(r.line);
      const double f[] = {r.code,          r.wavelength,      r.e_low,        r.log_gf,
                          r.log_gamma_rad, r.log_gamma_stark, r.log_gamma_vdw};
      const std::string rec = classic_record(kLineRecord, f, what);
      // The values as the run will read them back, rounded to their fields:
      // a line it would keep must be one it can use.
      const std::vector<ff::FieldValue> back = ff::read(layout, rec);
      // The lower excitation potential is not copied, since neither unusable_field nor
      // classic_line_verdict looks at it.
      ClassicLineRecord written;
      written.code = back[0].real;
      written.wavelength = back[1].real;
      written.log_gf = back[3].real;
      written.log_gamma_rad = back[4].real;
      written.log_gamma_stark = back[5].real;
      written.log_gamma_vdw = back[6].real;
      std::string why;
      // Rounding can spoil a usable value: a wavelength of 0.0004 is positive, but its
      // three-decimal field holds zero, so k is 1.
      const int k = unusable_field(written, why);
      // Values are checked only for lines the filter keeps, as the reader does; a record it would
      // drop may hold unusable ones.
      if (classic_line_verdict(written.code, 0) == LineVerdict::kKept && k >= 0) {
        throw InputError("cannot write " + what + ": its " +
                         kLineRecord.fields[static_cast<std::size_t>(k)].name + ", " +
                         std::string(trimmed_field(rec, k)) + ", " + why + " for the run");
      }
      text += rec + "\n";
    }
  } catch (const std::invalid_argument& e) {
    throw InputError(std::string("cannot write the line list: ") + e.what());
  }
  return text;
}

ClassicLineConversion convert_to_classic_lines(const LineListData& data, double wstart, double wend,
                                               const ClassicLineOptions& options) {
  ClassicLineConversion out;
  std::vector<ClassicLineRecord> records;
  // Notes are held per line until the selection is known, so those of lines that are not written
  // stay out of the report.
  std::vector<std::vector<ClassicLineNote>> notes(data.lines.size());
  records.reserve(data.lines.size());
  for (std::size_t i = 0; i < data.lines.size(); ++i) {
    records.push_back(classic_line_of(data.lines[i], options.t_ref, notes[i]));
  }
  const ClassicSelection sel = select_classic_lines(records, wstart, wend, options.margin);
  out.outside_window = sel.outside_window;
  for (std::size_t i : sel.dropped) {
    const AtomicLine& l = data.lines[i];
    ClassicLineNote n{l.source_line, species_name(l.z, l.charge), l.wavelength,
                      verdict_text(sel.verdicts[i]), ""};
    if (sel.verdicts[i] == LineVerdict::kListFull) {
      n.detail =
          "more than 999 lines in the window and margins: only the 999 strongest are written";
    }
    out.dropped.push_back(std::move(n));
  }
  std::vector<ClassicLineRecord> written;
  for (std::size_t i : sel.written) {
    written.push_back(records[i]);
    // Moving is sound because each index occurs once in sel.written. The notes follow the
    // wavelength order of the list, while out.dropped is in file order.
    for (ClassicLineNote& n : notes[i]) out.approximated.push_back(std::move(n));
  }
  out.written = static_cast<int>(written.size());
  std::string title = options.title.empty() ? data.title : options.title;
  // Only a title taken from the input list is shortened; one given in the options is refused by
  // write_classic_line_list when longer than 80 bytes.
  if (options.title.empty() && title.size() > 80) title.resize(80);
  out.title = title;
  // An InputError from here leaves the function, so no partial conversion or report is returned.
  out.text = write_classic_line_list(title, wstart, wend, options.velocity, written);

  // The report's summary: what was written, then counts by reason.
  out.summary.push_back("read " + std::to_string(data.lines.size()) + " atomic lines (" +
                        data.format_name + ")");
  out.summary.push_back("wrote " + std::to_string(out.written) + " lines for " +
                        fixed("%.2f", wstart) + " - " + fixed("%.2f", wend) + " A (lines within " +
                        fixed("%.1f", options.margin) + " A of it; " +
                        std::to_string(out.outside_window) + " lines lie further out)");
  // The maps put the reasons in alphabetical order. A line can carry several notes, so the
  // approximated counts are of notes, not of lines.
  std::map<std::string, int> dropped, approximated;
  for (const ClassicLineNote& n : out.dropped) ++dropped[n.reason];
  for (const ClassicLineNote& n : out.approximated) ++approximated[n.reason];
  for (const auto& [reason, count] : dropped) {
    out.summary.push_back("dropped " + std::to_string(count) + ": " + reason);
  }
  for (const auto& [reason, count] : approximated) {
    out.summary.push_back("approximated " + std::to_string(count) + ": " + reason);
  }
  // Both ends count as points: 5000 to 5010 A gives 1000 + 1 = 1001. Exceeding the limit only adds
  // a warning, and the text is still returned.
  const double points = std::trunc((wend - wstart) * 100) + 1;
  if (points > kClassicMaxPoints) {
    out.summary.push_back("warning: the window has " + fixed("%.0f", points) +
                          " points of 0.01 A; the run refuses more than " +
                          std::to_string(kClassicMaxPoints));
  }
  out.summary.push_back(std::string("isotopic fractions in log gf: ") +
                        isotope_scaling_text(data.isotope_scaling) +
                        (data.isotope_source.empty() ? "" : " (" + data.isotope_source + ")"));
  for (const std::string& w : data.warnings) out.summary.push_back("reader: " + w);
  return out;
}

}  // namespace lte
