// An input text file as a sequence of records (lines), read once front to back.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fixedformat/fixed_format.h"

namespace lte {

struct TextFile {
  std::string name;                  // as the user knows it, for messages
  std::vector<std::string> records;  // without line terminators ('\n' or "\r\n")

  // Splits text into records; a missing final newline is not an error.
  static TextFile from_text(std::string name, std::string_view text);
  // Reads a file; throws InputError naming it when it cannot be opened. A
  // missing file is never created.
  static TextFile load(const std::string& path, const std::string& name);
};

// Reads record n (1-based) of the file by the layout, with errors located by
// file, line and columns. what says what the record holds, for the message
// when the file ends before it.
class RecordReader {
 public:
  explicit RecordReader(const TextFile& file) : file_(file) {}
  // Returns the fields of the next record. A real beyond the range of a
  // double ("1e400") is refused like a field that cannot be read.
  std::vector<double> reals(std::string_view layout, std::string_view what);
  // The same by a layout parsed once; what() is only called for the message.
  std::vector<double> reals(const ff::Layout& layout, const std::function<std::string()>& what);
  long long integer(std::string_view layout, std::string_view what);
  std::string text(std::string_view layout, std::string_view what);
  int line() const { return next_; }  // records consumed so far
  const TextFile& file() const { return file_; }

 private:
  const std::string& next_record(std::string_view layout, const std::function<std::string()>& what);
  const TextFile& file_;
  int next_ = 0;
};

}  // namespace lte
