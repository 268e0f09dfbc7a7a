// Conversion of other programs' files into the program's own: the bundled
// examples' inputs made again from their sources, a run on them, the damping
// conversions against published values, the rules of the line selection,
// and the optical depths of a deck.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "formats/classic_damping.h"
#include "formats/classic_line_records.h"
#include "formats/classic_line_writer.h"
#include "formats/classic_model_writer.h"
#include "formats/format_detection.h"
#include "run/deck_optical_depth.h"
#include "run/file_conversion.h"
#include "run/synthesis_api.h"
#include "test_support.h"

namespace lte::testing {
namespace {

TextFile fixture(const std::string& name) {
  return TextFile::load(source_path("tests/data/formats/" + name), name);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string first_line(const std::string& path) { return lines_of(read_file(path)).at(0); }

const char* const kGiantSource =
    "models/s5000_g+2.0_m1.0_t02_st_z+0.00_a+0.00_c+0.00_n+0.00_o+0.00_r+0.00_s+0.00.mod";

// The bundled models were converted with k = 1.380649e-16 erg/K; the
// converter uses the run's own k = 1.38066e-16, so that the run's Pe = Ne k T
// gives back the model's Pe. The two log Ne differ by log10(1.38066 /
// 1.380649) = 3.5e-6 dex, which moves the fourth decimal of a few rows whose
// value lies that close to a rounding boundary, and nothing else: every other
// character of the files is the same. The rows that differ are exactly those
// where the value with the other k rounds differently.
TEST(ModelConversion, ReproducesTheBundledModelsButForTheBoltzmannConstant) {
  struct Case {
    const char* source;
    const char* bundled;
  } const cases[] = {{"models/sun.mod", "examples/sun_vald/MODEL.DAT"},
                     {kGiantSource, "examples/giant/MODEL.DAT"}};
  for (const Case& c : cases) {
    const ModelAtmosphere m = read_model_any(fixture(c.source));
    ClassicModelOptions options;
    options.title = first_line(source_path(c.bundled));
    const std::vector<std::string> got = lines_of(convert_to_classic_model(m, options).text);
    const std::vector<std::string> want = lines_of(read_file(source_path(c.bundled)));
    ASSERT_EQ(got.size(), want.size()) << c.source;

    // log Ne with the other k, interpolated as the converter does.
    std::vector<double> log_ne_other_k;
    for (std::size_t i = 0; i < m.temperature.size(); ++i) {
      log_ne_other_k.push_back(
          std::log10(m.electron_pressure[i] / (1.380649e-16 * m.temperature[i])));
    }
    int differing = 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
      const bool depth_row = k >= 2 && k + 1 < got.size();
      if (got[k] == want[k]) continue;
      ++differing;
      ASSERT_TRUE(depth_row) << c.source << " line " << k + 1;
      EXPECT_EQ(got[k].substr(0, 20), want[k].substr(0, 20)) << c.source << " line " << k + 1;
      EXPECT_EQ(got[k].substr(30), want[k].substr(30)) << c.source << " line " << k + 1;
      const double x = std::stod(got[k].substr(0, 10));
      char rounded[16];
      std::snprintf(rounded, sizeof rounded, "%10.4f",
                    local_cubic(x, m.log_tau5000, log_ne_other_k));
      EXPECT_EQ(std::string(rounded), want[k].substr(20, 10)) << c.source << " line " << k + 1;
    }
    EXPECT_LE(differing, 3) << c.source;
  }
}

// The VALD extract converted for 6705-6715 A is the bundled line list, byte
// for byte (its title given as the bundled one's).
TEST(LineConversion, ReproducesTheBundledSolarLineList) {
  const LineListData data =
      read_line_list_any(fixture("linelists/vald3_extract_all_6700-6720.txt"));
  ClassicLineOptions options;
  options.title = first_line(source_path("examples/sun_vald/vald_6705-6715.lst"));
  const ClassicLineConversion c = convert_to_classic_lines(data, 6705, 6715, options);
  EXPECT_EQ(c.text, read_file(source_path("examples/sun_vald/vald_6705-6715.lst")));
  EXPECT_EQ(c.written, 869);
  // What the run will drop: the lines of elements it has no data for and of
  // stages above II (988 atomic lines - 869).
  EXPECT_EQ(c.dropped.size(), 988u - 869u);
}

// A run on the converted inputs gives the bundled example's spectrum within
// 0.01 % of the continuum (the model files differ in the fourth decimal of
// log Ne at 3 of 41 depths; the line lists not at all).
TEST(Conversion, RunOnConvertedInputsMatchesTheBundledExample) {
  const ModelAtmosphere model = read_model_any(fixture("models/sun.mod"));
  ClassicModelOptions mo;
  mo.title = first_line(source_path("examples/sun_vald/MODEL.DAT"));
  const LineListData lines =
      read_line_list_any(fixture("linelists/vald3_extract_all_6700-6720.txt"));
  ClassicLineOptions lo;
  lo.title = first_line(source_path("examples/sun_vald/vald_6705-6715.lst"));

  SynthesisInputs converted;
  converted.abundance_offsets = read_file(source_path("examples/sun_vald/ELMNT.txt"));
  converted.model = convert_to_classic_model(model, mo).text;
  converted.line_list = convert_to_classic_lines(lines, 6705, 6715, lo).text;
  SynthesisInputs bundled = converted;
  bundled.model = read_file(source_path("examples/sun_vald/MODEL.DAT"));
  bundled.line_list = read_file(source_path("examples/sun_vald/vald_6705-6715.lst"));

  const SynthesisResult a = synthesize(converted);
  const SynthesisResult b = synthesize(bundled);
  ASSERT_EQ(a.normalised.size(), b.normalised.size());
  double worst = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < a.normalised.size(); ++i) {
    const double d = std::fabs(a.normalised[i] - b.normalised[i]);  // per cent of the continuum
    if (d > worst) worst = d, at = i;
  }
  EXPECT_LT(worst, 0.01) << "worst at " << a.wavelength[at] << " A";
}

// ABO widths against the values worked out in the project's reference notes
// for the ABO formula (Anstee & O'Mara 1995; Barklem et al. 2000): Fe,
// sigma.alpha = 321.247, log Gamma_6/N_H = -7.63 at 10^4 K and -7.74 at
// 5000 K; Ca II 234.223: -7.76. They are given to 0.01 dex.
TEST(DampingConversion, AboWidthsMatchWorkedValues) {
  EXPECT_NEAR(abo_log_gamma6(321, 0.247, 55.85, 1e4), -7.63, 0.005);
  EXPECT_NEAR(abo_log_gamma6(321, 0.247, 55.85, 5000), -7.74, 0.005);
  EXPECT_NEAR(abo_log_gamma6(234, 0.223, 40.08, 1e4), -7.76, 0.005);
  // Gamma ~ T^((1 - alpha)/2): the ratio of two temperatures exactly so.
  EXPECT_NEAR(abo_log_gamma6(321, 0.247, 55.85, 1e4) - abo_log_gamma6(321, 0.247, 55.85, 5000),
              (1 - 0.247) / 2 * std::log10(2.0), 1e-12);
}

// The classic C6 field of each van der Waals kind: the run forms
// Gamma_6 = 2 C6 (T/10^4)^0.3 N_H, so log gamma6 loses log10 2; the Unsold
// factor multiplies the run's own estimate zksi^0.8 6.5e-9; C6 goes through
// Unsold's 8.08 C6^0.4 vbar^0.6, which at 10^4 K for Fe (vbar = 1.462e6 cm/s)
// and C6 = 1e-32 cm^6/s gives log Gamma_6/N_H = log10(8.08) - 12.8 +
// 0.6 log10(1.462e6).
TEST(DampingConversion, EachVanDerWaalsKindBecomesTheClassicField) {
  AtomicLine fe;
  fe.z = 26;
  fe.wavelength = 6000;
  fe.e_low = 3.0;
  std::string note;
  VdwDamping v;
  v.kind = VdwKind::kLogGammaPerHydrogen;
  v.value = -7.5;
  EXPECT_NEAR(classic_vdw(v, fe, 55.85, 1e4, note), -7.5 - std::log10(2.0), 1e-12);
  EXPECT_TRUE(note.empty());

  v = VdwDamping{};
  v.kind = VdwKind::kUnsoldFactor;
  v.value = 2.5;
  const double e_up = 3.0 + 12398.5 / 6000;  // eV
  EXPECT_NEAR(classic_vdw(v, fe, 55.85, 1e4, note),
              std::log10(2.5 * std::pow(13.595 / e_up, 0.8) * 6.5e-9), 1e-4);
  EXPECT_NE(note.find("Unsold factor 2.5"), std::string::npos);

  v = VdwDamping{};
  v.kind = VdwKind::kLogC6;
  v.value = -32;
  EXPECT_NEAR(classic_vdw(v, fe, 55.85, 1e4, note),
              std::log10(8.08) - 12.8 + 0.6 * std::log10(1.462e6) - std::log10(2.0), 2e-3);

  v = vdw_from_packed(321.247);
  EXPECT_NEAR(classic_vdw(v, fe, 55.85, 1e4, note), -7.63 - std::log10(2.0), 0.005);
  EXPECT_NE(note.find("T^0.376"), std::string::npos) << note;
  EXPECT_EQ(classic_vdw(VdwDamping{}, fe, 55.85, 1e4, note), 0);
}

LineListData list_of(std::vector<AtomicLine> lines) {
  LineListData d;
  d.format_name = "test";
  d.title = "test list";
  d.lines = std::move(lines);
  return d;
}

AtomicLine line(int z, int charge, double wl, double log_gf, double e_low = 1.0, int source = 0) {
  AtomicLine l;
  l.z = z;
  l.charge = charge;
  l.wavelength = wl;
  l.log_gf = log_gf;
  l.e_low = e_low;
  l.source_line = source;
  l.radiative = {RadiativeKind::kLogGamma, 8.0};
  l.stark = {StarkKind::kLogGammaPerElectron, -6.0};
  l.vdw = vdw_from_packed(-7.5);
  return l;
}

// The window and its margins, the filter's verdicts, the order written.
TEST(LineConversion, SelectsSortsAndReportsByTheRules) {
  const LineListData d = list_of({
      line(26, 0, 6010.0, -1.0, 1.0, 1),  // kept
      line(1, 0, 6003.0, -1.0, 10.2, 2),  // hydrogen: element not synthesised
      line(26, 2, 6004.0, -1.0, 1.0, 3),  // Fe III: stage
      line(22, 1, 6002.0, -1.0, 1.0, 4),  // kept, written first
      line(26, 0, 5994.0, -1.0, 1.0, 5),  // beyond the margin
      line(22, 0, 6002.0, -1.0, 1.0, 6),  // same wavelength: Ti I before Ti II
  });
  const ClassicLineConversion c = convert_to_classic_lines(d, 6000, 6005);
  const std::vector<std::string> rec = lines_of(c.text);
  ASSERT_EQ(rec.size(), 4u + 3u);
  EXPECT_EQ(rec[3], "         3");
  EXPECT_EQ(rec[4].substr(0, 19), "    22.00  6002.000");
  EXPECT_EQ(rec[5].substr(0, 19), "    22.01  6002.000");
  EXPECT_EQ(rec[6].substr(0, 19), "    26.00  6010.000");
  EXPECT_EQ(rec[6].substr(35), "   8.00  -6.00  -7.80");  // -7.5 - log10 2
  EXPECT_EQ(c.outside_window, 1);
  ASSERT_EQ(c.dropped.size(), 2u);
  EXPECT_EQ(c.dropped[0].source_line, 2);
  EXPECT_EQ(c.dropped[0].reason, "element not synthesised");
  EXPECT_EQ(c.dropped[1].reason, "ionisation stage above II");
}

// More than 999 lines: the 999 strongest by log eps + log gf - 1.008 E_low
// are written, in wavelength order; the others are reported.
TEST(LineConversion, KeepsTheStrongest999) {
  std::vector<AtomicLine> lines;
  for (int n = 0; n < 1099; ++n) {
    // Every 11th line is weak: 100 weak (n = 0, 11, ..., 1089), 999 strong.
    lines.push_back(line(26, 0, 6000 + n * 0.01, n % 11 == 0 ? -5.0 : -1.0, 1.0, n + 1));
  }
  const ClassicLineConversion c = convert_to_classic_lines(list_of(lines), 6000, 6011);
  EXPECT_EQ(c.written, 999);
  ASSERT_EQ(c.dropped.size(), 100u);
  for (const ClassicLineNote& n : c.dropped) {
    EXPECT_EQ((n.source_line - 1) % 11, 0) << n.source_line;
    EXPECT_EQ(n.reason, "list full (999 lines)");
  }
}

// Lines the classic record cannot hold as given are written approximately
// and reported: an ABO van der Waals value, no damping at all.
TEST(LineConversion, ReportsEveryApproximation) {
  AtomicLine abo = line(26, 0, 6001, -1, 1, 1);
  abo.vdw = vdw_from_packed(321.247);
  AtomicLine bare = line(26, 0, 6002, -1, 1, 2);
  bare.radiative = {};
  bare.stark = {};
  bare.vdw = {};
  const ClassicLineConversion c = convert_to_classic_lines(list_of({abo, bare}), 6000, 6005);
  ASSERT_EQ(c.approximated.size(), 2u);
  EXPECT_EQ(c.approximated[0].source_line, 1);
  EXPECT_EQ(c.approximated[0].reason, "van der Waals ABO");
  EXPECT_EQ(c.approximated[1].source_line, 2);
  EXPECT_EQ(c.approximated[1].reason, "no damping constants");
}

// A line whose values the run could not use (10^log gf overflows) is not
// written into a list the run would then refuse: the conversion is refused,
// naming the line of the source.
TEST(LineConversion, RefusesALineTheRunCouldNotUse) {
  try {
    convert_to_classic_lines(list_of({line(26, 0, 6001, 400.0, 1, 7)}), 6000, 6005);
    FAIL() << "converted a line with log gf 400";
  } catch (const InputError& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "cannot write the line from line 7: its log gf, 400.000, is out of range for the run");
  }
}

