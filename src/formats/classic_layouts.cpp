/*
 * Joins numbers into one fixed-width record by pairing them with the layout's fields in order; the
 * asterisks that classic_field_text gives for a misfit become an exception, so a returned record
 * holds none.
 */
#include "formats/classic_layouts.h"

#include <cmath>
#include <stdexcept>

#include "fixedformat/fixed_format.h"

namespace lte {

std::string classic_field_text(const ClassicField& f, double value) {
  if (f.kind == 'i') {
    // Tested before the cast, because converting a NaN, an infinity or a value beyond about
    // 9.22e18 to long long is undefined.
    if (!std::isfinite(value) || std::fabs(value) > 9e18)
      return std::string(static_cast<std::size_t>(f.width), '*');
    // The cast drops decimals: 12.9 is written as 12.
    return ff::edit_i(static_cast<long long>(value), f.width);
  }
  return ff::edit_f(value, f.width, f.decimals);
}

std::string classic_record(const ClassicLayout& layout, std::span<const double> values,
                           std::string_view what) {
  if (values.size() != layout.fields.size()) {
    throw std::invalid_argument(std::string(layout.name) + " needs " +
                                std::to_string(layout.fields.size()) + " values, got " +
                                std::to_string(values.size()));
  }
  std::string rec;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const ClassicField& f = layout.fields[k];
    const std::string text = classic_field_text(f, values[k]);
    // Non-finite values are tested apart, so their refusal does not depend on the text edit_f
    // gives them.
    if (!std::isfinite(values[k]) || text.find('*') != std::string::npos) {
      char kind = static_cast<char>(f.kind - 'a' + 'A');
      throw std::invalid_argument(
          std::string(f.name) + " of " + std::string(what) + " = " + std::to_string(values[k]) +
          " does not fit the field " + kind + std::to_string(f.width) +
          (f.kind == 'f' ? "." + std::to_string(f.decimals) : std::string()));
    }
    rec += text;
  }
  return rec;
}

}  // namespace lte
