#include "formats/full_spectrum_file.h"

#include <cstdio>
#include <sstream>

#include "core/errors.h"

namespace lte {

std::string full_spectrum_text(const std::vector<std::string>& header,
                               std::span<const double> wavelength,
                               std::span<const double> normalised, std::span<const double> flux,
                               std::span<const double> continuum) {
  std::string out;
  for (const std::string& h : header) out += "# " + h + "\n";
  out += "# columns: wavelength [A, air], flux / continuum, flux [erg s^-1 cm^-2 A^-1], "
         "continuum [erg s^-1 cm^-2 A^-1]\n";
  out.reserve(out.size() + wavelength.size() * 56);
  char row[128];
  for (std::size_t i = 0; i < wavelength.size(); ++i) {
    // Seven decimals of the ratio (1e-7, well below any accuracy claimed)
    // and seven significant digits of the fluxes.
    const int n = std::snprintf(row, sizeof row, "%11.4f %10.7f %14.7e %14.7e\n", wavelength[i],
                                normalised[i], flux[i], continuum[i]);
    out.append(row, static_cast<std::size_t>(n));
  }
  return out;
}

FullSpectrumFile parse_full_spectrum(const std::string& name, const std::string& text) {
  FullSpectrumFile f;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    if (line[0] == '#') {
      f.header.push_back(line.size() > 2 ? line.substr(2) : "");
      continue;
    }
    std::istringstream row(line);
    double w, r, fl, c;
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
