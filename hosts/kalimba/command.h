#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kalimba::host {

// Exit codes of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A subcommand of `kalimba`. Each lives in its own <name>_command.cpp and registers itself with a
// static CommandRegistration. An empty name is the main job, run by `kalimba` alone. `run` reads
// its arguments with an OptionParser; a UsageError it throws exits with kExitUsage, any other
// exception with kExitFailed, each as one line "kalimba NAME: what". The program's sources are
// compiled together in batches, so each file keeps its helpers in a namespace of its own,
// kalimba::host::<name>_command, where its Options or kUsage meet no other file's.
struct Command {
  std::string_view name;
  std::string_view summary;
  int (*run)(std::span<const std::string> args);
};

struct CommandRegistration {
  explicit CommandRegistration(Command command);
};

std::span<const Command> registeredCommands();

} // namespace kalimba::host
