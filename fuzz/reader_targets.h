// What the fuzz harnesses and the regression test do with one input: feed it
// to a reader of the input files (or to the fixed-format field reader) and
// say what, if anything, went wrong.
//
// A reader may accept an input or refuse it with an InputError (RunError);
// both are fine. A finding is any other exception, or an accepted input that
// leaves the model state in a condition the run cannot use: counts outside
// the arrays, entries written past the count, or values that are not finite
// where the run uses them (also after the conversions the run makes from the
// logarithms as read). Out-of-bounds indexing of the fixed-size arrays is
// caught separately: the harnesses are built with _GLIBCXX_ASSERTIONS, which
// makes every std::array subscript checked.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "atmosphere/element_data.h"
#include "core/errors.h"
#include "core/model_state.h"
#include "core/text_file.h"
#include "fixedformat/fixed_format.h"
#include "formats/classic_inputs.h"
#include "formats/classic_line_filter.h"

namespace lte::fuzz {

namespace detail {

inline bool finite_power_of_ten(double log_value) {
  return std::isfinite(std::pow(10.0, log_value));
}

// A model state as a run starts it.
inline const ModelState& fresh_state() {
  static const ModelState fresh = [] {
    ModelState s;
    fill_element_table(s.elem2);
    return s;
  }();
  return fresh;
}

// Runs read(file, state) on a fresh model state; returns a finding or "".
// The state is a copy of one made once: constructing and freeing a few
// hundred kilobytes for every input would take most of the fuzzing time.
template <class Read, class Check>
std::string read_and_check(const char* name, std::string_view input, Read read, Check check) {
  static ModelState state;
  state = fresh_state();
  ModelState* const s = &state;
  try {
    read(TextFile::from_text(name, input), *s);
  } catch (const RunError&) {
    return "";
  } catch (const std::exception& e) {
    return std::string("exception other than RunError: ") + e.what();
  }
  return check(*s);
}

// The reader sizes each column to the count it read.
template <class V>
bool sized_to(const V& v, int count) {
  return v.size() == count;
}

}  // namespace detail

inline std::string check_abundances(std::string_view input) {
  return detail::read_and_check(
      "ELMNT.txt", input, [](const TextFile& f, ModelState& s) { read_abundance_offsets(f, s); },
      [&](const ModelState& s) -> std::string {
        for (int z = 1; z <= kElementTableSize; ++z) {
          if (!detail::finite_power_of_ten(s.elem2.abund(z) - 12))
            return "accepted abundance of Z=" + std::to_string(z) + " overflows";
          if (s.elem2.amass(z) != detail::fresh_state().elem2.amass(z))
            return "element table changed";
        }
        return "";
      });
}

inline std::string check_model_atmosphere(std::string_view input) {
  return detail::read_and_check(
      "MODEL.DAT", input,
      [](const TextFile& f, ModelState& s) {
        std::string title;
        read_model_atmosphere(f, s, title);
      },
      [](const ModelState& s) -> std::string {
        const int n = s.nnn1.ndepth;
        if (n < 2 || n > kClassicMaxDepths) return "accepted depth count " + std::to_string(n);
        for (int d = 1; d <= n; ++d) {
          const std::string at = " at depth " + std::to_string(d);
          if (!(s.model.temp(d) > 0) || !std::isfinite(s.model.temp(d)))
            return "accepted temperature" + at;
          if (!std::isfinite(s.model.vturb(d))) return "accepted microturbulence" + at;
          const double tau = std::pow(10.0, s.opac.tau5(d));
          if (!(tau > 0) || !std::isfinite(tau)) return "accepted optical depth" + at;
          const double pe = electron_pressure(std::pow(10.0, s.model.ne(d)), s.model.temp(d));
          if (!(pe > 0) || !std::isfinite(pe)) return "accepted electron pressure" + at;
        }
        if (!(s.macvel.vmac >= 0 && s.macvel.vmac < 299793)) return "accepted broadening velocity";
        if (!detail::sized_to(s.model.temp, n) || !detail::sized_to(s.model.ne, n) ||
            !detail::sized_to(s.model.vturb, n) || !detail::sized_to(s.opac.tau5, n))
          return "depth columns not sized to the count";
        return "";
      });
}

inline std::string check_line_list(std::string_view input) {
  return detail::read_and_check(
      "lines.lst", input,
      [](const TextFile& f, ModelState& s) {
        std::string title;
        read_line_list(f, s, title);
      },
      [](const ModelState& s) -> std::string {
        const double w0 = s.nnn2.wstart, w1 = s.nnn2.wend;
        if (!(0 < w0 && w0 <= w1 && w1 < 1e6)) return "accepted window";
        // The run counts the points of the window in an int.
        if (!((w1 - w0) * 100 < 2147483647.0)) return "accepted window too wide to count";
        const int n = s.nnn1.nline;
        if (n < 0 || n > kClassicMaxLines) return "accepted line count " + std::to_string(n);
        const Lin1& l = s.lin1;
        for (int k = 1; k <= n; ++k) {
          const std::string at = " of line " + std::to_string(k);
          if (classic_line_verdict(l.elcode(k), 0) != LineVerdict::kKept)
            return "kept a line the filter drops";
          if (!(l.wline(k) > 0) || !std::isfinite(2.236e15f / (l.wline(k) * l.wline(k))))
            return "accepted wavelength" + at;
          if (!std::isfinite(l.elow(k))) return "accepted excitation potential" + at;
          for (double v : {l.gf(k), l.grad(k), l.gstark(k), l.gvdw(k)})
            if (!detail::finite_power_of_ten(v)) return "accepted log gf or damping" + at;
        }
        for (const LineVec* v : {&l.elcode, &l.wline, &l.elow, &l.gf, &l.grad, &l.gstark, &l.gvdw})
          if (!detail::sized_to(*v, n)) return "line columns not sized to the count";
        return "";
      });
}

// ---------------------------------------------------------------- fields

namespace detail {

inline std::string without_blanks(std::string_view field) {
  std::string s;
  for (char c : field)
    if (c != ' ') s += c;
  return s;
}

inline bool same(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

// read_f against the C library's correctly rounded strtod, on the fields
// both can read: with a written point, or plain digits with the implied one.
inline std::string compare_real(std::string_view field, int decimals, double got) {
  const std::string s = without_blanks(field);
  std::string text;
  if (s.find('.') != std::string::npos) {
    text = s;
  } else if (!s.empty() && s.find_first_not_of("+-0123456789") == std::string::npos) {
    text = s + "e-" + std::to_string(decimals);
  } else {
    return "";
  }
  char* end = nullptr;
  errno = 0;
  const double expected = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return "";  // not a plain number to strtod either
  if (!same(got, expected))
    return "read_f(\"" + std::string(field) + "\", " + std::to_string(decimals) +
           ") differs from strtod";
  return "";
}

// read_i against strtoll: a plain, signed run of digits in the 32-bit range
// is read, anything else refused.
inline std::string compare_integer(std::string_view field, bool refused, long long got) {
  const std::string s = without_blanks(field);
  if (s.empty()) return refused || got != 0 ? "blank integer field not read as 0" : "";
  const std::size_t digits = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  const bool plain =
      s.size() > digits && s.find_first_not_of("0123456789", digits) == std::string::npos;
  errno = 0;
  const long long expected = plain ? std::strtoll(s.c_str(), nullptr, 10) : 0;
  const bool in_range =
      plain && errno == 0 && expected >= -2147483648LL && expected <= 2147483647LL;
  if (refused == in_range)
    return "read_i(\"" + std::string(field) + "\") refused or accepted wrongly";
  if (!refused && got != expected)
    return "read_i(\"" + std::string(field) + "\") differs from strtoll";
  return "";
}

}  // namespace detail

// The first byte chooses what is read: one of the layouts of the input files
// (and two others with text and skipped columns) applied to the rest as a
// record, or the rest as a single real field (decimals from the second byte)
// or integer field.
inline std::string check_fixed_format(std::string_view input) {
  static constexpr const char* kLayouts[] = {"(i3,f7.2)",
                                             "(a80)",
                                             "(i10)",
                                             "(f10.4,f10.1,f10.4,f10.1)",
                                             "(f10.1)",
                                             "(2f10.2)",
                                             "(f9.2,f10.3,2f8.3,3f7.2)",
                                             "(2x,i3,a5,3x,f6.0)",
                                             "(f40.20,i1)"};
  constexpr int kLayoutCount = static_cast<int>(std::size(kLayouts));
  if (input.empty()) return "";
  const int mode = static_cast<unsigned char>(input[0]) % (kLayoutCount + 2);
  input.remove_prefix(1);
  try {
    if (mode < kLayoutCount) {
      const char* layout = kLayouts[mode];
      std::vector<ff::FieldValue> values;
      try {
        values = ff::read(layout, input);
      } catch (const ff::FieldError& e) {
        if (e.first_column() < 1 || e.last_column() < e.first_column())
          return std::string("field error outside the record, layout ") + layout;
        return "";
      }
      int column = 1;
      for (const ff::FieldValue& v : values) {
        if (v.first_column < column || v.width < 1) return "fields out of order";
        if (v.kind == 'a' && static_cast<int>(v.text.size()) != v.width)
          return std::string("text field of the wrong width, layout ") + layout;
        column = v.first_column + v.width;
      }
    } else if (mode == kLayoutCount) {
      if (input.empty()) return "";
      const int decimals = static_cast<unsigned char>(input[0]) % 16;
      input.remove_prefix(1);
      double value = 0;
      try {
        value = ff::read_f(input, decimals);
      } catch (const ff::FieldError&) {
        return "";
      }
      return detail::compare_real(input, decimals, value);
    } else {
      long long value = 0;
      bool refused = false;
      try {
        value = ff::read_i(input);
      } catch (const ff::FieldError&) {
        refused = true;
      }
      return detail::compare_integer(input, refused, value);
    }
  } catch (const std::exception& e) {
    return std::string("exception other than FieldError: ") + e.what();
  }
  return "";
}

}  // namespace lte::fuzz