// The optical-depth integral is exact for a power law at the top and
// second order below: kappa = 0.3 m^0.7 gives tau = 0.3 m^1.7 / 1.7.
TEST(DeckOpticalDepth, IntegratesAPowerLaw) {
  std::vector<double> m, kappa;
  for (double lm = -3; lm <= 1.0001; lm += 0.05) {
    m.push_back(std::pow(10.0, lm));
    kappa.push_back(0.3 * std::pow(m.back(), 0.7));
  }
  const std::vector<double> log_tau = log_optical_depth(kappa, m);
  for (std::size_t i = 0; i < m.size(); ++i) {
    // Trapezoid error of exp(1.7 x) over steps h = 0.05 ln 10: (1.7 h)^2/12 ~ 3.2e-3
    // relative, i.e. 1.4e-3 dex; the first point is exact.
    const double exact = std::log10(0.3 * std::pow(m[i], 1.7) / 1.7);
    EXPECT_NEAR(log_tau[i], exact, i == 0 ? 1e-12 : 1.5e-3) << i;
  }
}

// The solar deck and the MARCS model are the same model: the optical depths
// computed from the deck's column mass with the program's continuous opacity
// lie 0.06-0.09 dex below MARCS's own log tau5000 over the range the
// conversion uses (MARCS's opacity includes bound-free absorption of metals
// that the program's continuum leaves out), never more than 0.1 dex.
TEST(DeckOpticalDepth, AgreesWithTheMarcsScaleOfTheSameModel) {
  const ModelAtmosphere deck = read_model_any(fixture("models/sun.krz"));
  const ModelAtmosphere marcs = read_model_any(fixture("models/sun.mod"));
  const DeckOpticalDepth tau = deck_optical_depth(deck);
  ASSERT_EQ(tau.log_tau5000.size(), marcs.log_tau5000.size());
  for (std::size_t i = 0; i < tau.log_tau5000.size(); ++i) {
    if (marcs.log_tau5000[i] < -4 || marcs.log_tau5000[i] > 1.5) continue;
    const double d = tau.log_tau5000[i] - marcs.log_tau5000[i];
    EXPECT_LT(d, 0) << "depth " << i + 1;
    EXPECT_GT(d, -0.1) << "depth " << i + 1;
  }
}

