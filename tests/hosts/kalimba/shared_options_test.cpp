#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/hosts/kalimba/run_command.h"

namespace kalimba {
namespace {

using testing::runCommand;

const std::string kExe = KALIMBA_EXE;

// Every command that takes an option refuses the same bad values the same way: exit 2 and one
// line that names the option, before any work starts.
TEST(SharedOptions, BadValuesAreRefusedByEveryCommandThatTakesTheOption) {
  struct Option {
    std::string name;
    std::vector<std::string> commands; // the command and what it needs besides the option
    std::vector<std::string> bad;
  };
  const std::vector<std::string> numbers = {"inf", "nan", "-1", "0", "1e9", "abc", "''", "3x"};
  const Option options[] = {
      {"--seconds", {"", "lesson 5"}, numbers},
      {"--taps",
       {"", "lesson 5", "play"},
       {"inf:1", "nan:1", "-1:1", "1e9:1", "x:1", "1:inf", "1:0", "1:1e9", "1:2.5", "1:x", "1",
        "''"}},
      {"--model", {"play --taps 0:1"}, {"inf", "nan", "-11", "1e9", "x", "''"}},
      {"--notes", {"tabs make --text 1 --out x.json"}, {"inf", "nan", "-11", "1e9", "x", "''"}},
      {"--preview", {"", "lesson 5"}, {"maybe", "''", "1"}},
      {"--wait-user", {"", "lesson 5"}, {"maybe", "''", "1"}},
  };
  for (const Option& option : options)
    for (const std::string& command : option.commands)
      for (const std::string& value : option.bad) {
        for (const std::string& spelled :
             {option.name + " " + value, option.name + "=" + value}) {
          const std::string args = command + " " + spelled;
          auto r = runCommand("'" + kExe + "' " + args);
          EXPECT_EQ(r.exitCode, 2) << args << "\n" << r.output;
          EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << args << "\n"
                                                                          << r.output;
          EXPECT_NE(r.output.find(option.name), std::string::npos) << args << "\n" << r.output;
        }
      }
}

TEST(SharedOptions, OptionsWithoutTheirValueAndFolderFlagsAreRefusedAlike) {
  struct Case {
    std::string command;
    std::string option;
  } cases[] = {
      {"", "--seconds"},      {"lesson 5", "--seconds"}, {"", "--taps"},
      {"lesson 5", "--taps"}, {"play", "--taps"},        {"play", "--script"},
      {"", "--script"},       {"lesson 5", "--wav"},     {"play --taps 0:1", "--wav"},
      {"", "--content-dir"},  {"lesson 5", "--data-dir"}, {"play", "--cache-dir"},
      {"tabs print x", "--content-dir"}, {"midi x.mid", "--data-dir"},
  };
  for (const Case& c : cases) {
    const std::string args = c.command + " " + c.option;
    auto r = runCommand("'" + kExe + "' " + args);
    EXPECT_EQ(r.exitCode, 2) << args << "\n" << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.option + " needs a"), std::string::npos) << args << "\n" << r.output;
  }
}

TEST(SharedOptions, EveryCommandPrintsItsHelp) {
  for (const std::string command : {"", "lesson", "play", "tabs", "midi"}) {
    for (const std::string flag : {"--help", "-h"}) {
      auto r = runCommand("'" + kExe + "' " + command + " " + flag);
      EXPECT_EQ(r.exitCode, 0) << command << " " << flag << "\n" << r.output;
      EXPECT_EQ(r.output.rfind("usage: kalimba", 0), 0u) << command << " " << flag << "\n"
                                                         << r.output;
    }
  }
}

} // namespace
} // namespace kalimba
