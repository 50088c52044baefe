/*
 * Appends log lines to one file and shifts it through numbered copies when the next line would
 * overfill it. write() drives the rest: it opens the stream on demand, rotates before writing when
 * needed, and adds to size_ only after a successful flush.
 */
#include "platform/core/log_file.h"

#include <string>
#include <system_error>
#include <utility>

namespace kalimba {

namespace fs = std::filesystem;

LogFile::LogFile(fs::path file, std::uintmax_t maxBytes, int keep)
    : file_(std::move(file)), maxBytes_(maxBytes), keep_(keep < 0 ? 0 : keep) {}

bool LogFile::open() {
  if (out_.is_open())
    return true;
  std::error_code ec;
  if (file_.has_parent_path())
    fs::create_directories(file_.parent_path(), ec);
  // A file left by an earlier run counts towards the bound; a missing one gives an error here and
  // counts as 0.
  const auto existing = fs::file_size(file_, ec);
  size_ = ec ? 0 : existing;
  out_.clear();
  out_.open(file_, std::ios::app | std::ios::binary);
  return out_.is_open();
}

void LogFile::rotate() {
  out_.close();
  std::error_code ec;
  auto numbered = [this](int n) { return fs::path(file_.string() + "." + std::to_string(n)); };
  if (keep_ == 0) {
    fs::remove(file_, ec);
  } else {
    fs::remove(numbered(keep_), ec);
    // Goes from the highest number down so no copy overwrites a newer one: with keep_ 3, .3 is
    // removed, .2 becomes .3, .1 becomes .2, then the live file becomes .1.
    for (int n = keep_ - 1; n >= 1; --n)
      fs::rename(numbered(n), numbered(n + 1), ec);
    fs::rename(file_, numbered(1), ec);
  }
  size_ = 0;
}

bool LogFile::write(const LogLine& line) {
  const std::string text = (line.level == LogLevel::Error ? "error: " : "") + line.text + "\n";
  if (!open())
    return false;
  // A line longer than the whole bound still goes in, alone in its file.
  if (size_ > 0 && size_ + text.size() > maxBytes_) {
    rotate();
    if (!open())
      return false;
  }
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  out_.flush();
  if (!out_) {
    // Closing makes the next call go through open() again, which clears the stream's error state
    // and measures the file afresh.
    out_.close();
    return false;
  }
  size_ += text.size();
  return true;
}

} // namespace kalimba
