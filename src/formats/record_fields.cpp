/*
 * Cuts text records into fields that remember their columns, and turns the fields into numbers.
 * split_fields gives views into the record, so the record must outlive its fields. parse_real and
 * parse_integer report failure by returning false, while real_field and integer_field wrap them
 * and throw an InputError that names the columns. Both splitting modes build their fields through
 * make_field, which keeps the column arithmetic in one place.
 */
#include "formats/record_fields.h"

#include <charconv>
#include <cmath>

#include "core/errors.h"

namespace lte {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A field found between begin and end (0-based, end exclusive) of record.
Field make_field(std::string_view record, std::size_t begin, std::size_t end, bool quoted) {
  // begin and end bound the text without its quotes, while the columns include them: in "'Fe' 1"
  // the text spans 1 to 3 and the columns are 1-4.
  Field f;
  f.text = record.substr(begin, end - begin);
  f.quoted = quoted;
  f.first_column = static_cast<int>(begin) + 1 - (quoted ? 1 : 0);
  // An unclosed quote has end at the record's size, so there is no closing quote to count.
  const std::size_t last = quoted && end < record.size() ? end + 1 : end;
  // An empty field still covers one column, so a message never shows a range that runs backwards.
  f.last_column = static_cast<int>(std::max(last, begin + 1));
  return f;
}

}  // namespace

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<Field> split_fields(std::string_view record, char separator) {
  std::vector<Field> out;
  std::size_t i = 0;
  const std::size_t n = record.size();
  if (separator == ' ') {
    while (true) {
      while (i < n && is_blank(record[i])) ++i;
      if (i >= n) break;
      if (record[i] == '\'') {
        const std::size_t close = record.find('\'', i + 1);
        // Without a closing quote the text runs to the end of the record, and i = n then ends the
        // loop.
        const std::size_t end = close == std::string_view::npos ? n : close;
        out.push_back(make_field(record, i + 1, end, true));
        i = close == std::string_view::npos ? n : close + 1;
      } else {
        // A quote inside a word does not open a quoted field; it stays part of the word.
        const std::size_t begin = i;
        while (i < n && !is_blank(record[i])) ++i;
        out.push_back(make_field(record, begin, i, false));
      }
    }
    return out;
  }
  // Separated by commas: each field runs to the next comma outside quotes.
  while (i <= n) {
    while (i < n && is_blank(record[i])) ++i;
    if (i < n && record[i] == '\'') {
      const std::size_t close = record.find('\'', i + 1);
      const std::size_t end = close == std::string_view::npos ? n : close;
      out.push_back(make_field(record, i + 1, end, true));
      i = close == std::string_view::npos ? n : close + 1;
      while (i < n && is_blank(record[i])) ++i;
      // Text after the closing quote up to the comma belongs to no field: a
      // record like 'Fe 1'x, is malformed, and the next field shows it.
      if (i < n && record[i] != separator) {
        const std::size_t begin = i;
        while (i < n && record[i] != separator) ++i;
        out.push_back(make_field(record, begin, i, false));
      }
    } else {
      // Nothing before the comma gives an empty field, so "a,,b" yields three fields and later
      // ones keep their positions. An empty record yields one empty field here, but none when
      // splitting at blanks.
      const std::size_t begin = i;
      while (i < n && record[i] != separator) ++i;
      std::size_t end = i;
      while (end > begin && is_blank(record[end - 1])) --end;
      out.push_back(make_field(record, begin, end, false));
    }
    if (i >= n) break;
    ++i;  // the comma
    if (i == n) {
      // For "a," this second field sits at column 3, just past the record.
      out.push_back(make_field(record, n, n, false));  // empty last field after a comma
      break;
    }
  }
  return out;
}

bool parse_real(std::string_view text, double& value) {
  text = trimmed(text);
  // The limit of 64 characters keeps the copy within buf.
  if (text.empty() || text.size() > 64) return false;
  char buf[65];
  std::size_t k = 0;
  std::size_t start = 0;
  if (text[0] == '+') start = 1;  // from_chars takes no plus sign
  for (std::size_t j = start; j < text.size(); ++j) {
    char c = text[j];
    // "1.5D-3" becomes "1.5e-3", which from_chars can read.
    if (c == 'D' || c == 'd') c = 'e';  // Fortran's double-precision exponent
    buf[k++] = c;
  }
  if (k == 0 || buf[0] == '+' || buf[0] == ' ') return false;
  // from_chars also reads "inf", "nan" and hexadecimal forms: only digits,
  // a point, signs and an exponent letter may appear.
  for (std::size_t j = 0; j < k; ++j) {
    const char c = buf[j];
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  }
  double v = 0;
  const auto r = std::from_chars(buf, buf + k, v);
  // The whole text must be consumed: "1.5.2" stops at the second point and fails. Values out of
  // range, such as 1e400, fail too, and value is then left as it was.
  if (r.ec != std::errc() || r.ptr != buf + k || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool parse_integer(std::string_view text, long long& value) {
  text = trimmed(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  long long v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // "12.0" fails because parsing stops at the point; a number too large for long long fails
  // through ec.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  value = v;
  return true;
}

std::string at_columns(const TextFile& file, int line, int first, int last,
                       const std::string& what) {
  return file.name + ", line " + std::to_string(line) + ", columns " + std::to_string(first) + "-" +
         std::to_string(last) + ": " + what;
}

std::string at_line(const TextFile& file, int line, const std::string& what) {
  return file.name + ", line " + std::to_string(line) + ": " + what;
}

double real_field(const TextFile& file, int line, const Field& f, std::string_view expected) {
  double v = 0;
  if (!parse_real(f.text, v)) {
    throw InputError(at_columns(
        file, line, f.first_column, f.last_column,
        "expected " + std::string(expected) + ", found \"" + std::string(f.text) + "\""));
  }
  return v;
}

long long integer_field(const TextFile& file, int line, const Field& f, std::string_view expected) {
  long long v = 0;
  if (!parse_integer(f.text, v)) {
    throw InputError(at_columns(
        file, line, f.first_column, f.last_column,
        "expected " + std::string(expected) + ", found \"" + std::string(f.text) + "\""));
  }
  return v;
}

// Records count from 1, which leaves 0 free to mean none. from must be at least 1; a start beyond
// the last record returns 0.
int first_nonblank_record(const TextFile& file, int from) {
  for (int line = from; line <= static_cast<int>(file.records.size()); ++line) {
    if (!trimmed(record_at(file, line)).empty()) return line;
  }
  return 0;
}

}  // namespace lte
