// Fixed-width records as Fortran formatted I/O lays them out (the rules of
// gfortran's runtime, which produced the files we must match byte for byte).
//
// Numbers are rounded from their exact binary value to nearest, ties to even
// (0.125 in F5.2 is " 0.12", 2.5 in F3.0 is " 2."); std::to_chars gives exactly
// that rounding and is independent of the C locale.
#include "fixedformat/fixed_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace lte::ff {
namespace {

// ---------------------------------------------------------------- format lists

// One edit item of a format list, repeat counts already expanded.
using detail::Item;

[[noreturn]] void bad_format(std::string_view format, const std::string& why) {
  throw std::invalid_argument("format \"" + std::string(format) + "\": " + why);
}

// Parses "(...)". Blanks outside quotes mean nothing; items are separated by
// commas, which may be left out next to a slash and after kP.
std::vector<Item> parse_format(std::string_view format) {
  std::string f;
  char quote = 0;
  for (char c : format) {
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote reopens at once below
    } else if (c == ' ') {
      continue;
    } else if (c == '\'' || c == '"') {
      quote = c;
    }
    f += c;
  }
  if (quote) bad_format(format, "unterminated quoted text");
  if (f.size() < 2 || f.front() != '(' || f.back() != ')')
    bad_format(format, "must be enclosed in parentheses");
  const std::string_view s = std::string_view(f).substr(1, f.size() - 2);

  enum class Expect { kStart, kItem, kSeparator, kAny } expect = Expect::kStart;
  std::vector<Item> items;
  std::size_t pos = 0;
  auto number = [&](int& value) {
    const std::size_t start = pos;
    long long n = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
      n = n * 10 + (s[pos++] - '0');
      if (n > 100000) bad_format(format, "number too large");
    }
    value = static_cast<int>(n);
    return pos > start;
  };

  while (pos < s.size()) {
    const char c = s[pos];
    if (c == ',') {
      if (expect != Expect::kSeparator && expect != Expect::kAny)
        bad_format(format, "misplaced comma");
      expect = Expect::kItem;
      ++pos;
      continue;
    }
    if (c == '/') {
      items.emplace_back('/');
      expect = Expect::kAny;
      ++pos;
      continue;
    }
    if (expect == Expect::kSeparator)
      bad_format(format, "comma missing before \"" + std::string(s.substr(pos)) + "\"");

    if (c == '\'' || c == '"') {
      Item text{'\''};
      ++pos;
      while (true) {
        if (s[pos] == c) {
          if (pos + 1 < s.size() && s[pos + 1] == c) {  // '' stands for one quote
            text.text += c;
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        text.text += s[pos++];
      }
      items.push_back(std::move(text));
      expect = Expect::kSeparator;
      continue;
    }

    bool negative = false;
    const bool has_sign = c == '+' || c == '-';
    if (has_sign) negative = s[pos++] == '-';
    int count = 0;
    const bool has_count = number(count);
    if (pos >= s.size()) bad_format(format, "edit descriptor missing at the end");
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s[pos++])));

    if (letter == 'P') {
      if (!has_count) bad_format(format, "P needs a scale factor");
      items.emplace_back('P', -1, negative ? -count : count);
      expect = Expect::kAny;
      continue;
    }
    if (has_sign) bad_format(format, "a sign is only allowed before P");
    if (has_count && count == 0) bad_format(format, "a count of zero");
    if (letter == 'X') {
      if (!has_count) bad_format(format, "X needs a count of blanks");
      items.emplace_back('X', count);
      expect = Expect::kSeparator;
      continue;
    }
    const int repeat = has_count ? count : 1;
    if (letter == '/') {
      items.insert(items.end(), repeat, Item{'/'});
      expect = Expect::kAny;
      continue;
    }
    if (letter != 'I' && letter != 'F' && letter != 'E' && letter != 'A')
      bad_format(format, std::string("unsupported edit descriptor '") + s[pos - 1] + "'");
    Item item{letter};
    if (!number(item.width)) {
      if (letter != 'A') bad_format(format, std::string(1, letter) + " needs a width");
      item.width = -1;
    } else if (item.width == 0) {
      bad_format(format, "a width of zero");
    }
    if (letter == 'F' || letter == 'E') {
      if (pos >= s.size() || s[pos] != '.' || (++pos, !number(item.decimals)))
        bad_format(format, std::string(1, letter) + " needs w.d");
    }
    items.insert(items.end(), repeat, item);
    expect = Expect::kSeparator;
  }
  if (expect == Expect::kItem) bad_format(format, "comma before the closing parenthesis");
  return items;
}

// ---------------------------------------------------------------- editing

