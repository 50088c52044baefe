#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/core/log.h"

namespace kalimba {

// A log kept in a file of bounded size: once the file would pass `maxBytes`, it becomes
// `NAME.1` (the older ones `NAME.2` ... up to `keep`, the oldest dropped) and a new file starts,
// so the lines of a long run never take more than (keep + 1) * maxBytes. The file and its folder
// are made with the first line, so a run that logs nothing leaves nothing behind.
// Not thread-safe: meant to be written from a log sink, which the log's lock serialises.
class LogFile {
public:
  static constexpr std::uintmax_t kDefaultMaxBytes = 1 << 20;
  static constexpr int kDefaultKeep = 2;

  explicit LogFile(std::filesystem::path file, std::uintmax_t maxBytes = kDefaultMaxBytes,
                   int keep = kDefaultKeep);

  // Appends the line ("error: " before an error's text); false when the file cannot be written,
  // in which case the line is lost and later lines try again.
  bool write(const LogLine& line);

  const std::filesystem::path& path() const { return file_; }

private:
  bool open();
  void rotate();

  std::filesystem::path file_;
  std::uintmax_t maxBytes_;
  int keep_;
  std::ofstream out_;
  std::uintmax_t size_ = 0;
};

} // namespace kalimba
