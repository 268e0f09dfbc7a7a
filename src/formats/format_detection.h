// Reading a line list or a model atmosphere whatever its format: the format
// is recognised from the file's content (and says which it chose), or named
// by the caller. A file no reader recognises is refused with the list of
// formats tried.
#pragma once

#include <optional>
#include <string>

#include "core/text_file.h"
#include "formats/line_record.h"
#include "formats/model_record.h"

namespace lte {

struct LineReadOptions {
  std::optional<LineFormat> format;  // unset: recognise it
  // The medium of formats that do not state it (MOOG, Turbospectrum: air by
  // default; Kurucz gfall: from the file name). VALD extracts and the
  // program's own lists ignore it.
  std::optional<Medium> medium;
};

// The format of a line list, tried in the order VALD, Turbospectrum, Kurucz
// gfall, the program's own, MOOG; nothing when none matches.
std::optional<LineFormat> detect_line_format(const TextFile& file);
std::optional<ModelFormat> detect_model_format(const TextFile& file);

// The names of the formats tried, for messages: "VALD3 extract, ...".
std::string line_formats_tried();
std::string model_formats_tried();

// A format by its short name ("vald", "moog", "turbospectrum", "kurucz",
// "classic"; "marcs", "krz", "classic"); nothing for another name.
std::optional<LineFormat> line_format_named(const std::string& name);
std::optional<ModelFormat> model_format_named(const std::string& name);

// Throws InputError for a file in no known format (naming the formats
// tried) or a malformed record.
LineListData read_line_list_any(const TextFile& file, const LineReadOptions& options = {});
LineListData read_line_list_any(const std::string& path, const LineReadOptions& options = {});
ModelAtmosphere read_model_any(const TextFile& file, std::optional<ModelFormat> format = {});
ModelAtmosphere read_model_any(const std::string& path, std::optional<ModelFormat> format = {});

// The program's own files as records of the common kind: line-list records
// with the C6 field turned back into log10 Gamma_6/N_H (+ log10 2), and a
// "MODEL.DAT" (its microturbulence only if the same at every depth).
LineListData read_classic_lines_as_records(const TextFile& file);
ModelAtmosphere read_classic_model_as_record(const TextFile& file);

}  // namespace lte
