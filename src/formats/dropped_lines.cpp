/*
 * Turns the verdicts the classic reader puts on line records into sentences for the user. The list
 * is first read just as the run reads it, which yields the records left out for their element or
 * stage. If that reading ended on a full list, a second reading of the whole file finds what lies
 * beyond. The sentences are built from pointers into the two readings, so both must outlive the
 * vectors that point into them.
 */
#include "formats/dropped_lines.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include "core/errors.h"
#include "formats/classic_line_filter.h"
#include "formats/element_symbols.h"

namespace lte {

namespace {

// Lines named per reason.
constexpr std::size_t kNamed = 3;

std::string fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

// The stage counts from 0 for the neutral atom: 0 gives "I", 1 gives "II", 9 gives "X". Beyond the
// table the number itself is shown, as "+10".
std::string roman(int stage) {
  constexpr const char* kRoman[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X"};
  if (stage >= 0 && stage < 10) return kRoman[stage];
  std::string s = "+";  // built apart: GCC 12 misreads "+" + string as an overlapping copy
  s += std::to_string(stage);
  return s;
}

// "Fe I 6710.319 (log gf -4.764), ...": all of them when few, else the
// strongest by log gf.
std::string named(std::vector<const ClassicLineRecord*> lines) {
  // Exactly three lines still count as few and are all listed; from four on the wording says that
  // it is a selection.
  std::string out = lines.size() > kNamed ? "; the strongest by log gf: " : ": ";
  // The vector is a copy, so sorting leaves the caller's order alone. Equal log gf values keep
  // their file order.
  std::stable_sort(
      lines.begin(), lines.end(),
      [](const ClassicLineRecord* a, const ClassicLineRecord* b) { return a->log_gf > b->log_gf; });
  for (std::size_t k = 0; k < lines.size() && k < kNamed; ++k) {
    if (k > 0) out += ", ";
    out += classic_line_name(*lines[k]) + " (log gf " + fixed(lines[k]->log_gf, 3) + ")";
  }
  return out;
}

// The verb is part of the text so that it agrees with the count: "1 line record is", "2 line
// records are".
std::string records(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " line record is" : " line records are");
}

}  // namespace

std::string classic_line_name(const ClassicLineRecord& r) {
  const int z = element_of(r.code);
  const std::string_view symbol = element_symbol(z);
  const std::string element = symbol.empty() ? "Z=" + std::to_string(z) : std::string(symbol);
  return element + " " + roman(stage_of(r.code)) + " " + fixed(r.wavelength, 3);
}

// An InputError of the first reading passes to the caller, since the run would refuse the list as
// well.
std::vector<std::string> dropped_line_warnings(const TextFile& line_list) {
  const ClassicLineList run =
      read_classic_line_records(line_list, ClassicReadScope::kAsTheRunReads);
  std::vector<const ClassicLineRecord*> element, stage;
  // A set names each element once and in order of Z, however often and in whatever order its lines
  // occur.
  std::set<int> elements;
  for (const ClassicLineRecord& r : run.records) {
    if (r.verdict == LineVerdict::kElementNotSynthesised) {
      element.push_back(&r);
      elements.insert(element_of(r.code));
    } else if (r.verdict == LineVerdict::kStage) {
      stage.push_back(&r);
    }
  }
  const std::string& file = line_list.name;
  std::vector<std::string> out;
  if (!element.empty()) {
    std::string list;
    for (int z : elements) {
      const std::string_view s = element_symbol(z);
      list += (list.empty() ? "" : ", ") + (s.empty() ? "Z=" + std::to_string(z) : std::string(s));
    }
    out.push_back(
        file + ": " + records(element.size()) + " not synthesised: the run has no data for " +
        (element.size() == 1 ? "its element (" : "their elements (") + list + ")" + named(element));
  }
  if (!stage.empty()) {
    out.push_back(file + ": " + records(stage.size()) +
                  " not synthesised: the run treats the ionisation stages I and II only" +
                  named(stage));
  }
  // The run stops at the record that fills the list, so that verdict is looked for on the last
  // record only.
  if (!run.records.empty() && run.records.back().verdict == LineVerdict::kListFull) {
    const ClassicLineRecord& full = run.records.back();
    // With a count of 1200 and the list filled by record 1005, 195 records are unread. The
    // subtraction is unsigned and relies on count being no smaller than the number of records
    // read.
    const auto unread = static_cast<std::size_t>(run.count) - run.records.size();
    std::string s = file + ": the list is full at " + std::to_string(kClassicMaxLines) +
                    " lines: line record " + std::to_string(run.records.size()) + " (line " +
                    std::to_string(full.line) + ", " + classic_line_name(full) + ")";
    s += unread == 0 ? " is not synthesised"
                     : " and the " + std::to_string(unread) +
                           (unread == 1 ? " record after it" : " records after it") +
                           " are not synthesised";
    s += " (the run stops reading at that record)";
    // Every record, read as far as the file allows, for what the run misses.
    std::optional<ClassicLineList> every;
    // The run does not get as far as these records, so a malformed one must not cost the user the
    // warnings already made. The wavelength range and the names are then left out.
    try {
      every = read_classic_line_records(line_list, ClassicReadScope::kEveryRecord);
    } catch (const InputError&) {
    }
    if (every) {
      std::vector<const ClassicLineRecord*> missed;
      double lo = full.wavelength, hi = full.wavelength;
      for (const ClassicLineRecord& r : every->records) {
        // Records beyond the limit with another verdict would be dropped even from a shorter list,
        // so they do not count as missed.
        if (r.verdict != LineVerdict::kListFull) continue;
        missed.push_back(&r);
        lo = std::min(lo, r.wavelength);
        hi = std::max(hi, r.wavelength);
      }
      s += "; " + std::to_string(missed.size()) + " of them, between " + fixed(lo, 3) + " and " +
           fixed(hi, 3) + " A, are lines it would synthesise otherwise" + named(missed);
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace lte