std::string right_aligned(const std::string& body, int width) {
  if (static_cast<int>(body.size()) > width) return std::string(width, '*');
  return std::string(width - body.size(), ' ') + body;
}

void check_width(int width) {
  if (width < 1) throw std::invalid_argument("field width must be at least 1");
}

// Infinity and NaN as gfortran writes them under F and E.
std::string edit_nonfinite(double value, int width) {
  if (std::isnan(value)) return right_aligned("NaN", width);
  const std::string sign = value < 0 ? "-" : "";
  const int room = width - static_cast<int>(sign.size());
  return right_aligned(sign + (room >= 8 ? "Infinity" : "Inf"), width);
}

// Adds one to a string of decimal digits ("" counts as 0).
void increment(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

// Room for a conversion of up to `size` characters by std::to_chars: on the
// stack when it fits in N, which it does for every usual field.
template <std::size_t N>
class ConversionBuffer {
 public:
  explicit ConversionBuffer(std::size_t size) {
    if (size > N) large_.assign(size, '\0');
  }
  char* begin() { return large_.empty() ? small_ : large_.data(); }
  char* end() { return large_.empty() ? small_ + N : large_.data() + large_.size(); }

 private:
  char small_[N];
  std::string large_;
};

// The digits of [from, to), the decimal point left out.
std::string digits_of(const char* from, const char* to) {
  std::string digits;
  digits.reserve(static_cast<std::size_t>(to - from));
  for (const char* p = from; p != to; ++p)
    if (*p != '.') digits += *p;
  return digits;
}

// round(a * 10^places) for finite a >= 0 and 0 <= places <= 19, ties to
// even, where it is below 2^64 (false otherwise). Exact in integers: with
// a = m 2^q (m < 2^53), m 10^places < 2^117 is a whole number, scaled by 2^q
// and rounded on the bits shifted out. Several times faster than a decimal
// conversion of the double, and the usual fields (wavelengths, fluxes,
// per cent) all take this way.
bool scaled_integer_in_64_bits(double a, int places, std::uint64_t& out) {
  __extension__ using Wide = unsigned __int128;
  static constexpr auto kPow10 = [] {
    std::array<std::uint64_t, 20> p{};  // 10^0 .. 10^19, all below 2^64
    p[0] = 1;
    for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
    return p;
  }();
  if (places < 0 || places > 19) return false;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  const int biased = static_cast<int>(bits >> 52);  // a >= 0: no sign bit
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int q = -1074;  // subnormal
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    q = biased - 1075;
  }
  const Wide p = static_cast<Wide>(m) * kPow10[static_cast<std::size_t>(places)];
  Wide r = 0;
  if (q >= 0) {
    if (q >= 64 || (p >> (64 - q)) != 0) return false;
    r = p << q;
  } else if (-q <= 120) {
    const int shift = -q;
    const Wide whole = p >> shift;
    const Wide rest = p - (whole << shift);
    const Wide half = Wide{1} << (shift - 1);
    r = whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0);
  }  // else p 2^q < 2^-3: rounds to 0
  if ((r >> 64) != 0) return false;
  out = static_cast<std::uint64_t>(r);
  return true;
}

// round(a * 10^places) for a >= 0, ties to even, as a string of decimal digits
// without leading zeros ("" for 0).
std::string scaled_integer(double a, int places) {
  std::string digits;
  std::uint64_t whole = 0;
  if (scaled_integer_in_64_bits(a, places, whole)) {
    if (whole == 0) return digits;
    char buf[20];
    const auto r = std::to_chars(buf, buf + sizeof buf, whole);
    digits.assign(buf, r.ptr);
    return digits;
  }
  if (places >= 0) {
    // Up to 309 digits before the point, then the point and the places.
    ConversionBuffer<400> buf(330 + static_cast<std::size_t>(places));
    const auto r = std::to_chars(buf.begin(), buf.end(), a, std::chars_format::fixed, places);
    digits = digits_of(buf.begin(), r.ptr);
  } else {
    // Rounding to tens or coarser: take the exact integer part and round it
    // ourselves; a non-zero fraction breaks a tie upwards.
    const double integer_part = std::floor(a);
    char buf[330];
    const auto r = std::to_chars(buf, buf + sizeof buf, integer_part, std::chars_format::fixed, 0);
    const std::string all(buf, r.ptr);
    const std::size_t drop = -static_cast<long long>(places);
    const std::size_t keep = all.size() > drop ? all.size() - drop : 0;
    digits = all.substr(0, keep);
    std::string dropped = std::string(drop - (all.size() - keep), '0') + all.substr(keep);
    bool up = dropped[0] > '5';
    if (dropped[0] == '5') {
      const bool beyond_half =
          a != integer_part || dropped.find_first_not_of('0', 1) != std::string::npos;
      const bool odd = !digits.empty() && (digits.back() - '0') % 2 == 1;
      up = beyond_half || odd;
    }
    if (up) increment(digits);
  }
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  return digits;
}

}  // namespace

