// Fields of free-format records (separated by blanks or commas, text in
// single quotes), located by column for messages, and the numbers in them.
// The readers of other programs' line lists and models share these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/text_file.h"

namespace lte {

struct Field {
  std::string_view text;  // without the quotes of a quoted field, not trimmed of inner blanks
  int first_column = 0;   // 1-based, the quotes included
  int last_column = 0;
  bool quoted = false;
};

// Splits a record into fields. separator ' ' splits at runs of blanks (and
// tabs); ',' at commas, with the blanks around each field dropped (an empty
// field between two commas is kept as empty). A quote opens a quoted field
// that runs to the next quote (a separator inside it belongs to the text); an
// unclosed quote runs to the end of the record.
std::vector<Field> split_fields(std::string_view record, char separator);

// The record without leading and trailing blanks.
std::string_view trimmed(std::string_view s);

// Parses a whole field as a real number: optional sign, digits with an
// optional point, optional exponent with E, e, D or d. False if anything else
// is in the field or the value is not finite.
bool parse_real(std::string_view text, double& value);
bool parse_integer(std::string_view text, long long& value);

// Messages located as the classic readers locate them:
// "name, line n, columns a-b: what" and "name, line n: what".
std::string at_columns(const TextFile& file, int line, int first, int last,
                       const std::string& what);
std::string at_line(const TextFile& file, int line, const std::string& what);

// The field as a real (or integer); otherwise an InputError naming file,
// line, columns, what was expected and what was found.
double real_field(const TextFile& file, int line, const Field& f, std::string_view expected);
long long integer_field(const TextFile& file, int line, const Field& f, std::string_view expected);

// Record n (1-based) of the file.
inline const std::string& record_at(const TextFile& file, int n) {
  return file.records[static_cast<std::size_t>(n - 1)];
}

// The first record from record `from` (1-based) on that holds more than
// blanks; 0 if there is none.
int first_nonblank_record(const TextFile& file, int from = 1);

}  // namespace lte