// "ltesynth convert" as a user runs it: the model recognised and written,
// a line list refused without its window.
TEST(ConvertCommand, WritesTheFileAndSaysWhatItRead) {
  TempDir dir;
  const std::string model = source_path("tests/data/formats/models/sun.krz");
  const ProgramResult r = run_program(dir.path(), "convert '" + model + "' -o MODEL.DAT", "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Kurucz-style model deck (.krz), plane-parallel"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("log tau5000 computed"), std::string::npos) << r.out;
  const ModelAtmosphere back = read_model_any(TextFile::load(dir.file("MODEL.DAT"), "MODEL.DAT"));
  EXPECT_EQ(back.format, ModelFormat::kClassic);
  EXPECT_EQ(back.depths(), 41);

  const std::string lines = source_path("tests/data/formats/linelists/5000-5005.vald");
  const ProgramResult no_window = run_program(dir.path(), "convert '" + lines + "' -o l.lst", "");
  EXPECT_EQ(no_window.status, 1);
  EXPECT_NE(no_window.err.find("give its start and end (--window START END)"), std::string::npos)
      << no_window.err;
  const ProgramResult ok = run_program(
      dir.path(), "convert '" + lines + "' -o l.lst --window 4999 5003 --report l.report", "");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(read_file(dir.file("l.report")).find("van der Waals ABO"), std::string::npos);
}