std::string edit_i(long long value, int width) {
  check_width(width);
  return right_aligned(std::to_string(value), width);
}

std::string edit_f(double value, int width, int decimals, int scale) {
  check_width(width);
  if (decimals < 0) throw std::invalid_argument("F needs decimals >= 0");
  if (!std::isfinite(value)) return edit_nonfinite(value, width);
  const std::string n = scaled_integer(std::fabs(value), decimals + scale);
  const std::size_t d = decimals;
  std::string text;
  text.reserve(n.size() + d + 3);
  // The sign is that of the value even when it rounds to zero: -0.001 is -0.00.
  if (std::signbit(value)) text += '-';
  if (n.size() > d) {
    text.append(n, 0, n.size() - d);
    text += '.';
    text.append(n, n.size() - d, d);
    return right_aligned(text, width);
  }
  // |value| < 1: the zero before the point is written only where it fits,
  // except that "0." (no decimals) cannot do without it. The fraction is the
  // point and d digits.
  if (static_cast<int>(text.size() + 2 + d) <= width || decimals == 0) text += '0';
  text += '.';
  text.append(d - n.size(), '0');
  text += n;
  return right_aligned(text, width);
}

std::string edit_e(double value, int width, int decimals, int scale) {
  check_width(width);
  // Fortran's limits on kP for E: some digit must remain after the point for
  // k <= 0, and at most d+1 digits can move before it.
  if (decimals < 0 || (scale <= 0 && decimals + scale < 1) || scale > decimals + 1)
    throw std::invalid_argument("E" + std::to_string(width) + "." + std::to_string(decimals) +
                                " cannot take the scale factor " + std::to_string(scale) + "P");
  if (!std::isfinite(value)) return edit_nonfinite(value, width);
  const int significant = scale > 0 ? decimals + 1 : decimals + scale;

  std::string digits;
  int exponent = 0;  // printed exponent; zero always prints +00
  if (value == 0) {
    digits.assign(significant, '0');
  } else {
    ConversionBuffer<64> buf(static_cast<std::size_t>(significant) + 16);
    const auto r = std::to_chars(buf.begin(), buf.end(), std::fabs(value),
                                 std::chars_format::scientific, significant - 1);
    char* e = std::find(buf.begin(), r.ptr, 'e');
    digits = digits_of(buf.begin(), e);
    int x = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, x);
    exponent = x + 1 - scale;  // d.ddd x 10^x == 0.dddd x 10^(x+1)
  }

  const int magnitude = std::abs(exponent);
  if (magnitude > 999) return std::string(width, '*');
  // The mantissa: scale digits, the point and the rest for k > 0; otherwise
  // the point, -k zeros and the digits, with an optional zero before it. The
  // exponent takes four characters: E, sign and two digits, or the sign and
  // three digits (the E gives way).
  const bool optional_zero = scale <= 0;
  const std::size_t mantissa_size =
      digits.size() + 1 + (scale > 0 ? 0 : static_cast<std::size_t>(-scale));
  const std::size_t body_size = mantissa_size + 4;
  std::string text;
  text.reserve(body_size + 2);
  if (std::signbit(value)) text += '-';
  if (optional_zero && static_cast<int>(text.size() + 1 + body_size) <= width) text += '0';
  if (scale > 0) {
    text.append(digits, 0, static_cast<std::size_t>(scale));
    text += '.';
    text.append(digits, static_cast<std::size_t>(scale));
  } else {
    text += '.';
    text.append(static_cast<std::size_t>(-scale), '0');
    text += digits;
  }
  const char sign = exponent < 0 ? '-' : '+';
  if (magnitude <= 99) {
    text += 'E';
    text += sign;
    text += static_cast<char>('0' + magnitude / 10);
    text += static_cast<char>('0' + magnitude % 10);
  } else {
    text += sign;
    text += std::to_string(magnitude);
  }
  return right_aligned(text, width);
}

Format::Format(std::string_view format) : source_(format), items_(parse_format(format)) {}

std::string write(std::string_view format, std::initializer_list<Arg> args) {
  return Format(format).write(args);
}

std::string Format::write(std::initializer_list<Arg> args) const {
  std::string out;
  write_to(out, args);
  return out;
}

