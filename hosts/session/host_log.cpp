#include "hosts/session/host_log.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/log_file.h"
#include "platform/data/app_folders.h"

namespace kalimba::host {

struct HostLog::State {
  std::string program;
  bool echo = false;
  // Resolved with the first line: a run that logs nothing needs no data folder.
  bool resolved = false;
  std::optional<LogFile> file;

  void write(const LogLine& line) {
    if (!resolved) {
      resolved = true;
      try {
        file.emplace(AppFolders::current().data() / "logs" / (program + ".log"));
      } catch (const std::exception&) {
        // No data folder: the lines go where echo and errors send them, and nowhere else.
      }
    }
    if (file)
      file->write(line);
    if (echo || line.level == LogLevel::Error)
      std::fprintf(stderr, "%s%s\n", line.level == LogLevel::Error ? "error: " : "",
                   line.text.c_str());
  }
};

HostLog::HostLog(std::string program, bool echo) : state_(std::make_unique<State>()) {
  state_->program = std::move(program);
  state_->echo = echo;
  previous_ = Log::setSink([s = state_.get()](const LogLine& line) { s->write(line); });
}

HostLog::~HostLog() {
  Log::setSink(std::move(previous_));
}

bool HostLog::takeVerbose(std::vector<std::string>& args) {
  const auto end = std::remove(args.begin(), args.end(), std::string("--verbose"));
  const bool given = end != args.end();
  args.erase(end, args.end());
  return given;
}

} // namespace kalimba::host
