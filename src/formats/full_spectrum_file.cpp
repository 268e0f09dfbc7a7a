/*
 * Writes a computed spectrum as a commented text table and reads such a table back. The writer
 * aligns its columns, but the parser splits at white space and does not depend on the widths. The
 * header it returns also holds the writer's line of column names, so writing that header out again
 * would repeat the line.
 */
#include "formats/full_spectrum_file.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "core/errors.h"

namespace lte {

// The length of wavelength sets the number of rows; the other three spans must be at least as
// long.
std::string full_spectrum_text(const std::vector<std::string>& header,
                               std::span<const double> wavelength,
                               std::span<const double> normalised, std::span<const double> flux,
                               std::span<const double> continuum) {
  std::string out;
  for (const std::string& h : header) out += "# " + h + "\n";
  out +=
      "# columns: wavelength [A, air], flux / continuum, flux [erg s^-1 cm^-2 A^-1], "
      "continuum [erg s^-1 cm^-2 A^-1]\n";
  // A row takes 11 + 10 + 14 + 14 characters, three blanks and a line end, 53 in all; 56 leaves a
  // little room.
  out.reserve(out.size() + wavelength.size() * 56);
  // Four decimals of the wavelength, seven of the ratio (1e-7, well below
  // any accuracy claimed) and seven significant digits of the fluxes, right
  // aligned in columns of 11, 10, 14 and 14 characters.
  char row[128];
  auto field = [&row](char* at, int width, double x, std::chars_format f, int precision) {
    char buf[48];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, f, precision);
    const int n = static_cast<int>(r.ptr - buf);
    // A number wider than its column is written in full and pushes the rest of the row to the
    // right.
    const int pad = width > n ? width - n : 0;
    std::memset(at, ' ', static_cast<std::size_t>(pad));
    std::memcpy(at + pad, buf, static_cast<std::size_t>(n));
    return at + pad + n;
  };
  for (std::size_t i = 0; i < wavelength.size(); ++i) {
    char* p = field(row, 11, wavelength[i], std::chars_format::fixed, 4);
    *p++ = ' ';
    p = field(p, 10, normalised[i], std::chars_format::fixed, 7);
    *p++ = ' ';
    // The precision counts digits after the point: 1234567.89 becomes 1.2345679e+06, 13 characters
    // after one blank.
    p = field(p, 14, flux[i], std::chars_format::scientific, 7);
    *p++ = ' ';
    p = field(p, 14, continuum[i], std::chars_format::scientific, 7);
    *p++ = '\n';
    out.append(row, static_cast<std::size_t>(p - row));
  }
  return out;
}

FullSpectrumFile parse_full_spectrum(const std::string& name, const std::string& text) {
  FullSpectrumFile f;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before empty lines are skipped, so that the number in an error matches the file.
    ++number;
    if (line.empty()) continue;
    if (line[0] == '#') {
      // Drops the "# " in front; a bare "#" gives an empty entry.
      f.header.push_back(line.size() > 2 ? line.substr(2) : "");
      continue;
    }
    std::istringstream row(line);
    double w, r, fl, c;
    // Text after the fourth number is ignored. Nothing is stored until all four are read, so the
    // columns stay equally long.
    if (!(row >> w >> r >> fl >> c)) {
      throw InputError(name + ", line " + std::to_string(number) +
                       ": expected wavelength, flux / continuum, flux and continuum");
    }
    f.wavelength.push_back(w);
    f.normalised.push_back(r);
    f.flux.push_back(fl);
    f.continuum.push_back(c);
  }
  return f;
}

}  // namespace lte
