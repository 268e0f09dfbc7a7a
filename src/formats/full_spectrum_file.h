// The spectrum file of the full setting: text, a header of lines starting
// with '#' (what was computed and from what), then one row per wavelength
// point: air wavelength [A], flux over continuum, flux and continuum
// [erg s^-1 cm^-2 A^-1].
#pragma once

#include <span>
#include <string>
#include <vector>

namespace lte {

// The file's text; header lines are written after "# ", one per entry.
std::string full_spectrum_text(const std::vector<std::string>& header,
                               std::span<const double> wavelength,
                               std::span<const double> normalised, std::span<const double> flux,
                               std::span<const double> continuum);

// Reads such a file back (the columns; the header lines without "# ").
struct FullSpectrumFile {
  std::vector<std::string> header;
  std::vector<double> wavelength, normalised, flux, continuum;
};
FullSpectrumFile parse_full_spectrum(const std::string& name, const std::string& text);

}  // namespace lte