// The command line of "convert": statuses as the program's own (2 for bad
// usage, 1 for a file it cannot read), and the main help naming it.
TEST(ConvertCommand, StatusesOfBadUsage) {
  TempDir dir;
  struct Case {
    const char* args;
    int status;
    const char* in_out;
    const char* in_err;
  } const cases[] = {
      {"--help", 0, "ltesynth convert --help", ""},
      {"--help", 0, "(f9.2,f10.3,2f8.3,3f7.2)", ""},
      {"convert --help", 0, "--window", ""},
      {"convert", 2, "", "INPUT is required"},
      {"convert in.mod", 2, "", "--output is required"},
      {"convert in.vald -o out --window 6700", 2, "", "--window"},
      {"convert missing.mod -o out", 1, "", "cannot open input file \"missing.mod\""},
      {"-C /tmp convert in.mod -o out", 2, "", "convert takes no LINELIST or -C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramResult r = run_program(dir.path(), c.args, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.in_out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
  }
}

// The classic list read record by record: every record with its verdict, or
// as the run reads, up to the record that fills the list.
TEST(ClassicLineRecords, EveryRecordWithItsVerdict) {
  std::string records = line_record(1.00, 6000.0, 0, 0);  // hydrogen: not synthesised
  records += line_record(26.02, 6000.0, 0, 0);            // Fe III
  for (int n = 1; n <= 1000; ++n) records += line_record(26.00, 6000.0 + n * 0.001, 1.0, -1.0);
  records += line_record(8.00, 6001.5, 1.0, -1.0);
  const TextFile f = TextFile::from_text("lines.lst", line_list(6000, 6001, records));
  const ClassicLineList all = read_classic_line_records(f, ClassicReadScope::kEveryRecord);
  ASSERT_EQ(all.records.size(), 1003u);
  EXPECT_EQ(all.records[0].verdict, LineVerdict::kElementNotSynthesised);
  EXPECT_EQ(all.records[1].verdict, LineVerdict::kStage);
  EXPECT_EQ(all.records[1000].verdict, LineVerdict::kKept);  // the 999th iron line
  EXPECT_EQ(all.records[1001].verdict, LineVerdict::kListFull);
  EXPECT_EQ(all.records[1002].verdict, LineVerdict::kListFull);
  EXPECT_EQ(all.records[1002].line, 4 + 1003);
  EXPECT_EQ(all.kept, 999);
  const ClassicLineList run = read_classic_line_records(f, ClassicReadScope::kAsTheRunReads);
  EXPECT_EQ(run.records.size(), 1002u);  // up to the record that found the list full
  EXPECT_EQ(run.kept, 999);
}

}  // namespace
}  // namespace lte::testing