void Format::write_to(std::string& out, std::initializer_list<Arg> args) const {
  const std::string_view format = source_;
  const std::vector<Item>& items = items_;
  auto arg = args.begin();
  int scale = 0;  // kP holds until the next kP
  // The next value, which must be of type T for the item.
  auto next = [&](const Item& item, auto type, const char* what) {
    using T = decltype(type);
    auto name = [&item] {
      std::string n(1, item.kind);
      if (item.width > 0) n += std::to_string(item.width);
      return n;
    };
    if (arg == args.end())
      throw std::invalid_argument("format \"" + std::string(format) + "\": no value left for " +
                                  name());
    const T* value = std::get_if<T>(&*arg);
    if (!value)
      throw std::invalid_argument("format \"" + std::string(format) + "\": " + name() + " needs " +
                                  what + " (value " + std::to_string(arg - args.begin() + 1) + ")");
    ++arg;
    return *value;
  };
  for (const Item& item : items) {
    switch (item.kind) {
      case 'P':
        scale = item.scale;
        break;
      case '\'':
        out += item.text;
        break;
      case 'X':
        out.append(item.width, ' ');
        break;
      case '/':
        out += '\n';
        break;
      case 'I':
        out += edit_i(next(item, int{}, "an int"), item.width);
        break;
      case 'F':
        out += edit_f(next(item, double{}, "a double"), item.width, item.decimals, scale);
        break;
      case 'E':
        out += edit_e(next(item, double{}, "a double"), item.width, item.decimals, scale);
        break;
      case 'A': {
        const std::string_view text = next(item, std::string_view{}, "text");
        if (item.width < 0) {
          out += text;
        } else if (text.size() >= static_cast<std::size_t>(item.width)) {
          out += text.substr(0, item.width);  // leftmost w characters
        } else {
          out.append(item.width - text.size(), ' ');
          out += text;
        }
        break;
      }
    }
  }
  out += '\n';
  if (arg != args.end())
    throw std::invalid_argument("format \"" + std::string(format) +
                                "\": " + std::to_string(args.end() - arg) + " value(s) left over");
}

// ---------------------------------------------------------------- reading

