/*
 * Turns one input file into the program's own text for a model or for a line list. The format is
 * settled first, from the request or from the file itself, and exactly one of the two kinds is
 * left set; that picks the branch. A model gets its optical depths filled in before it is
 * converted, while a line list needs a window and is read in the settled format. Notes from the
 * steps collect in the result.
 */
#include "run/file_conversion.h"

#include <cstdio>

#include "core/errors.h"
#include "run/deck_optical_depth.h"

namespace lte {

namespace {

std::string note_line(const ClassicLineNote& n) {
  char head[96];
  // snprintf cuts a long species name at the buffer's end instead of overrunning it; reason and
  // detail are joined as strings, whatever their length.
  std::snprintf(head, sizeof head, "line %6d  %-8s %11.4f A  ", n.source_line, n.species.c_str(),
                n.wavelength);
  return head + n.reason + (n.detail.empty() ? "" : ": " + n.detail);
}

}  // namespace

std::vector<std::string> ensure_tau5000(ModelAtmosphere& model) {
  if (!model.log_tau5000.empty()) return {};
  // Computed into a local first, so a throw leaves the model as it was.
  DeckOpticalDepth tau = deck_optical_depth(model);
  model.log_tau5000 = std::move(tau.log_tau5000);
  return tau.notes;
}

ConversionResult convert_file(const ConversionRequest& request) {
  const TextFile file = TextFile::load(request.input, request.input);
  std::optional<ModelFormat> model_format;
  std::optional<LineFormat> line_format;
  if (!request.format.empty()) {
    model_format = model_format_named(request.format);
    line_format = line_format_named(request.format);
    if (!model_format && !line_format) {
      throw InputError("unknown format \"" + request.format +
                       "\": line lists are vald, moog, turbospectrum, kurucz or classic; models "
                       "marcs, krz or classic");
    }
    // "classic" names both: the window decides.
    if (model_format && line_format) {
      // With a window the name means a line list, without one a model, so neither window check
      // below can fail for it.
      if (request.window) {
        model_format.reset();
      } else {
        line_format.reset();
      }
    }
  } else {
    model_format = detect_model_format(file);
    // Models are tried first, so a file that both detectors would accept counts as a model.
    if (!model_format) line_format = detect_line_format(file);
    if (!model_format && !line_format) {
      throw InputError(file.name +
                       ": neither a model atmosphere nor a line list in a format this "
                       "program reads (tried: " +
                       model_formats_tried() + "; " + line_formats_tried() + ")");
    }
  }

  ConversionResult out;
  if (model_format) {
    if (request.window) {
      throw InputError(file.name +
                       ": a model atmosphere has no window; --window is for line lists");
    }
    ModelAtmosphere model = read_model_any(file, model_format);
    out.is_model = true;
    out.format_name = model.format_name;
    out.summary = ensure_tau5000(model);
    ClassicModelConversion c = convert_to_classic_model(model, request.model);
    out.text = std::move(c.text);
    out.summary.insert(out.summary.end(), c.notes.begin(), c.notes.end());
    for (const std::string& w : model.warnings) out.summary.push_back("reader: " + w);
    return out;
  }
  if (!request.window) {
    throw InputError(file.name +
                     ": a line list is converted for one window; give its start and "
                     "end (--window START END)");
  }
  LineReadOptions read;
  // Holds a value here: without a model format, the steps above either found a line format or
  // threw.
  read.format = line_format;
  read.medium = request.medium;
  const LineListData data = read_line_list_any(file, read);
  out.format_name = data.format_name;
  ClassicLineConversion c =
      convert_to_classic_lines(data, request.window->first, request.window->second, request.lines);
  out.text = std::move(c.text);
  out.summary = std::move(c.summary);
  // Both tags are padded to 14 characters so that the notes line up.
  for (const ClassicLineNote& n : c.dropped) out.report.push_back("dropped       " + note_line(n));
  for (const ClassicLineNote& n : c.approximated)
    out.report.push_back("approximated  " + note_line(n));
  return out;
}

}  // namespace lte
