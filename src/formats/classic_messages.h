// Messages of the classic readers about the record just read, located as the
// field errors are: "file, line n, columns a-b: ...".
#pragma once

#include <string>

#include "core/text_file.h"

namespace lte {

inline std::string located(const RecordReader& r, int first, int last, const std::string& what) {
  return r.file().name + ", line " + std::to_string(r.line()) + ", columns " +
         std::to_string(first) + "-" + std::to_string(last) + ": " + what;
}

// Columns first..last of the record just read, blanks dropped, quoted.
inline std::string field_text(const RecordReader& r, int first, int last) {
  const std::string& rec = r.file().records[static_cast<std::size_t>(r.line() - 1)];
  std::string t;
  for (int c = first; c <= last && c <= static_cast<int>(rec.size()); ++c) {
    if (rec[static_cast<std::size_t>(c - 1)] != ' ') t += rec[static_cast<std::size_t>(c - 1)];
  }
  return "\"" + t + "\"";
}

}  // namespace lte
