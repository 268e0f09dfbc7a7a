/*
 * Maps each model format constant to a short lower-case name; other values give "?".
 */
#include "formats/model_record.h"

namespace lte {

const char* model_format_name(ModelFormat f) {
  switch (f) {
    case ModelFormat::kClassic:
      return "classic";
    case ModelFormat::kMarcs:
      return "marcs";
    case ModelFormat::kKrz:
      return "krz";
  }
  return "?";
}

}  // namespace lte
