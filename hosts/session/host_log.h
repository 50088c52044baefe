#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/log.h"

namespace kalimba::host {

// Where a program's log lines go while it lives: into `logs/PROGRAM.log` of the data folder
// (rotated, bounded; made with the first line), and onto standard error as well when `echo` is on
// (--verbose). Error lines always reach standard error too: a failure is never silent. Standard
// output stays the program's own.
class HostLog {
public:
  HostLog(std::string program, bool echo);
  ~HostLog();
  HostLog(const HostLog&) = delete;
  HostLog& operator=(const HostLog&) = delete;

  // Takes `--verbose` out of `args`, wherever it stands; true when it was there.
  static bool takeVerbose(std::vector<std::string>& args);

private:
  struct State;
  std::unique_ptr<State> state_;
  Log::Sink previous_;
};

} // namespace kalimba::host
