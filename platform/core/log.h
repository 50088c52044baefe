#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalimba {

enum class LogLevel { Info, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

// The app's log of information and error lines. Safe to write from any thread except the audio
// thread (writing takes a lock). Lines go to stderr unless a capture is installed.
class Log {
public:
  static void info(std::string_view text);
  static void error(std::string_view text);
  static void write(LogLevel level, std::string_view text);

  // Replaces where lines go; returns the previous sink. An empty sink restores stderr.
  // A sink is called on the writing thread while the log's lock is held: it must not write to
  // the log itself (that deadlocks) nor wait for another thread that may be logging.
  using Sink = std::function<void(const LogLine&)>;
  static Sink setSink(Sink sink);
};

// `text` with control characters and backslashes written as \xNN, for a log line that shows
// what came from outside: it can neither break the line nor pass for an escape.
std::string escapeForLog(std::string_view text);

// Collects every line written while it lives, for tests. Captures nest: the innermost one
// receives the lines and the outer one is restored when it ends.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  std::vector<std::string> errors() const;
  std::vector<std::string> infos() const;
  bool contains(std::string_view text) const;
  void clear();

private:
  struct State;
  std::unique_ptr<State> state_;
  Log::Sink previous_;
};

} // namespace kalimba
