// The broadening an observer applies, chosen on the console (--vmac,
// --vsini, --resolution, ...) or in RunSettings, in place of the classic
// Gaussian of the model's velocity: the same files from the console, the
// directory run and the in-memory run; the raw flux untouched; no kernel at
// all is the unbroadened classic spectrum to the byte; one log record after
// the input echo; bad options refused before anything is written.
#include "run/replacement_broadening.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/errors.h"
#include "run/run_driver.h"
#include "run/synthesis_api.h"
#include "test_support.h"

namespace lte::testing {
namespace {

namespace fs = std::filesystem;

// The reviewed end-to-end cases: five lines around Fe I 6705.1 A in
// 6704-6706 A, the model's velocity 2.0 km/s ("sun_lines") and 0
// ("sun_vmac0"), otherwise the same inputs.
std::string e2e(const std::string& rel) { return source_path("tests/data/e2e/" + rel); }

void stage_sun_lines(const TempDir& dir) {
  for (const char* f : {"ELMNT.txt", "MODEL.DAT", "lines.lst"}) {
    fs::copy_file(e2e(std::string("sun_lines/") + f), dir.file(f));
  }
}

// The classic log with one record inserted after the input echo (before the
// first block banner's empty line).
std::string with_record(const std::string& classic_log, const std::string& record) {
  const std::size_t at = classic_log.find("\n     << NEW WAVE LENGTH AREA");
  EXPECT_NE(at, std::string::npos);
  return classic_log.substr(0, at) + record + "\n" + classic_log.substr(at);
}

BroadeningSettings solar() {
  BroadeningSettings b;
  b.vmac_rt_kms = 3.5;
  b.vsini_kms = 1.9;
  b.resolving_power = 80000;
  return b;
}

TEST(ReplacementBroadening, NoKernelIsTheUnbroadenedClassicSpectrum) {
  // "--vmac 0" replaces the Gaussian of 2 km/s by nothing: the spectrum is
  // the raw flux over the continuum flux, the same arithmetic as the classic
  // run of a model with velocity 0, so the reviewed file of that run to the
  // byte. The raw flux file is the classic one.
  TempDir dir;
  stage_sun_lines(dir);
  const ProgramResult r = run_program(dir.path(), "--vmac 0 lines.lst", "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir.file("SYNROT.DAT")), read_file(e2e("sun_vmac0/expected/SYNROT.DAT")));
  EXPECT_EQ(read_file(dir.file("SYNFLX.DAT")), read_file(e2e("sun_lines/expected/SYNFLX.DAT")));
  EXPECT_EQ(read_file(dir.file("log.txt")),
            with_record(read_file(e2e("sun_lines/expected/log.txt")),
                        " BROADENING: none; replaces the Gaussian of the model's velocity 2.00 "
                        "km/s"));
}

TEST(ReplacementBroadening, ConsoleDirectoryAndMemoryRunsGiveTheSameFiles) {
  TempDir console, directory, literal;
  for (const TempDir* d : {&console, &directory, &literal}) stage_sun_lines(*d);
  const ProgramResult p =
      run_program(console.path(), "--vmac 3.5 --vsini 1.9 --resolution 80000 lines.lst", "");
  ASSERT_EQ(p.status, 0) << p.err;

  RunSettings settings;
  settings.broadening = solar();
  run_in_directory(directory.path(), "lines.lst", settings);
  RunSettings literal_settings = settings;  // the literal evaluation order, one thread
  literal_settings.mode = EvalMode::kLiteral;
  literal_settings.threads = 1;
  run_in_directory(literal.path(), "lines.lst", literal_settings);

  SynthesisInputs in;
  in.abundance_offsets = read_file(e2e("sun_lines/ELMNT.txt"));
  in.model = read_file(e2e("sun_lines/MODEL.DAT"));
  in.line_list = read_file(e2e("sun_lines/lines.lst"));
  in.line_list_name = "lines.lst";
  in.settings = settings;
  const SynthesisResult memory = synthesize(in);

  const std::string rot = read_file(console.file("SYNROT.DAT"));
  const std::string log = read_file(console.file("log.txt"));
  for (const TempDir* d : {&directory, &literal}) {
    EXPECT_EQ(read_file(d->file("SYNROT.DAT")), rot) << d->path();
    EXPECT_EQ(read_file(d->file("SYNFLX.DAT")), read_file(console.file("SYNFLX.DAT")));
    EXPECT_EQ(read_file(d->file("log.txt")), log) << d->path();
  }
  EXPECT_EQ(memory.normalised_file, rot);
  EXPECT_EQ(memory.log, log);
  EXPECT_EQ(read_file(console.file("SYNFLX.DAT")), read_file(e2e("sun_lines/expected/SYNFLX.DAT")));
  EXPECT_EQ(log, with_record(read_file(e2e("sun_lines/expected/log.txt")),
                             " BROADENING: radial-tangential 3.50 km/s, v sin i 1.90 km/s (limb "
                             "darkening 0.60), resolving power 80000; replaces the Gaussian of "
                             "the model's velocity 2.00 km/s"));

  // The broadening is the library's: the raw flux and the one continuum
  // value broadened alike, the ratio in per cent at full precision.
  const std::vector<double> continuum(memory.raw_flux.size(), memory.continuum_flux);
  const BroadenedSpectrum b = broaden(memory.wavelength, memory.raw_flux, continuum, solar());
  ASSERT_EQ(memory.normalised.size(), b.normalised_percent.size());
  for (std::size_t i = 0; i < b.normalised_percent.size(); ++i) {
    ASSERT_EQ(memory.normalised[i], b.normalised_percent[i]) << "point " << i + 1;
  }
  // Fe I 6705.10 reaches 57.9 % unbroadened and 65.4 % under the classic
  // Gaussian of 2 km/s (FWHM 2.8 km/s; the reviewed files); the solar
  // kernels together are wider (FWHM of order 6 km/s), so shallower still.
  double deepest = 100;
  for (double v : memory.normalised) deepest = std::min(deepest, v);
  EXPECT_GT(deepest, 65.434);
  EXPECT_LT(deepest, 100.0);
}

TEST(ReplacementBroadening, LogRecordNamesEveryKernel) {
  struct Row {
    const char* name;
    BroadeningSettings settings;
    const char* expected;  // between "BROADENING: " and "; replaces"
  };
  BroadeningSettings parts;
  parts.vmac_radial_kms = 3.0;
  parts.vmac_tangential_kms = 4.25;
  parts.radial_fraction = 0.3;
  BroadeningSettings fwhm_a;
  fwhm_a.fwhm_angstrom = 0.1;
  BroadeningSettings fwhm_v;
  fwhm_v.vsini_kms = 12.345;
  fwhm_v.limb_darkening = 1;
  fwhm_v.fwhm_kms = 4;
  BroadeningSettings r_fraction;
  r_fraction.resolving_power = 47500.5;
  const Row rows[] = {
      {"solar", solar(),
       "radial-tangential 3.50 km/s, v sin i 1.90 km/s (limb darkening 0.60), resolving power "
       "80000"},
      {"parts apart", parts,
       "radial-tangential radial 3.00 km/s, tangential 4.25 km/s (radial fraction 0.30)"},
      {"FWHM in A", fwhm_a, "instrumental FWHM 0.100 A"},
      {"more decimals than shown", fwhm_v,
       "v sin i 12.345 km/s (limb darkening 1.00), instrumental FWHM 4.00 km/s"},
      {"fractional R", r_fraction, "resolving power 47500.5"},
      {"nothing", BroadeningSettings{}, "none"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(broadening_log_record(row.settings, 1.5),
              std::string(" BROADENING: ") + row.expected +
                  "; replaces the Gaussian of the model's velocity 1.50 km/s")
        << row.name;
  }
}

TEST(ReplacementBroadening, BadOptionsAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* args;
    int status;
    const char* in_err;
  };
  const Case cases[] = {
      // Usage: a value out of its range or options that do not go together.
      {"--vsini -1 lines.lst", 2, "--vsini"},
      {"--limb-darkening 1.5 --vsini 2 lines.lst", 2, "--limb-darkening"},
      {"--limb-darkening 0.5 lines.lst", 2, "--limb-darkening requires --vsini"},
      {"--radial-fraction 0.3 lines.lst", 2, "--radial-fraction"},
      {"--resolution 80000 --fwhm 0.1 lines.lst", 2, "excludes"},
      {"--fwhm 0.1 --fwhm-kms 4 lines.lst", 2, "excludes"},
      {"--resolution 0 lines.lst", 2, "--resolution"},
      // Within the option's range but not physical: refused by the run.
      {"--vsini 300000 lines.lst", 1, "v sin i must be at least 0 and below the speed of light"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TempDir dir;
    stage_sun_lines(dir);
    const ProgramResult r = run_program(dir.path(), c.args, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("SYNROT.DAT")));
    EXPECT_FALSE(fs::exists(dir.file("SYNFLX.DAT")));
    if (fs::exists(dir.file("log.txt"))) EXPECT_EQ(read_file(dir.file("log.txt")), "");
  }
  // The library refuses the same settings with InputError.
  TempDir dir;
  stage_sun_lines(dir);
  RunSettings settings;
  settings.broadening = solar();
  settings.broadening->fwhm_kms = 3;  // a second instrumental width
  EXPECT_THROW(run_in_directory(dir.path(), "lines.lst", settings), InputError);
  EXPECT_EQ(read_file(dir.file("log.txt")), "");
}

}  // namespace
}  // namespace lte::testing
