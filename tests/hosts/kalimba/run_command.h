#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace kalimba::testing {

// The program under test, as the test binary's build gives it.
inline const std::string kExe = KALIMBA_EXE;

struct CommandResult {
  int exitCode = -1;
  std::string output; // stdout and stderr together
};

// Runs a shell command line and collects what it printed.
inline CommandResult runCommand(const std::string& commandLine) {
  CommandResult result;
  FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
  if (!pipe)
    return result;
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.output.append(buffer.data(), n);
  int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

} // namespace kalimba::testing
