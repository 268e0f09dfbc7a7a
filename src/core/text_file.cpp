/*
 * Cuts a text file into lines and reads them in order as fixed-column fields, reporting bad input
 * as InputError with its place in the file. TextFile::load fetches the bytes and from_text splits
 * them. RecordReader then walks the records with one counter, next_, which only next_record
 * advances. Each public read consumes one record and decodes it through read_located.
 */
#include "core/text_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "fixedformat/fixed_format.h"

namespace lte {

// "a\r\n\nb" gives "a", "" and "b": blank lines count as records, which keeps record numbers equal
// to line numbers. A final newline adds no empty record, and empty text gives none.
TextFile TextFile::from_text(std::string name, std::string_view text) {
  TextFile f;
  f.name = std::move(name);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view rec = text.substr(pos, end - pos);
    if (!rec.empty() && rec.back() == '\r') rec.remove_suffix(1);
    f.records.emplace_back(rec);
    pos = end + 1;
  }
  return f;
}

TextFile TextFile::load(const std::string& path, const std::string& name) {
  std::error_code ec;
  // On some platforms a directory opens as a stream and fails only when read, hence the separate
  // check. With ec a missing path does not throw here and is reported by the open below.
  if (std::filesystem::is_directory(path, ec)) {
    throw InputError("cannot open input file \"" + name + "\": it is a directory");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw InputError("cannot open input file \"" + name + "\": " + std::strerror(errno));
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  // An empty file sets the fail bit on buf, not on in, so it passes this test and yields no
  // records.
  if (in.bad()) throw InputError("cannot read input file \"" + name + "\"");
  return from_text(name, buf.str());
}

const std::string& RecordReader::next_record(std::string_view layout,
                                             const std::function<std::string()>& what) {
  if (next_ >= static_cast<int>(file_.records.size())) {
    throw InputError(file_.name + ": the file ends after line " + std::to_string(next_) +
                     ", where " + what() + " was expected (layout " + std::string(layout) + ")");
  }
  // After the increment next_ is the 1-based number of the record returned, so callers pass it on
  // as the line number. The reference points into file_.records, so the TextFile must outlive the
  // reader and stay unchanged.
  return file_.records[static_cast<std::size_t>(next_++)];
}

namespace {

// Translates only FieldError, which knows columns but not file or line. An invalid layout is a
// program error, and its std::invalid_argument passes through unchanged.
std::vector<ff::FieldValue> read_located(const TextFile& file, int line, const ff::Layout& layout,
                                         const std::string& record) {
  try {
    return ff::read(layout, record);
  } catch (const ff::FieldError& e) {
    throw InputError(file.name + ", line " + std::to_string(line) + ", columns " +
                     std::to_string(e.first_column()) + "-" + std::to_string(e.last_column()) +
                     ": expected " + e.expected() + ", found \"" + e.found() + "\"");
  }
}

}  // namespace

std::vector<double> RecordReader::reals(std::string_view layout, std::string_view what) {
  return reals(ff::Layout(layout), [what] { return std::string(what); });
}

std::vector<double> RecordReader::reals(const ff::Layout& layout,
                                        const std::function<std::string()>& what) {
  const std::string& rec = next_record(layout.source(), what);
  std::vector<double> out;
  out.reserve(layout.items().size());
  for (const ff::FieldValue& v : read_located(file_, next_, layout, rec)) {
    // A number beyond the range of a double ("1e400") reads as infinity,
    // which no field of the input files can mean; every later step would
    // turn it into infinities and NaNs.
    if (!std::isfinite(v.real)) {
      // Rebuilds the number without its blanks for the message. Columns are 1-based, and a field
      // may reach past the end of a short record, hence the bound on c. A field of width 10 from
      // column 11 is reported as columns 11-20.
      std::string found;
      for (int c = v.first_column; c < v.first_column + v.width; ++c) {
        if (c <= static_cast<int>(rec.size()) && rec[static_cast<std::size_t>(c - 1)] != ' ')
          found += rec[static_cast<std::size_t>(c - 1)];
      }
      throw InputError(file_.name + ", line " + std::to_string(next_) + ", columns " +
                       std::to_string(v.first_column) + "-" +
                       std::to_string(v.first_column + v.width - 1) + ": the number \"" + found +
                       "\" is out of range (the largest magnitude is about 1.8e308)");
    }
    out.push_back(v.real);
  }
  return out;
}

// Returns the first value field; further ones are still decoded, so an error in them also throws.
// A layout with nothing but blanks to skip makes at(0) throw std::out_of_range.
long long RecordReader::integer(std::string_view layout, std::string_view what) {
  const std::string& rec = next_record(layout, [what] { return std::string(what); });
  return read_located(file_, next_, ff::Layout(layout), rec).at(0).integer;
}

// The text keeps its blanks and has the full field width, since ff::read pads a short record.
std::string RecordReader::text(std::string_view layout, std::string_view what) {
  const std::string& rec = next_record(layout, [what] { return std::string(what); });
  return read_located(file_, next_, ff::Layout(layout), rec).at(0).text;
}

}  // namespace lte