namespace {

std::string describe_columns(int first_column, int width) {
  if (width <= 1) return "column " + std::to_string(first_column);
  return "columns " + std::to_string(first_column) + "-" + std::to_string(first_column + width - 1);
}

std::string without_blanks(std::string_view field) {
  std::string s;
  s.reserve(field.size());
  for (char c : field)
    if (c != ' ') s += c;
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

FieldError::FieldError(int first_column, int width, std::string expected, std::string found)
    : std::runtime_error(describe_columns(first_column, width) + ": expected " + expected +
                         ", found \"" + found + "\""),
      first_column_(first_column),
      width_(width),
      expected_(std::move(expected)),
      found_(std::move(found)) {}

long long read_i(std::string_view field, int first_column) {
  const int width = static_cast<int>(field.size());
  auto fail = [&](const std::string& expected) -> FieldError {
    return FieldError(first_column, width, expected + " (i" + std::to_string(width) + ")",
                      std::string(field));
  };
  const std::string s = without_blanks(field);
  if (s.empty()) return 0;
  std::size_t pos = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  const bool negative = s[0] == '-';
  if (pos == s.size()) throw fail("an integer");
  long long value = 0;
  for (; pos < s.size(); ++pos) {
    if (!is_digit(s[pos])) throw fail("an integer");
    value = value * 10 + (s[pos] - '0');
    if (value > 2147483648LL) value = 2147483649LL;  // saturate; only the range matters now
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX)
    throw fail("an integer from -2147483648 to 2147483647");
  return value;
}

namespace {

// digits x 10^scale for digits below 10^15 and |scale| <= 22: both are exact
// doubles, so one product or quotient of the two is the correctly rounded
// value, as the general conversion gives it.
double exact_scaled(long long digits, long long scale) {
  constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double mantissa = static_cast<double>(digits);
  return scale >= 0 ? mantissa * kPowersOfTen[scale] : mantissa / kPowersOfTen[-scale];
}

}  // namespace

double read_f(std::string_view field, int decimals, int first_column) {
  const int width = static_cast<int>(field.size());
  auto fail = [&]() -> FieldError {
    return FieldError(
        first_column, width,
        "a real number (f" + std::to_string(width) + "." + std::to_string(decimals) + ")",
        std::string(field));
  };
  // Blanks are ignored wherever they stand: the characters are read in one
  // pass over the field, each step after the blanks before it.
  std::size_t pos = 0;
  auto at_end = [&] {
    while (pos < field.size() && field[pos] == ' ') ++pos;
    return pos == field.size();
  };
  if (at_end()) return 0;

  const bool negative = field[pos] == '-';
  if (field[pos] == '+' || field[pos] == '-') ++pos;
  const std::size_t mantissa_begin = pos;
  long long count = 0;          // mantissa digits, the point taken out
  long long significant = 0;    // digits from the first non-zero one on
  long long leading = 0;        // their value while there are at most 15
  long long before_point = -1;  // digits before the point, -1: no point written
  for (; !at_end(); ++pos) {
    const char c = field[pos];
    if (is_digit(c)) {
      ++count;
      if (significant > 0 || c != '0') ++significant;
      if (significant <= 15) leading = leading * 10 + (c - '0');
    } else if (c == '.') {
      if (before_point >= 0) throw fail();  // a second point
      before_point = count;
    } else {
      break;
    }
  }
  const std::size_t mantissa_end = pos;
  // A lone point reads as zero (as gfortran has it); a lone sign does not.
  if (count == 0 && before_point < 0) throw fail();

  long long exponent = 0;
  if (!at_end()) {
    const char c = field[pos];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
      ++pos;
    } else if (c != '+' && c != '-') {
      throw fail();
    }
    const bool exp_negative = !at_end() && field[pos] == '-';
    if (!at_end() && (field[pos] == '+' || field[pos] == '-')) ++pos;
    if (at_end()) throw fail();  // exponent without digits
    for (; !at_end(); ++pos) {
      if (!is_digit(field[pos])) throw fail();
      exponent = std::min(exponent * 10 + (field[pos] - '0'), 100000000LL);
    }
    if (exp_negative) exponent = -exponent;
  }

  // Without a written point the layout puts it `decimals` digits from the right.
  if (before_point < 0) before_point = count - decimals;
  if (significant == 0) return negative ? -0.0 : 0.0;
  // value = 0.<significant digits> x 10^point, converted with correct rounding.
  const long long point = before_point + exponent - (count - significant);
  // Most fields hold a few digits: one exact product or quotient.
  const long long scale = point - significant;  // value = <digits> x 10^scale
  if (significant <= 15 && scale >= -22 && scale <= 22) {
    const double value = exact_scaled(leading, scale);
    return negative ? -value : value;
  }
  std::string text = "0.";
  text.reserve(static_cast<std::size_t>(significant) + 24);
  for (std::size_t i = mantissa_begin; i < mantissa_end; ++i) {
    const char c = field[i];
    if (is_digit(c) && (text.size() > 2 || c != '0')) text += c;
  }
  text += 'e';
  text += std::to_string(point);
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec == std::errc::result_out_of_range) value = point > 0 ? HUGE_VAL : 0.0;
  return negative ? -value : value;
}

Layout::Layout(std::string_view layout) : source_(layout), items_(parse_format(layout)) {
  for (const Item& item : items_) {
    if (item.kind == 'X') continue;
    if ((item.kind != 'I' && item.kind != 'F' && item.kind != 'A') || item.width < 0)
      throw std::invalid_argument("layout \"" + source_ +
                                  "\": only i, f, aw and nX fields can be read");
  }
}

std::vector<FieldValue> read(const Layout& layout, std::string_view record) {
  if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
  std::vector<FieldValue> values;
  values.reserve(layout.items().size());
  int column = 0;  // 0-based start of the next field
  for (const Item& item : layout.items()) {
    if (item.kind == 'X') {
      column += item.width;
      continue;
    }
    // A short record reads as if padded with blanks.
    std::string padded;
    std::string_view field;
    if (static_cast<std::size_t>(column) + static_cast<std::size_t>(item.width) <= record.size()) {
      field = record.substr(static_cast<std::size_t>(column), static_cast<std::size_t>(item.width));
    } else {
      padded.assign(static_cast<std::size_t>(item.width), ' ');
      if (static_cast<std::size_t>(column) < record.size())
        record.copy(padded.data(), static_cast<std::size_t>(item.width),
                    static_cast<std::size_t>(column));
      field = padded;
    }
    FieldValue value;
    value.kind = static_cast<char>(std::tolower(static_cast<unsigned char>(item.kind)));
    value.first_column = column + 1;
    value.width = item.width;
    if (item.kind == 'I') {
      value.integer = read_i(field, column + 1);
    } else if (item.kind == 'F') {
      value.real = read_f(field, item.decimals, column + 1);
    } else {
      value.text = std::string(field);
    }
    values.push_back(std::move(value));
    column += item.width;
  }
  return values;
}

std::vector<FieldValue> read(std::string_view layout, std::string_view record) {
  return read(Layout(layout), record);
}

}  // namespace lte::ff
