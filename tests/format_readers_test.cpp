// Readers of other programs' line lists and model atmospheres: every sample
// of tests/data/formats/ read with known values checked, the damping kinds
// kept apart, isotopic scaling, air and vacuum, and the files they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/air_to_vacuum.h"
#include "core/errors.h"
#include "formats/format_detection.h"
#include "formats/isotope_table.h"
#include "test_support.h"

namespace lte::testing {
namespace {

TextFile fixture(const std::string& name) {
  return TextFile::load(source_path("tests/data/formats/" + name), name);
}

// The message of the InputError that reading text (as a file named name, in
// the format named, or recognised if "") raises; "" when it reads.
std::string refusal(const std::string& name, const std::string& text, bool model,
                    const std::string& format) {
  try {
    const TextFile f = TextFile::from_text(name, text);
    if (model) {
      read_model_any(f, format.empty() ? std::nullopt : model_format_named(format));
    } else {
      LineReadOptions options;
      if (!format.empty()) options.format = line_format_named(format);
      read_line_list_any(f, options);
    }
  } catch (const InputError& e) {
    return e.what();
  }
  return "";
}

struct LineAt {
  int source_line, z, charge, isotope;
  double wavelength, e_low, log_gf;
};

void expect_line(const AtomicLine& l, const LineAt& e, const std::string& where) {
  EXPECT_EQ(l.source_line, e.source_line) << where;
  EXPECT_EQ(l.z, e.z) << where;
  EXPECT_EQ(l.charge, e.charge) << where;
  EXPECT_EQ(l.isotope, e.isotope) << where;
  EXPECT_NEAR(l.wavelength, e.wavelength, 5e-7) << where;
  EXPECT_NEAR(l.e_low, e.e_low, 5e-5) << where;
  EXPECT_NEAR(l.log_gf, e.log_gf, 5e-5) << where;
}

// Every line-list sample: the format recognised, the counts, and the first
// and last line (source line, Z, charge, isotope, air wavelength, E_low, log
// gf). Vacuum wavelengths above 2000 A become air ones: VALD's own air value
// of the Ti I line at vacuum 5000.1235 A is 4998.72899 A
// (long-extract-all-air-wavenumber.vald).
TEST(LineListReaders, ReadEverySampleWithItsKnownValues) {
  struct Case {
    const char* file;
    LineFormat format;
    const char* format_name;
    std::size_t lines;
    int skipped;  // molecules
    IsotopeScaling scaling;
    LineAt first, last;
  } const cases[] = {
      {"short-extract-all.vald",
       LineFormat::kVald,
       "VALD3 extract all, short format, vacuum",
       2,
       0,
       IsotopeScaling::kBySource,
       {21, 22, 0, 0, 4998.728989, 3.1124, -0.76},
       {24, 22, 0, 0, 4998.728989, 3.1124, -0.76}},
      {"short-extract-stellar.vald",
       LineFormat::kVald,
       "VALD3 extract stellar, short format",
       2,
       0,
       IsotopeScaling::kBySource,
       {4, 22, 0, 0, 4998.728989, 3.1124, -0.76},
       {5, 22, 0, 0, 4998.728989, 3.1124, -0.76}},
      {"long-extract-stellar.vald",
       LineFormat::kVald,
       "VALD3 extract stellar, long format",
       2,
       0,
       IsotopeScaling::kBySource,
       {4, 22, 0, 0, 4998.728989, 3.1124, -0.76},
       {8, 22, 0, 0, 4998.728989, 3.1124, -0.76}},
      // Energies in cm^-1: 25102.875 cm^-1 x 1.239842e-4 eV cm = 3.1124 eV.
      {"long-extract-all-air-wavenumber.vald",
       LineFormat::kVald,
       "VALD3 extract all, long format, air",
       2,
       0,
       IsotopeScaling::kBySource,
       {3, 22, 0, 0, 4998.72899, 3.1124, -0.76},
       {7, 22, 0, 0, 4998.72899, 3.1124, -0.76}},
      {"long-extract-all-air-wavenumber-noquotes.vald",
       LineFormat::kVald,
       "VALD3 extract all, long format, air",
       2,
       0,
       IsotopeScaling::kBySource,
       {4, 22, 0, 0, 4998.72899, 3.1124, -0.76},
       {8, 22, 0, 0, 4998.72899, 3.1124, -0.76}},
      {"5000-5005.vald",
       LineFormat::kVald,
       "VALD3 extract stellar, short format",
       14,
       0,
       IsotopeScaling::kBySource,
       {4, 26, 0, 0, 4999.111987, 4.1864, -1.74},
       {17, 26, 0, 0, 5002.791909, 3.3965, -1.58}},
      {"linelist.vald",
       LineFormat::kVald,
       "VALD3 extract stellar, short format",
       6,
       0,
       IsotopeScaling::kBySource,
       {4, 26, 0, 0, 2999.166939, 3.3014, -2.957},
       {9, 26, 0, 0, 2999.166939, 3.3014, -2.957}},
      {"isotopic_scaling_long-all-unscaled.vald",
       LineFormat::kVald,
       "VALD3 extract all, long format",
       2,
       2,
       IsotopeScaling::kNotScaled,
       {11, 24, 0, 0, 3568.025429, 3.9659, -0.511},
       {15, 24, 0, 0, 3568.025429, 3.9659, -0.511}},
      // The same bytes as the file above, whatever its name says.
      {"isotopic_scaling_scaled.vald",
       LineFormat::kVald,
       "VALD3 extract all, long format",
       2,
       2,
       IsotopeScaling::kNotScaled,
       {11, 24, 0, 0, 3568.025429, 3.9659, -0.511},
       {15, 24, 0, 0, 3568.025429, 3.9659, -0.511}},
      {"isotopic_scaling_short-stellar-unscaled.vald",
       LineFormat::kVald,
       "VALD3 extract stellar, short format",
       2,
       2,
       IsotopeScaling::kNotScaled,
       {6, 24, 0, 0, 3568.025429, 3.9659, -0.511},
       {7, 24, 0, 0, 3568.025429, 3.9659, -0.511}},
      {"vald3_extract_all_6700-6720.txt",
       LineFormat::kVald,
       "VALD3 extract all, long format, air",
       988,
       773,
       IsotopeScaling::kAppliedHere,
       {7, 26, 1, 0, 6700.0064, 8.63, -6.454},
       {7043, 26, 2, 0, 6719.9888, 22.746, -1.017}},
      // The MgH and C2 records are skipped; Mn I 5117.898 is 55Mn (code 25.0055).
      {"s5eqw_short.moog",
       LineFormat::kMoog,
       "MOOG line list, formatted",
       4,
       2,
       IsotopeScaling::kNotStated,
       {2, 22, 0, 0, 3729.807, 0.0, -0.28},
       {7, 25, 0, 55, 5117.898, 3.132, -3.363}},
      // The second species is 6Li (code 3.0060).
      {"Turbospectrum_goodlist",
       LineFormat::kTurbospectrum,
       "Turbospectrum",
       3,
       0,
       IsotopeScaling::kNotStated,
       {3, 3, 0, 0, 15982.629, 4.521, -2.752},
       {7, 3, 0, 6, 15982.629, 4.521, -2.752}},
      // 614.3409 nm in vacuum; E = 5674.807 cm^-1; log gf -0.030 + the
      // component's hyperfine (-1.234) and isotopic (-0.950) fractions.
      {"gfallvac08oct17_ba",
       LineFormat::kKuruczGfall,
       "Kurucz gfall line list, vacuum",
       23,
       0,
       IsotopeScaling::kAppliedHere,
       {1, 56, 1, 137, 6141.709112, 0.7036, -2.214},
       {23, 56, 1, 135, 6141.720109, 0.7036, -2.415}},
  };
  for (const Case& c : cases) {
    const TextFile f = fixture(std::string("linelists/") + c.file);
    ASSERT_EQ(detect_line_format(f), c.format) << c.file;
    const LineListData d = read_line_list_any(f);
    EXPECT_NE(d.format_name.find(c.format_name), std::string::npos)
        << c.file << ": " << d.format_name;
    ASSERT_EQ(d.lines.size(), c.lines) << c.file;
    int skipped = 0;
    for (const SkippedSpecies& s : d.skipped) skipped += s.count;
    EXPECT_EQ(skipped, c.skipped) << c.file;
    EXPECT_EQ(d.isotope_scaling, c.scaling) << c.file;
    expect_line(d.lines.front(), c.first, std::string(c.file) + " first line");
    expect_line(d.lines.back(), c.last, std::string(c.file) + " last line");
  }
}

// Each damping kind as the source states it, kept apart (not squashed).
TEST(LineListReaders, KeepTheKindOfEveryDampingConstant) {
  struct Case {
    const char* file;
    int source_line;
    RadiativeKind rad;
    double log_rad;
    StarkKind stark;
    double log_stark;
    VdwKind vdw;
    double vdw_value;
    double sigma, alpha;  // ABO only
  } const cases[] = {
      {"linelist.vald", 4, RadiativeKind::kLogGamma, 7.28, StarkKind::kLogGammaPerElectron, -3.91,
       VdwKind::kLogGammaPerHydrogen, -7.33, 0, 0},
      // 0.000 means "not given" for each of the three.
      {"linelist.vald", 6, RadiativeKind::kNone, 0, StarkKind::kNone, 0,
       VdwKind::kLogGammaPerHydrogen, -7.33, 0, 0},
      {"linelist.vald", 7, RadiativeKind::kLogGamma, 7.28, StarkKind::kNone, 0, VdwKind::kNone, 0,
       0, 0},
      // 497.227: ABO cross-section 497 a0^2, velocity exponent 0.227.
      {"linelist.vald", 9, RadiativeKind::kLogGamma, 7.28, StarkKind::kLogGammaPerElectron, -3.91,
       VdwKind::kAbo, 497.227, 497, 0.227},
      // Ca I 6717.681 of the real extract.
      {"vald3_extract_all_6700-6720.txt", 6119, RadiativeKind::kLogGamma, 7.863,
       StarkKind::kLogGammaPerElectron, -4.895, VdwKind::kAbo, 992.255, 992, 0.255},
      // Turbospectrum: Gamma_rad 5.25e6 s^-1 linear; fdamp 2.5 a factor on
      // the Unsold width.
      {"Turbospectrum_goodlist", 3, RadiativeKind::kLogGamma, 6.720159,
       StarkKind::kLogGammaPerElectron, -1.75, VdwKind::kLogGammaPerHydrogen, -6.25, 0, 0},
      {"Turbospectrum_goodlist", 7, RadiativeKind::kLogGamma, 6.720159,
       StarkKind::kLogGammaPerElectron, -1.75, VdwKind::kUnsoldFactor, 2.5, 0, 0},
      {"gfallvac08oct17_ba", 1, RadiativeKind::kNone, 0, StarkKind::kNone, 0, VdwKind::kNone, 0, 0,
       0},
  };
  for (const Case& c : cases) {
    const LineListData d = read_line_list_any(fixture(std::string("linelists/") + c.file));
    const AtomicLine* l = nullptr;
    for (const AtomicLine& x : d.lines) {
      if (x.source_line == c.source_line) l = &x;
    }
    const std::string where = std::string(c.file) + ":" + std::to_string(c.source_line);
    ASSERT_NE(l, nullptr) << where;
    EXPECT_EQ(l->radiative.kind, c.rad) << where;
    EXPECT_EQ(l->stark.kind, c.stark) << where;
    EXPECT_EQ(l->vdw.kind, c.vdw) << where;
    if (c.rad != RadiativeKind::kNone)
      EXPECT_NEAR(l->radiative.log_gamma, c.log_rad, 1e-6) << where;
    if (c.stark != StarkKind::kNone) EXPECT_NEAR(l->stark.log_gamma, c.log_stark, 1e-9) << where;
    if (c.vdw != VdwKind::kNone) EXPECT_NEAR(l->vdw.value, c.vdw_value, 1e-9) << where;
    if (c.vdw == VdwKind::kAbo) {
      EXPECT_EQ(l->vdw.abo_sigma, c.sigma) << where;
      EXPECT_NEAR(l->vdw.abo_alpha, c.alpha, 1e-9) << where;
    }
  }
}

// Where the footer says the log gf were NOT scaled, a line whose reference
// names one isotope gets log10 of that isotope's fraction; where it says they
// were, nothing changes. Fractions: NIST isotopic compositions, Ni-58
// 0.68077, Ni-60 0.26223, Ni-62 0.036346.
TEST(LineListReaders, ScaleLogGfByTheIsotopicFractionOnlyWhereTheExtractDidNot) {
  const LineListData scaled = read_line_list_any(fixture("linelists/5000-5005.vald"));
  const LineListData unscaled = read_line_list_any(fixture("linelists/5000-5005-not-scaled.vald"));
  ASSERT_EQ(scaled.lines.size(), unscaled.lines.size());
  EXPECT_EQ(unscaled.isotope_scaling, IsotopeScaling::kAppliedHere);
  EXPECT_NE(unscaled.isotope_source.find("NIST"), std::string::npos);
  struct Case {
    int source_line, isotope;
    double fraction;
  } const tagged[] = {{8, 62, 0.036346}, {9, 60, 0.26223}, {10, 58, 0.68077}};
  int changed = 0;
  for (std::size_t k = 0; k < scaled.lines.size(); ++k) {
    const AtomicLine& a = scaled.lines[k];
    const AtomicLine& b = unscaled.lines[k];
    EXPECT_EQ(a.log_isotope_fraction, 0) << a.source_line;
    double expected = 0;
    for (const Case& c : tagged) {
      if (c.source_line == a.source_line) {
        EXPECT_EQ(a.isotope, c.isotope);
        expected = std::log10(c.fraction);
      }
    }
    EXPECT_NEAR(b.log_isotope_fraction, expected, 1e-12) << b.source_line;
    EXPECT_NEAR(b.log_gf, a.log_gf + expected, 1e-12) << b.source_line;
    changed += b.log_gf != a.log_gf;
  }
  EXPECT_EQ(changed, 3);
}

TEST(LineListReaders, IsotopeTableHoldsTheNistFractions) {
  EXPECT_EQ(isotope_fraction(28, 62), 0.036346);
  EXPECT_EQ(isotope_fraction(1, 2), 0.000115);
  EXPECT_FALSE(isotope_fraction(26, 55));  // radioactive: no terrestrial fraction
  EXPECT_NEAR(mean_mass_number(26), 55.91, 0.01);
}

// Morton (2000) air wavelengths, and the inverse formula VALD uses, agree to
// 1e-8 A (REFERENCES: "round trip < 1e-8 A"); VALD's own air wavelength of
// the Ti I line at vacuum 5000.1235 A is 4998.72899 A.
TEST(AirAndVacuum, TheTwoFormulasInvertEachOther) {
  EXPECT_NEAR(vacuum_to_air(5000.1235), 4998.72899, 5e-6);
  EXPECT_NEAR(air_to_vacuum(5000.0), 5001.3948, 5e-5);
  for (double air = 2000.5; air < 100000; air *= 1.37) {
    EXPECT_NEAR(vacuum_to_air(air_to_vacuum(air)), air, 1e-8) << air;
  }
  EXPECT_EQ(vacuum_to_air(1999.0), 1999.0);  // vacuum stays below 2000 A
}

// Every model sample: format, depth count, first and last T and Pe (or n_e),
// header values.
TEST(ModelReaders, ReadEverySampleWithItsKnownValues) {
  {
    const ModelAtmosphere m = read_model_any(fixture("models/sun.mod"));
    EXPECT_EQ(m.format, ModelFormat::kMarcs);
    EXPECT_EQ(m.format_name, "MARCS .mod, plane-parallel");
    EXPECT_EQ(m.title, "sun");
    ASSERT_EQ(m.depths(), 56);
    EXPECT_EQ(m.teff, 5777);
    EXPECT_NEAR(m.log_g, std::log10(2.7542e4), 1e-12);
    EXPECT_EQ(m.microturbulence, 1.0);
    EXPECT_EQ(m.metallicity, 0.0);
    EXPECT_FALSE(m.spherical);
    EXPECT_EQ(m.temperature.front(), 4066.8);
    EXPECT_EQ(m.temperature.back(), 9934.3);
    EXPECT_EQ(m.electron_pressure.front(), 2.1166e-2);
    EXPECT_EQ(m.electron_pressure.back(), 8.8917e3);
    EXPECT_EQ(m.gas_pressure.front(), 2.6699e2);
    EXPECT_EQ(m.log_tau5000.front(), -4.9174);
    EXPECT_EQ(m.log_tau5000.back(), 1.7707);
    EXPECT_EQ(m.column_mass.front(), 9.747804e-03);
    EXPECT_EQ(m.density.back(), 3.2224e-07);
    EXPECT_TRUE(m.electron_density.empty());
    EXPECT_EQ(m.log_abundance[25], 7.45);          // Fe
    EXPECT_TRUE(std::isnan(m.log_abundance[42]));  // Tc: -99.00
    EXPECT_EQ(m.log_abundance[91], -0.52);         // U
  }
  {
    const ModelAtmosphere m = read_model_any(fixture(
        "models/s5000_g+3.0_m1.0_t02_st_z+0.00_a+0.00_c+0.00_n+0.00_o+0.00_r+0.00_s+0.00.mod"));
    EXPECT_EQ(m.format_name, "MARCS .mod, spherical");
    EXPECT_TRUE(m.spherical);
    EXPECT_EQ(m.radius, 3.6526e11);
    EXPECT_EQ(m.mass, 1.0);
    EXPECT_EQ(m.log_g, 3.0);
    EXPECT_EQ(m.microturbulence, 2.0);
    ASSERT_EQ(m.depths(), 56);
    EXPECT_EQ(m.temperature.front(), 3386.1);
    EXPECT_EQ(m.electron_pressure.front(), 1.8317e-03);
    EXPECT_EQ(m.temperature.back(), 9203.0);
  }
  {
    const ModelAtmosphere m = read_model_any(fixture("models/sun.krz"));
    EXPECT_EQ(m.format, ModelFormat::kKrz);
    EXPECT_FALSE(m.spherical);
    EXPECT_EQ(m.teff, 5777);
    EXPECT_EQ(m.log_g, 4.4);
    EXPECT_EQ(m.microturbulence, 1.0);  // from the title "Vturb  1.0 km/s"
    ASSERT_EQ(m.depths(), 56);
    EXPECT_TRUE(m.log_tau5000.empty());
    EXPECT_EQ(m.temperature.front(), 4066.8);
    EXPECT_EQ(m.temperature.back(), 9934.3);
    EXPECT_EQ(m.electron_density.front(), 3.76980e10);
    EXPECT_EQ(m.electron_density.back(), 6.48296e15);
    EXPECT_EQ(m.column_mass.front(), 9.747804143e-03);
    // H 0.921 and He 0.078 of all nuclei; Li -10.99 as log10 N/N_tot.
    EXPECT_EQ(m.log_abundance[0], 12);
    EXPECT_NEAR(m.log_abundance[1], std::log10(0.078 / 0.921) + 12, 1e-12);
    EXPECT_NEAR(m.log_abundance[2], -10.99 - std::log10(0.921) + 12, 1e-12);
    EXPECT_TRUE(std::isnan(m.log_abundance[42]));  // Tc: -20.00
  }
}

// The deck and the MARCS model are one model: the same depths in the same
// units. n_e = Pe / kT (k = 1.380649e-16) agrees to the 5-6 digits printed.
TEST(ModelReaders, TheDeckAndTheMarcsModelAgree) {
  const ModelAtmosphere deck = read_model_any(fixture("models/sun.krz"));
  const ModelAtmosphere marcs = read_model_any(fixture("models/sun.mod"));
  ASSERT_EQ(deck.depths(), marcs.depths());
  for (int d = 0; d < deck.depths(); ++d) {
    const std::size_t i = static_cast<std::size_t>(d);
    EXPECT_EQ(deck.temperature[i], marcs.temperature[i]) << d;
    EXPECT_NEAR(deck.column_mass[i] / marcs.column_mass[i], 1, 1e-6) << d;
    EXPECT_NEAR(
        deck.electron_density[i] * 1.380649e-16 * deck.temperature[i] / marcs.electron_pressure[i],
        1, 1e-4)
        << d;
  }
}

// Files the readers refuse, each with a message naming the file, the line
// and what was expected.
TEST(Readers, RefuseMalformedRecordsNamingFileLineAndWhatWasExpected) {
  const std::string vald_head =
      "                                                  Damping parameters    Lande  Central\n"
      "Spec Ion       WL_vac(A)  Excit(eV) Vmic log gf* Rad.   Stark   Waals   factor  depth  "
      "Reference\n";
  const std::string vald_line =
      "'Fe 1',        5000.5066,  4.1864, 1.0, -1.740, 7.820,-4.820,  -7.520,  1.480, 0.351, 'x "
      "Fe'\n";
  const std::string ts_head = "'  26.000            '    1         2\n'Fe I'\n";
  const std::string ts_line =
      " 6700.0064  8.6300  -6.454    -7.740    8.0  1.122E+09  -5.820 'X' 'X' 0.0 1.0 'c'\n";
  const std::string gfall =
      "   614.3409 -0.030 56.01    5674.807  2.5 5d 2D        21952.404  1.5 6p 2P       0.00  "
      "0.00  "
      "0.00C    0 0137-1.234137-0.950   -1   10F3 -3 0       0    0     0\n";
  const std::string marcs = read_file(source_path("tests/data/formats/models/sun.mod"));
  const std::string krz = read_file(source_path("tests/data/formats/models/sun.krz"));
  // A file whose first record is malformed is not recognised as its format:
  // those cases name the format, as a user does to see why it is refused.
  struct Case {
    const char* name;
    std::string text;
    bool model;
    const char* expected;
    const char* format = "";
  } const cases[] = {
      {"badlines", read_file(source_path("tests/data/formats/linelists/Turbospectrum_badlines")),
       false,
       "badlines, line 1: the species header 3.0000 announces 3 lines, but the next species "
       "header follows at line 5 after 2"},
      {"gammas",
       read_file(source_path("tests/data/formats/linelists/Turbospectrum_requires_default_gammas")),
       false, "gammas, line 1: expected a species header"},
      {"ts-short", ts_head + ts_line, false,
       "ts-short, line 1: the species header 26.000 announces 2 lines, but the file ends after 1"},
      {"ts-field", ts_head + " 6700.0064  8.63x0  -6.454 -7.740 8.0 1.1E+09 'X' 'X'\n" + ts_line,
       false,
       "ts-field, line 3, columns 13-18: expected the lower-level energy (eV), found \"8.63x0\""},
      {"vald-wl",
       vald_head + "'Fe 1',        5000.5O66,  4.1864, 1.0, -1.740, 7.820,-4.820,  -7.520,  1.480, "
                   "0.351, 'x'\n",
       false, "vald-wl, line 3, columns 16-24: expected a wavelength, found \"5000.5O66\""},
      {"vald-count", vald_head + "'Fe 1',        5000.5066,  4.1864, 1.0, -1.740, 7.820\n", false,
       "vald-count, line 3: expected 11 comma-separated fields of a VALD short stellar record, "
       "found 6"},
      {"vald-species",
       vald_head + "'Qq 1', 5000.5, 4.1, 1.0, -1.7, 7.8, -4.8, -7.5, 1.4, 0.3, 'x'\n", false,
       "vald-species, line 3, columns 1-6: expected a species"},
      {"vald-lost", vald_head + vald_line + "\n" + vald_line, false,
       "vald-lost, line 5: a VALD line record after the end of the records (line 4 ends them)"},
      {"vald-unit", "Elm Ion WL_air(um) Excit(eV) log gf* Rad. Stark Waals factor References\n",
       false, "vald-unit, line 1: the wavelength unit \"um\""},
      {"moog-species", "title\n   5000.00     9x.00       1.0      -1.0\n", false,
       "moog-species, line 2, columns 11-20: expected a species code Z.i", "moog"},
      {"moog-gf",
       "title\n   5000.00      26.0       1.0      -1.0\n   5000.00      26.0       1.0      "
       "-1.x\n",
       false, "moog-gf, line 3, columns 31-40: expected log gf (e10.3), found \"      -1.x\""},
      {"gfall-short", gfall.substr(0, 60) + "\n", false,
       "gfall-short, line 1: a gfall record reaches at least column 98", "kurucz"},
      {"gfall-field", gfall + gfall.substr(0, 12) + "-0.0x0" + gfall.substr(18), false,
       "gfall-field, line 2, columns 12-18: expected a real number (f7.3), found \" -0.0x0\""},
      {"marcs-row",
       marcs.substr(0, marcs.find(" 10 -3.20")) + " 10 -3.20 -3.1971 -4.530E+07  4461.0\n", true,
       "marcs-row, line 35: expected 9 numbers in row 10 of 56 of the structure"},
      {"marcs-end", marcs.substr(0, marcs.find("  56 Number")), true,
       "marcs-end: the file ends after line 22, where the number of depth points was expected",
       "marcs"},
      {"krz-depth",
       krz.substr(0, krz.find(" 1.271236595E-02")) +
           " 1.27E-02, 41x02.6, 4.8E+10, 6.1E+14, 1.2E-09,\n",
       true, "krz-depth, line 15, columns 12-18: expected the temperature, found \"41x02.6\""},
      {"unknown", "a file\nof no known kind\n", false,
       "unknown: not a line list in a format this program reads (tried: VALD3 extract, "
       "Turbospectrum line list, Kurucz gfall, the program's own line list, MOOG line list)"},
      {"unknown-model", "a file\nof no known kind\n", true,
       "unknown-model: not a model atmosphere in a format this program reads (tried: MARCS .mod, "
       "Kurucz-style deck (.krz), the program's own MODEL.DAT)"},
  };
  for (const Case& c : cases) {
    const std::string message = refusal(c.name, c.text, c.model, c.format);
    EXPECT_EQ(message.substr(0, std::string(c.expected).size()), c.expected)
        << c.name << ": " << message;
  }
}

}  // namespace
}  // namespace lte::testing
