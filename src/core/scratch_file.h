// The scratch file that carries the opacity tables from the opacity stage to
// the transfer stage: per depth d, a header record (d, nwave) as two 32-bit
// integers and a table record of nwave doubles, in depth order, the file
// ending after the last table.
//
// Framing: every record is written as a 32-bit byte count, the payload, and
// the byte count again, all in the machine's byte order (the file never
// leaves the run that wrote it). The counts let a reader check each record
// and skip straight to the part of a table it needs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace lte {

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Creates the file empty (a table of an earlier run can never be read).
  void create(const std::string& path);
  // Closes and deletes the file; safe to call when nothing is open.
  void remove();
  bool is_open() const { return file_ != nullptr; }

  void rewind();
  void write_header(int d, int nwave);
  void write_table(const double* values, int n);
  // Ends the file at the current position.
  void mark_end();

  // Reads the next header; throws RunError when the file ends or a record is
  // damaged.
  void read_header(int& d, int& nwave);
  // Reads values [first, first + count) (0-based) of the next table record of
  // n values and positions the file after the record.
  void read_table(double* dst, int n, int first, int count);

 private:
  void write_record(const void* data, std::uint32_t bytes);
  std::uint32_t read_marker();
  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace lte
