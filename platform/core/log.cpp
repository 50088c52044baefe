/*
 * Sends log lines to one process-wide sink, or to stderr when that sink is empty. A single mutex
 * covers both writing and swapping the sink, so lines from different threads do not interleave. A
 * capture is a sink that stores lines under its own second mutex, and its queries work on a copy
 * taken under that mutex.
 */
#include "platform/core/log.h"

#include <cstdio>
#include <mutex>

namespace kalimba {

namespace {

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

// Built on first use, so logging works even from another file's static initialiser. Touch it only
// with the sink mutex held.
Log::Sink& currentSink() {
  static Log::Sink sink;
  return sink;
}

} // namespace

void Log::info(std::string_view text) {
  write(LogLevel::Info, text);
}
void Log::error(std::string_view text) {
  write(LogLevel::Error, text);
}

void Log::write(LogLevel level, std::string_view text) {
  std::lock_guard lock(sinkMutex());
  auto& sink = currentSink();
  if (sink) {
    sink(LogLine{level, std::string(text)});
    return;
  }
  // The length is passed explicitly because a string_view need not end in a null character.
  std::fprintf(stderr, "%s%.*s\n", level == LogLevel::Error ? "error: " : "",
               static_cast<int>(text.size()), text.data());
}

Log::Sink Log::setSink(Sink sink) {
  std::lock_guard lock(sinkMutex());
  auto previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

struct LogCapture::State {
  mutable std::mutex mutex;
  std::vector<LogLine> lines;
};

LogCapture::LogCapture() : state_(std::make_unique<State>()) {
  // The lambda holds a bare pointer to the state, which stays valid because the destructor takes
  // this sink out before the state is freed.
  previous_ = Log::setSink([s = state_.get()](const LogLine& line) {
    std::lock_guard lock(s->mutex);
    s->lines.push_back(line);
  });
}

LogCapture::~LogCapture() {
  // Waits for the log's lock, so no write is still inside this capture's sink when the members are
  // destroyed.
  Log::setSink(std::move(previous_));
}

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

std::vector<std::string> LogCapture::errors() const {
  std::vector<std::string> out;
  for (const auto& l : lines())
    if (l.level == LogLevel::Error)
      out.push_back(l.text);
  return out;
}

std::vector<std::string> LogCapture::infos() const {
  std::vector<std::string> out;
  for (const auto& l : lines())
    if (l.level == LogLevel::Info)
      out.push_back(l.text);
  return out;
}

bool LogCapture::contains(std::string_view text) const {
  for (const auto& l : lines())
    if (l.text.find(text) != std::string::npos)
      return true;
  return false;
}

void LogCapture::clear() {
  std::lock_guard lock(state_->mutex);
  state_->lines.clear();
}

std::string escapeForLog(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A line feed becomes \x0a and a backslash \x5c. Bytes from 0x80 up pass unchanged, which
    // keeps UTF-8 text readable.
    if (byte < 0x20 || byte == 0x7f || c == '\\') {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

} // namespace kalimba
