#include "run/run_driver.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "atmosphere/element_data.h"
#include "atmosphere/equation_of_state.h"
#include "core/errors.h"
#include "fixedformat/fixed_format.h"
#include "formats/classic_inputs.h"
#include "lines/opacity_tables.h"
#include "run/replacement_broadening.h"
#include "transfer/broadening.h"
#include "transfer/synthesis.h"

namespace lte {

Run::Run() { fill_element_table(s.elem2); }

std::unique_ptr<Run> make_run() { return std::make_unique<Run>(); }

std::string prompt_text(bool utf8) {
  // "　線データの入っているファイル名を入れてください" (enter the name of the
  // file holding the line data), led by an ideographic space.
  static const char kShiftJis[] =
      "\x81\x40\x90\xfc\x83\x66\x81\x5b\x83\x5e\x82\xcc\x93\xfc\x82\xc1\x82\xc4\x82\xa2\x82\xe9"
      "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xf0\x93\xfc\x82\xea\x82\xc4\x82\xad\x82\xbe"
      "\x82\xb3\x82\xa2";
  static const char kUtf8[] =
      "\xe3\x80\x80\xe7\xb7\x9a\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf\xe3\x81\xae\xe5\x85\xa5\xe3"
      "\x81\xa3\xe3\x81\xa6\xe3\x81\x84\xe3\x82\x8b\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83"
      "\xab\xe5\x90\x8d\xe3\x82\x92\xe5\x85\xa5\xe3\x82\x8c\xe3\x81\xa6\xe3\x81\x8f\xe3\x81\xa0"
      "\xe3\x81\x95\xe3\x81\x84";
  return std::string("\n") + (utf8 ? kUtf8 : kShiftJis) + "\n\n";
}

std::string line_list_name(const std::string& answer) {
  std::string name = answer.substr(0, 20);
  if (!name.empty() && name.back() == '\r') name.pop_back();
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

void echo_input(Run& run) {
  const ModelState& s = run.s;
  // The echo is written to the log at once, in one piece.
  std::string echo = ff::write("(a80/a80)", {run.model_title, run.line_title});
  echo += ff::write(
      "( //5X,'NO. OF DEPTH POINTS =',I5/5X,'NO. OF SPECTRAL LINES  =',I5/5X,'WAVELENGTH ; ',"
      "F10.2,' -',F10.2,' (A)')",
      {s.nnn1.ndepth, s.nnn1.nline, s.nnn2.wstart, s.nnn2.wend});
  echo +=
      ff::write("(//5X,'I',3X,'OP DEP(5000)',8X,'TEMP',8X,4X,'NE',14X,              'VTURB'/)", {});
  const ff::Format row("(2X,I4,3X,1PE12.4,5X,0PF10.2,5X,1PE12.4,5X,0PF8.2)");
  for (int d = 1; d <= s.nnn1.ndepth; ++d) {
    row.write_to(echo, {d, s.opac.tau5(d), s.model.temp(d), s.model.ne(d), s.model.vturb(d)});
  }
  run.log.write(echo);
}

void convert_and_solve(Run& run) {
  ModelState& s = run.s;
  for (int z = 1; z <= kElementTableSize; ++z)
    s.elem2.abund(z) = std::pow(10.0, s.elem2.abund(z) - 12);
  for (int k = 1; k <= s.nnn1.nline; ++k) {
    Lin1& l = s.lin1;
    l.gf(k) = std::pow(10.0, l.gf(k));
    // Damping mode from the values as read: 3 radiative given; 1 nothing
    // given; 2 Stark or van der Waals given without a radiative value.
    int& idamp = s.lin2.idamp(k);
    if (l.grad(k) != 0) {
      idamp = 3;
    } else {
      idamp = (l.gstark(k) == 0 && l.gvdw(k) == 0) ? 1 : 2;
    }
    l.grad(k) = std::pow(10.0, l.grad(k));
    if (idamp == 1 || idamp == 2) l.grad(k) = 2.236e15f / (l.wline(k) * l.wline(k));  // classical
    l.gstark(k) = std::pow(10.0, l.gstark(k));
    l.gvdw(k) = std::pow(10.0, l.gvdw(k));
  }
  for (int d = 1; d <= s.nnn1.ndepth; ++d) {
    s.opac.tau5(d) = std::pow(10.0, s.opac.tau5(d));
    s.model.ne(d) = std::pow(10.0, s.model.ne(d));
    s.model.pe(d) = electron_pressure(s.model.ne(d), s.model.temp(d));
    state(s, run.eos, d, s.popul.hnuc(d));
  }
}

void start_workers(Run& run) {
  // The stages share out depths (at most 41 in a classic model) and blocks
  // of points.
  run.pool.start(thread_count(run.settings.threads, kClassicMaxDepths) - 1);
}

RunOutput execute(Run& run, const TextFile& elmnt, const TextFile& model, const TextFile& lines) {
  start_workers(run);
  // A bad broadening value stops the run before anything is logged.
  if (run.settings.broadening) validate(*run.settings.broadening);
  read_abundance_offsets(elmnt, run.s);
  read_model_atmosphere(model, run.s, run.model_title);
  read_line_list(lines, run.s, run.line_title);
  echo_input(run);
  if (run.settings.broadening) {
    run.log.write(broadening_log_record(*run.settings.broadening, run.s.macvel.vmac) + "\n");
  }
  convert_and_solve(run);

  // The one choice of evaluation order: the literal order builds the tables
  // point by point and carries them through the scratch file; the fast order
  // keeps them in memory. The synthesis loop reads either alike.
  std::unique_ptr<OpacityTables> tables;
  if (fix_grid(run.s, run.log)) {
    tables = run.settings.mode == EvalMode::kLiteral
                 ? kappa_literal(run.s, run.literal, run.scratch)
                 : kappa_fast(run.s, run.pool, run.settings.threads);
  } else {
    // The synthesis loop announces its first block before it finds that no
    // table was written.
    run.log.write(block_start_record(1));
    char window[96];
    std::snprintf(window, sizeof window, "%.2f - %.2f", run.s.nnn2.wstart, run.s.nnn2.wend);
    throw RunError(lines.name + ": the window " + window + " A gives " +
                   std::to_string(run.s.nnn1.nwave) + " wavelength points, more than the " +
                   std::to_string(kClassicMaxPoints) +
                   " allowed (0.01 A apart); no spectrum was computed");
  }
  const bool complete = synth2(run.s, *tables, run.flux2, run.log, run.pool, run.settings.threads);
  // A scratch table out of depth order has been logged by the synthesis loop,
  // which then returned early. The flux spectrum is only partly filled: no
  // spectrum file is written and the run fails, rather than passing off a
  // broadened partial spectrum as a result.
  if (!complete) {
    throw RunError(
        "the opacity tables in the scratch file are out of depth order (see log.txt); the "
        "spectrum is incomplete and no spectrum file was written");
  }
  RunOutput out;
  out.raw_flux_values.assign(run.s.flxx.fspec.data(), run.s.flxx.fspec.data() + run.s.nnn1.nwave);
  // The raw flux file is written out from a copy of the fluxes while the
  // broadening, which replaces them, runs.
  run.pool.run(2, [&](int id) {
    if (id == 0) {
      const Normalised n =
          run.settings.broadening
              ? broaden_and_normalise(run.s, run.cont, run.flux2, run.log, *run.settings.broadening)
              : macro(run.s, run.cont, run.flux2, run.log);
      out.normalised = n.text;
      out.fcont = n.fcont;
    } else {
      out.raw_flux = raw_flux_text(run.s, out.raw_flux_values.data());
    }
  });
  return out;
}

namespace {

// A name in dir; an absolute name stands for itself.
std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == "." || (!name.empty() && name.front() == '/')) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

void write_file_atomically(const std::string& path, const std::string& text) {
  const std::string tmp = path + kPartialSuffix;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      throw RunError("cannot write \"" + path + "\": " + std::strerror(errno));
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw RunError("cannot write \"" + path + "\": " + std::strerror(errno));
  }
}

RunOutput run_in_directory(const std::string& dir, const std::string& line_list,
                           const RunSettings& settings) {
  if (line_list.empty()) throw InputError("no line-list file name was given");
  auto run = make_run();
  run->settings = settings;
  start_workers(*run);  // while the input is read
  // The input files are opened first; a missing one ends the run before
  // anything is written.
  const TextFile elmnt = TextFile::load(join(dir, "ELMNT.txt"), "ELMNT.txt");
  const TextFile model = TextFile::load(join(dir, "MODEL.DAT"), "MODEL.DAT");
  const TextFile lines = TextFile::load(join(dir, line_list), line_list);
  run->log.open(join(dir, "log.txt"));
  run->scratch.create(join(dir, "SYNOPA.DAT"));  // removed by the run's destructor on every path

  RunOutput out = execute(*run, elmnt, model, lines);
  write_file_atomically(join(dir, "SYNFLX.DAT"), out.raw_flux);
  write_file_atomically(join(dir, "SYNROT.DAT"), out.normalised);
  run->scratch.remove();
  return out;
}

}  // namespace lte
