// What a classic run does without an error but not as a user would expect,
// in sentences: line records it leaves out, abundance offsets that change
// nothing, and a Gaussian of the model's velocity narrower than the grid,
// which scales the whole spectrum. The run's own files and log never carry
// them (their bytes are the classic run's); the console program writes them
// on standard error, the Python package gives them as warnings.
#pragma once

#include <string>
#include <vector>

#include "core/text_file.h"
#include "run/run.h"

namespace lte {

// A Gaussian whose weights sum to 1 within this is no warning.
inline constexpr double kKernelSumTolerance = 1e-3;

// The warnings of a run on these three inputs with these settings, each
// starting with the name of the file it is about. Throws InputError where
// the run refuses an input.
std::vector<std::string> classic_run_warnings(const TextFile& elmnt, const TextFile& model,
                                              const TextFile& line_list,
                                              const RunSettings& settings);

// The same for the files of a run directory ("ELMNT.txt", "MODEL.DAT" and
// the line list); none when they cannot be read (the run says why).
std::vector<std::string> classic_run_warnings_in_directory(const std::string& dir,
                                                           const std::string& line_list,
                                                           const RunSettings& settings);

// Offsets of "ELMNT.txt" that change nothing: for elements that no line of
// the run can have and that the equation of state does not take from the
// element table.
std::vector<std::string> unused_offset_warnings(const TextFile& elmnt);

// The Gaussian of the model's velocity vmac (km/s) over a window ending at
// wend (A), when its weights do not sum to 1 within kKernelSumTolerance:
// by how much the spectrum is scaled and which velocities avoid it.
std::vector<std::string> kernel_sum_warnings(const std::string& model_name, double vmac,
                                             double wend);

}  // namespace lte
