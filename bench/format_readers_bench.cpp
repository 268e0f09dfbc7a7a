// Reading other programs' files: a 100,000-line VALD extract (long and short
// format, made by repeating the records of the real extract in
// tests/data/formats), its conversion for a 10 A window, and the real files of
// each other format, each from the text in memory (splitting into records
// included). Goal: the 100,000-line extract well under a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "core/text_file.h"
#include "formats/classic_line_writer.h"
#include "formats/format_detection.h"
#include "formats/krz_model_reader.h"
#include "formats/kurucz_gfall_reader.h"
#include "formats/marcs_model_reader.h"
#include "formats/moog_reader.h"
#include "formats/turbospectrum_reader.h"
#include "formats/vald_reader.h"
#include "run/deck_optical_depth.h"

namespace {

constexpr int kValdLines = 100000;

std::string read_file(const std::string& rel) {
  std::ifstream in(std::string(LTESYNTH_SOURCE_DIR) + "/" + rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The real long extract with its line records repeated (molecules included)
// up to kValdLines records, header and footer kept.
const std::string& long_extract() {
  static const std::string text = [] {
    const std::string src =
        read_file("tests/data/formats/linelists/vald3_extract_all_6700-6720.txt");
    std::istringstream in(src);
    std::string header, body, footer, line;
    int n = 0;
    while (std::getline(in, line)) {
      ++n;
      if (n <= 2) {
        header += line + "\n";
      } else if (line.rfind("* oscillator", 0) == 0 || !footer.empty()) {
        footer += line + "\n";
      } else {
        body += line + "\n";
      }
    }
    const int records =
        (n - 2 - static_cast<int>(std::count(footer.begin(), footer.end(), '\n'))) / 4;
    std::string out = header;
    for (int k = 0; k < kValdLines / records; ++k) out += body;
    // The rest: the first records of the body again.
    std::size_t at = 0;
    for (int k = 0; k < kValdLines % records * 4; ++k) at = body.find('\n', at) + 1;
    out += body.substr(0, at);
    return out + footer;
  }();
  return text;
}

// A short "extract all" of kValdLines records of one real line.
const std::string& short_extract() {
  static const std::string text = [] {
    std::string out =
        "                                             Damping parameters  Lande\n"
        "Elm Ion       WL_air(A) Excit(eV) log gf*   Rad.  Stark    Waals factor   References\n";
    const std::string rec =
        "'Fe 1',      6705.10100,   4.6070, -1.392,  8.400,-4.470,  -7.780,  1.500,'   1 wl:K14"
        "   1 K14   1 gf:K14   1 K14   1 K14   1 K14   1 K14 Fe'\n";
    for (int k = 0; k < kValdLines; ++k) out += rec;
    return out + "* oscillator strengths were NOT scaled by the solar isotopic ratios.\n";
  }();
  return text;
}

void BM_ValdLong100k(benchmark::State& state) {
  const std::string& text = long_extract();
  for (auto _ : state) {
    const lte::LineListData d = lte::read_vald(lte::TextFile::from_text("vald.txt", text));
    benchmark::DoNotOptimize(d.lines.data());
  }
  state.counters["records"] = kValdLines;
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ValdLong100k)->Unit(benchmark::kMillisecond);

void BM_ValdShort100k(benchmark::State& state) {
  const std::string& text = short_extract();
  for (auto _ : state) {
    const lte::LineListData d = lte::read_vald(lte::TextFile::from_text("vald.txt", text));
    benchmark::DoNotOptimize(d.lines.data());
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ValdShort100k)->Unit(benchmark::kMillisecond);

// Conversion of the 100,000-record list for 6705-6715 A: every repeated line
// falls in the window, so the 999 strongest are chosen among some 50,000.
void BM_ValdLong100kToClassic(benchmark::State& state) {
  const lte::LineListData d = lte::read_vald(lte::TextFile::from_text("vald.txt", long_extract()));
  for (auto _ : state) {
    const lte::ClassicLineConversion c = lte::convert_to_classic_lines(d, 6705, 6715);
    benchmark::DoNotOptimize(c.text.data());
  }
}
BENCHMARK(BM_ValdLong100kToClassic)->Unit(benchmark::kMillisecond);

template <class Read>
void read_each(benchmark::State& state, const char* rel, Read read) {
  const std::string text = read_file(rel);
  for (auto _ : state) benchmark::DoNotOptimize(read(lte::TextFile::from_text(rel, text)));
}

void BM_ValdRealExtract(benchmark::State& s) {
  read_each(s, "tests/data/formats/linelists/vald3_extract_all_6700-6720.txt",
            [](const lte::TextFile& f) { return lte::read_vald(f).lines.size(); });
}
BENCHMARK(BM_ValdRealExtract)->Unit(benchmark::kMillisecond);

void BM_Gfall(benchmark::State& s) {
  read_each(s, "tests/data/formats/linelists/gfallvac08oct17_ba",
            [](const lte::TextFile& f) { return lte::read_kurucz_gfall(f).lines.size(); });
}
BENCHMARK(BM_Gfall)->Unit(benchmark::kMicrosecond);

void BM_Moog(benchmark::State& s) {
  read_each(s, "tests/data/formats/linelists/s5eqw_short.moog",
            [](const lte::TextFile& f) { return lte::read_moog(f).lines.size(); });
}
BENCHMARK(BM_Moog)->Unit(benchmark::kMicrosecond);

void BM_Turbospectrum(benchmark::State& s) {
  read_each(s, "tests/data/formats/linelists/Turbospectrum_goodlist",
            [](const lte::TextFile& f) { return lte::read_turbospectrum(f).lines.size(); });
}
BENCHMARK(BM_Turbospectrum)->Unit(benchmark::kMicrosecond);

void BM_Marcs(benchmark::State& s) {
  read_each(s, "tests/data/formats/models/sun.mod",
            [](const lte::TextFile& f) { return lte::read_marcs(f).depths(); });
}
BENCHMARK(BM_Marcs)->Unit(benchmark::kMicrosecond);

// The deck read and its optical depths computed (equation of state and
// continuous opacity at 56 depths).
void BM_KrzWithOpticalDepths(benchmark::State& s) {
  read_each(s, "tests/data/formats/models/sun.krz", [](const lte::TextFile& f) {
    return lte::deck_optical_depth(lte::read_krz(f)).log_tau5000.size();
  });
}
BENCHMARK(BM_KrzWithOpticalDepths)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
