#include <cstdio>

#include "hosts/kalimba/command.h"

namespace kalimba::host {

namespace {

int runMainJob(std::span<const std::string> args) {
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::printf("usage: kalimba\n\nRuns the main job.\n");
      return kExitOk;
    }
    std::fprintf(stderr, "kalimba: unknown option '%s'\n", a.c_str());
    return kExitUsage;
  }
  std::printf("kalimba\n");
  return kExitOk;
}

const CommandRegistration registration{{"", "the main job", &runMainJob}};

} // namespace

} // namespace kalimba::host
