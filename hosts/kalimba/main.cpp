/*
 * Collects commands that register themselves while static objects are constructed, then runs the
 * one named on the command line. Shared flags are handled first, so folders and the log are set up
 * before a command starts. The command's return value becomes the exit code, and exceptions
 * derived from std::exception become a message on standard error with a usage or failure code.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "hosts/kalimba/command.h"
#include "hosts/session/host_log.h"
#include "hosts/session/option_parser.h"
#include "platform/data/app_folders.h"

namespace kalimba::host {

namespace {

std::vector<Command>& commandTable() {
  // Built on first use, because registrations in different source files are constructed in no
  // fixed order and may come before any namespace-scope table here.
  static std::vector<Command> table;
  return table;
}

void printUsage(std::FILE* out) {
  std::fprintf(out, "usage: kalimba [COMMAND] [OPTIONS]\n\n"
                    "Without a command, runs the main job.\n\ncommands:\n");
  // Sorts a copy, so printing the help leaves the registered order alone.
  auto commands = commandTable();
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return a.name < b.name; });
  for (const auto& c : commands)
    std::fprintf(out, "  %-10.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.summary.size()), c.summary.data());
  std::fprintf(out, "\nEach command has --help. Folder options, anywhere on the line:\n"
                    "  --content-dir DIR  --data-dir DIR  --cache-dir DIR  --installed-dir DIR\n"
                    "Log lines go to logs/kalimba.log in the data folder; --verbose, anywhere on\n"
                    "the line, also shows them on standard error.\n");
}

} // namespace

CommandRegistration::CommandRegistration(Command command) {
  commandTable().push_back(command);
}

// The span views the table itself; a later registration may reallocate it and leave the span
// dangling.
std::span<const Command> registeredCommands() {
  return commandTable();
}

} // namespace kalimba::host

int main(int argc, char** argv) {
  using namespace kalimba::host;
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Folder flags may stand anywhere; every command finds its folders through AppFolders.
    kalimba::AppFolders::setCurrentFromFlags(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalimba: %s\n", e.what());
    return kExitUsage;
  }
  const HostLog log("kalimba", HostLog::takeVerbose(args));
  std::string_view name;
  // With `--song x` the name stays empty, which selects the command registered under "", and no
  // argument is dropped below.
  if (!args.empty() && !args.front().empty() && args.front()[0] != '-') {
    name = args.front();
  } else if (!args.empty() && (args.front() == "--help" || args.front() == "-h")) {
    printUsage(stdout);
    return kExitOk;
  }
  for (const auto& c : registeredCommands()) {
    if (c.name != name)
      continue;
    std::vector<std::string> rest(args.begin() + (name.empty() ? 0 : 1), args.end());
    const std::string who = name.empty() ? "kalimba" : "kalimba " + std::string(name);
    try {
      // Handlers are tried in order, so the usage error must come before the general one to keep
      // its own exit code.
      return c.run(rest);
    } catch (const UsageError& e) {
      std::fprintf(stderr, "%s: %s\n", who.c_str(), e.what());
      return kExitUsage;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", who.c_str(), e.what());
      return kExitFailed;
    }
  }
  std::fprintf(stderr, "kalimba: unknown command '%.*s' (see kalimba --help)\n",
               static_cast<int>(name.size()), name.data());
  return kExitUsage;
}
