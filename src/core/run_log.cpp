#include "core/run_log.h"

#include <cerrno>
#include <cstring>

#include "core/errors.h"

namespace lte {

RunLog::~RunLog() { close(); }

void RunLog::open(const std::string& path) {
  close();
  file_ = std::fopen(path.c_str(), "wb");
  path_ = path;
  if (file_ == nullptr) {
    throw RunError("cannot write the run log \"" + path + "\": " + std::strerror(errno));
  }
}

void RunLog::close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

void RunLog::write(std::string_view records) {
  text_.append(records);
  if (file_ != nullptr) {
    // A log that cannot be written (a full disk, say) ends the run: its
    // messages are part of the result.
    if (std::fwrite(records.data(), 1, records.size(), file_) != records.size() ||
        std::fflush(file_) != 0) {
      const int err = errno;
      close();
      throw RunError("cannot write the run log \"" + path_ + "\": " + std::strerror(err));
    }
  }
}

}  // namespace lte
