// The run log "log.txt": the echo of the input, the progress of the synthesis
// and the few error messages of the stages, in fixed-format records.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace lte {

class RunLog {
 public:
  RunLog() = default;
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Starts a new log file at path (replacing an earlier one). Without a file
  // the log is kept in memory only.
  void open(const std::string& path);
  void close();

  // Appends whole records (text ending in '\n'). Throws RunError, naming the
  // file, when the log file cannot take them.
  void write(std::string_view records);

  // Everything written during this run.
  const std::string& text() const { return text_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string text_;
};

}  // namespace lte
