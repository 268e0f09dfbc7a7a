// Fixed-width records: the one place that knows how numbers are laid out in
// the text files of a run, both when they are read and when they are written.
//
// Writing interprets a parenthesised format list with the items
//   Iw, Fw.d, Ew.d (with a kP scale factor before it, e.g. 1PE12.4, 0PF10.2),
//   Aw / A, nX, 'quoted text', and / (end of record),
// with repeat counts (2F10.3) and blanks between items ignored. A value that
// does not fit its field is written as w asterisks. The result holds whole
// records, each terminated by '\n'.
//
// Reading takes a layout of i, f and a fields ("(f9.2,f10.3,2f8.3,3f7.2)"),
// counted from column 1 of one record: blanks inside numbers are ignored, an
// all-blank numeric field is zero, a real without a decimal point gets one
// placed by the layout's decimals, an exponent may follow, a short record is
// padded with blanks and characters beyond the layout are ignored.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lte::ff {

// ---------------------------------------------------------------- writing

using Arg = std::variant<int, double, std::string_view>;

// Formats the arguments under the format list; returns the records written.
// Throws std::invalid_argument on a malformed format or an argument whose type
// does not match its item.
std::string write(std::string_view format, std::initializer_list<Arg> args);

namespace detail {
// One item of a parsed format list.
struct Item {
  explicit Item(char kind_, int width_ = -1, int scale_ = 0)
      : kind(kind_), width(width_), scale(scale_) {}
  char kind;  // 'I', 'F', 'E', 'A', 'X', 'P', '/', or '\'' for quoted text
  int width;  // -1: A without width
  int decimals = 0;
  int scale;         // for 'P'
  std::string text;  // for quoted text
};
}  // namespace detail

// A format list parsed once, for records written many times (a spectrum's
// thousands of lines); write(format, args) is Format(format).write(args).
class Format {
 public:
  explicit Format(std::string_view format);  // throws std::invalid_argument
  std::string write(std::initializer_list<Arg> args) const;
  // The same records appended to out: a file of many records is built in
  // one string, without a string for each record.
  void write_to(std::string& out, std::initializer_list<Arg> args) const;

 private:
  std::string source_;
  std::vector<detail::Item> items_;
};

// Single items (building blocks of write, also used on their own).
std::string edit_i(long long value, int width);
std::string edit_f(double value, int width, int decimals, int scale = 0);
std::string edit_e(double value, int width, int decimals, int scale = 1);

// ---------------------------------------------------------------- reading

// A field that cannot be read by its layout.
class FieldError : public std::runtime_error {
 public:
  FieldError(int first_column, int width, std::string expected, std::string found);
  int first_column() const { return first_column_; }
  int last_column() const { return first_column_ + width_ - 1; }
  const std::string& expected() const { return expected_; }
  const std::string& found() const { return found_; }

 private:
  int first_column_;
  int width_;
  std::string expected_;
  std::string found_;
};

struct FieldValue {
  char kind = 'f';        // 'i', 'f' or 'a'
  long long integer = 0;  // for 'i'
  double real = 0;        // for 'f'
  std::string text;       // for 'a', exactly as wide as the field
  int first_column = 0;   // where the field lies in the record (1-based), for messages
  int width = 0;
};

// A reading layout parsed once, for the many records of a line list.
// Throws std::invalid_argument on a malformed layout or one with items other
// than i, f, aw and nX.
class Layout {
 public:
  explicit Layout(std::string_view layout);
  const std::string& source() const { return source_; }
  const std::vector<detail::Item>& items() const { return items_; }

 private:
  std::string source_;
  std::vector<detail::Item> items_;
};

// Reads one record (one text line, without its line terminator; a trailing
// carriage return is dropped) by the layout. Throws FieldError.
std::vector<FieldValue> read(const Layout& layout, std::string_view record);
std::vector<FieldValue> read(std::string_view layout, std::string_view record);

// Single fields, given the characters of the field (already cut to width).
// first_column only serves the error message.
double read_f(std::string_view field, int decimals, int first_column = 1);
long long read_i(std::string_view field, int first_column = 1);

}  // namespace lte::ff
