/*
 * Passes binary records through a temporary file on a single stdio stream, so writing and reading
 * share one file position. The code expects create first, then a header and a table per depth,
 * mark_end, and rewind before the same sequence is read back. Both writers go through
 * write_record, and both readers check its framing with read_marker. Failures detected here leave
 * as RunError carrying the path.
 */
#include "core/scratch_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/errors.h"

namespace lte {

namespace {
[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw RunError("scratch file \"" + path + "\": " + what);
}
}  // namespace

ScratchFile::~ScratchFile() { remove(); }

void ScratchFile::create(const std::string& path) {
  remove();
  path_ = path;
  file_ = std::fopen(path.c_str(), "w+b");
  if (file_ == nullptr) fail(path, std::string("cannot be created: ") + std::strerror(errno));
}

// Deletes only while a stream is open, so a second call, or one after a failed create, leaves the
// disk alone. create and the destructor both rely on this.
void ScratchFile::remove() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
    std::remove(path_.c_str());
  }
}

void ScratchFile::rewind() {
  if (file_ == nullptr) fail(path_, "is not open");
  if (std::fseek(file_, 0, SEEK_SET) != 0) fail(path_, "cannot be rewound");
}

// With bytes == 0 the payload write is skipped and data is not touched; the two counts are still
// written.
void ScratchFile::write_record(const void* data, std::uint32_t bytes) {
  if (std::fwrite(&bytes, sizeof bytes, 1, file_) != 1 ||
      (bytes > 0 && std::fwrite(data, 1, bytes, file_) != bytes) ||
      std::fwrite(&bytes, sizeof bytes, 1, file_) != 1) {
    fail(path_, std::string("write failed: ") + std::strerror(errno));
  }
}

void ScratchFile::write_header(int d, int nwave) {
  const std::int32_t rec[2] = {d, nwave};
  write_record(rec, sizeof rec);
}

void ScratchFile::write_table(const double* values, int n) {
  write_record(values, static_cast<std::uint32_t>(n) * sizeof(double));
}

// The flush must come first: ftruncate works on the descriptor and knows nothing of bytes still in
// the stdio buffer. Cutting at the current position drops whatever an earlier, longer pass left
// behind it.
void ScratchFile::mark_end() {
  if (std::fflush(file_) != 0) fail(path_, "write failed");
  const long end = std::ftell(file_);
  if (end < 0 || ftruncate(fileno(file_), end) != 0) fail(path_, "cannot mark its end");
}

std::uint32_t ScratchFile::read_marker() {
  std::uint32_t m = 0;
  if (std::fread(&m, sizeof m, 1, file_) != 1) {
    fail(path_,
         "ends before the opacity table of every depth was read (no table or an "
         "incomplete one was written)");
  }
  return m;
}

void ScratchFile::read_header(int& d, int& nwave) {
  // A stream opened for update needs a flush or a seek between writing and reading.
  if (std::fflush(file_) != 0) fail(path_, "cannot be read");
  const std::uint32_t bytes = read_marker();
  std::int32_t rec[2];
  if (bytes != sizeof rec || std::fread(rec, sizeof rec, 1, file_) != 1 || read_marker() != bytes) {
    fail(path_, "damaged depth header record");
  }
  d = rec[0];
  nwave = rec[1];
}

// With n = 5, first = 1 and count = 2, both counts must be 40: 8 bytes are skipped, 16 read into
// dst, and the remaining 16 skipped before the closing count.
void ScratchFile::read_table(double* dst, int n, int first, int count) {
  const std::uint32_t bytes = read_marker();
  if (n < 0 || bytes != static_cast<std::uint32_t>(n) * sizeof(double) || first < 0 || count < 0 ||
      first + count > n) {
    fail(path_, "damaged opacity table record");
  }
  if (first > 0 && std::fseek(file_, static_cast<long>(first) * 8, SEEK_CUR) != 0) {
    fail(path_, "damaged opacity table record");
  }
  if (count > 0 && std::fread(dst, sizeof(double), static_cast<std::size_t>(count), file_) !=
                       static_cast<std::size_t>(count)) {
    fail(path_, "ends inside an opacity table record");
  }
  const long rest = static_cast<long>(n - first - count) * 8;
  if (rest > 0 && std::fseek(file_, rest, SEEK_CUR) != 0) fail(path_, "damaged record");
  // fseek can move past the end of the file without an error, so a record cut short in a skipped
  // part shows only here, when the closing count cannot be read.
  if (read_marker() != bytes) fail(path_, "damaged opacity table record");
}

}  // namespace lte
