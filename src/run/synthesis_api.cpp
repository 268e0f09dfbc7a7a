/*
 * Runs one synthesis from texts held in memory. The three inputs are wrapped as named text files,
 * the run gets a scratch file in a fresh temporary directory, and after execute the spectrum,
 * continuum flux, log and file texts are copied into the result.
 */
#include "run/synthesis_api.h"

#include <unistd.h>

#include <filesystem>

#include "core/errors.h"
#include "core/text_file.h"
#include "run/run_driver.h"
#include "transfer/synthesis.h"

namespace lte {

namespace {

// A private directory for the scratch file, removed on every path.
class PrivateDir {
 public:
  PrivateDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "ltesynth-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so it needs the writable string, and path_ is taken
    // only afterwards.
    if (mkdtemp(templ.data()) == nullptr) throw RunError("cannot create a temporary directory");
    path_ = templ;
  }
  ~PrivateDir() {
    // With an error code, a failed removal is ignored rather than thrown out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

SynthesisResult synthesize(const SynthesisInputs& in) {
  // Declared first and so destroyed last, also when execute throws.
  PrivateDir dir;
  auto run = make_run();
  run->settings = in.settings;
  run->scratch.create(dir.path() + "/SYNOPA.DAT");
  const RunOutput out = execute(*run, TextFile::from_text("ELMNT.txt", in.abundance_offsets),
                                TextFile::from_text("MODEL.DAT", in.model),
                                TextFile::from_text(in.line_list_name, in.line_list));
  run->scratch.remove();

  SynthesisResult r;
  const ModelState& s = run->s;
  const int n = s.nnn1.nwave;
  r.wavelength.resize(static_cast<std::size_t>(n));
  r.raw_flux.resize(static_cast<std::size_t>(n));
  r.normalised.resize(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    r.wavelength[static_cast<std::size_t>(i - 1)] = grid_wavelength(s.nnn2.wstart, i);
    r.normalised[static_cast<std::size_t>(i - 1)] = s.flxx.fspec(i);
  }
  r.raw_flux = out.raw_flux_values;
  r.continuum_flux = out.fcont;
  r.log = run->log.text();
  r.raw_flux_file = out.raw_flux;
  r.normalised_file = out.normalised;
  return r;
}

}  // namespace lte
