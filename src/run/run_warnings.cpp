/*
 * Looks through a run's inputs for settings that would have no effect or would distort the result,
 * and returns sentences for the user instead of logging them. The directory entry point loads the
 * three files and hands them to classic_run_warnings, which gathers the dropped lines, the
 * abundance offsets without effect and, when the classic Gaussian applies, a kernel too narrow for
 * the grid. The inputs are parsed here separately, so no Run is needed or changed.
 */
#include "run/run_warnings.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "atmosphere/equation_of_state.h"
#include "core/errors.h"
#include "core/model_state.h"
#include "formats/classic_inputs.h"
#include "formats/classic_layouts.h"
#include "formats/classic_line_filter.h"
#include "formats/dropped_lines.h"
#include "formats/element_symbols.h"
#include "transfer/broadening.h"

namespace lte {

namespace {

// Offsets named in one sentence; the rest are counted.
constexpr std::size_t kNamedOffsets = 8;

// The format must take exactly one double; text beyond 63 characters is cut off.
std::string printed(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

bool eos_table_element(int z) {
  for (int e : eos_table_elements()) {
    if (e == z) return true;
  }
  return false;
}

// A name in dir, as the run joins them; an absolute name stands for itself.
std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == "." || (!name.empty() && name.front() == '/')) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

// Gives at most one sentence, however many offsets are without effect.
std::vector<std::string> unused_offset_warnings(const TextFile& elmnt) {
  RecordReader r(elmnt);
  std::vector<std::string> unused;
  for (int z = 1; z <= kElementTableSize; ++z) {
    // The record is read before the element can be skipped, so that z stays in step with the
    // records of the file.
    const double offset = r.reals(kAbundanceRecord.layout, "an abundance offset")[1];
    // An offset counts as used if the element has lines in the synthesis or a place in the
    // equation of state's table; either is enough.
    if (offset == 0 || classic_element(z) || eos_table_element(z)) continue;
    unused.push_back(std::string(element_symbol(z)) + " (Z = " + std::to_string(z) + ", " +
                     printed("%+g", offset) + " dex)");
  }
  if (unused.empty()) return {};
  std::string s = elmnt.name + ": ";
  s += unused.size() == 1 ? "the offset of "
                          : "the offsets of " + std::to_string(unused.size()) + " elements, ";
  for (std::size_t k = 0; k < unused.size() && k < kNamedOffsets; ++k) {
    // The last name gets "and" only when the whole list is shown. Three offsets read "A, B and C";
    // ten give eight names joined by commas, and the next step closes the list with "and 2 more,".
    s += (k == 0 ? "" : k + 1 == unused.size() ? " and " : ", ") + unused[k];
  }
  if (unused.size() > kNamedOffsets) {
    s += " and " + std::to_string(unused.size() - kNamedOffsets) + " more,";
  }
  s += unused.size() == 1 ? " changes" : " change";
  s += " nothing: the run synthesises lines of " + std::to_string(classic_elements().size()) +
       " elements only (not these), and its equation of state takes no abundance of them from the "
       "offsets";
  return {s};
}

// The sum depends on the window's end as well as on the velocity, so the same model can pass with
// one line list and be warned about with another.
std::vector<std::string> kernel_sum_warnings(const std::string& model_name, double vmac,
                                             double wend) {
  const double sum = gaussian_weight_sum(vmac, wend);
  if (std::abs(sum - 1) <= kKernelSumTolerance) return {};
  // The velocities the file can hold (one decimal) from which on the
  // weights sum to 1 within the tolerance, for this window.
  double from = 0;
  // The scan covers 0.1 to 10.0 km/s and does not stop at the first velocity that passes, as a
  // higher one may fail again. The last failure counts: if that is 1.2, the advice is 1.3 km/s and
  // more.
  for (int tenth = 1; tenth <= 100; ++tenth) {
    if (std::abs(gaussian_weight_sum(tenth / 10.0, wend) - 1) > kKernelSumTolerance) {
      from = (tenth + 1) / 10.0;
    }
  }
  // The velocity becomes a shift at the window's end, then a width: 2 km/s at 6000 A gives 0.0400
  // A and a sigma of 0.0236 A.
  const double sigma = vmac * wend / 299793 * 0.588705;  // Angstrom
  return {model_name + ": the broadening velocity " + printed("%g", vmac) +
          " km/s makes a Gaussian (sigma " + printed("%.4f", sigma) +
          " A) too narrow for the 0.01 A grid: its weights sum to " + printed("%.4f", sum) +
          ", which scales the broadened spectrum by that factor (its continuum at " +
          printed("%.1f", 100 * sum) + " % instead of 100 %); a velocity of 0 (no broadening) or " +
          printed("%.1f", from) +
          " km/s and more avoids it, as does a broadening that replaces this Gaussian "
          "(macroturbulence, rotation, resolving power)"};
}

// A RunError from reading an input passes through to the caller, along with the loss of the
// warnings gathered so far.
std::vector<std::string> classic_run_warnings(const TextFile& elmnt, const TextFile& model,
                                              const TextFile& line_list,
                                              const RunSettings& settings) {
  std::vector<std::string> out = dropped_line_warnings(line_list);
  for (std::string& s : unused_offset_warnings(elmnt)) out.push_back(std::move(s));
  if (!settings.broadening) {
    // The classic Gaussian: its width comes from the model's velocity and
    // the window's end.
    auto s = std::make_unique<ModelState>();
    // The model is read into a temporary state just for its velocity; the title is required by the
    // reader and not used.
    std::string title;
    read_model_atmosphere(model, *s, title);
    // The kernel check needs the window's end, which comes from the line list and not from the
    // model.
    const ClassicLineList lines =
        read_classic_line_records(line_list, ClassicReadScope::kAsTheRunReads);
    for (std::string& w : kernel_sum_warnings(model.name, s->macvel.vmac, lines.wend)) {
      out.push_back(std::move(w));
    }
  }
  return out;
}

std::vector<std::string> classic_run_warnings_in_directory(const std::string& dir,
                                                           const std::string& line_list,
                                                           const RunSettings& settings) {
  try {
    return classic_run_warnings(TextFile::load(join_path(dir, "ELMNT.txt"), "ELMNT.txt"),
                                TextFile::load(join_path(dir, "MODEL.DAT"), "MODEL.DAT"),
                                TextFile::load(join_path(dir, line_list), line_list), settings);
  } catch (const RunError&) {
    // An empty list therefore means either nothing to warn about or inputs that failed to load or
    // parse. The run loads the same three files itself, and such a failure is left for it to
    // report.
    return {};
  }
}

}  // namespace lte
