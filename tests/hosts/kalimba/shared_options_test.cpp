/*
 * Checks that the program's commands treat shared options, input files and help alike, by running
 * many command lines from tables and applying the same checks to each. A refusal must exit with 2
 * and print a single line that names the option or file. An empty command in a table means that
 * the options go straight to the program with no command word.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/io/input_file.h"
#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using testing::runCommand;

using testing::kExe;

// Every command that takes an option refuses the same bad values the same way: exit 2 and one
// line that names the option, before any work starts.
TEST(SharedOptions, BadValuesAreRefusedByEveryCommandThatTakesTheOption) {
  // One option, tried with each of its commands, each bad value and two spellings: --seconds has 2
  // commands and 9 values, so 36 runs.
  struct Option {
    std::string name;
    std::vector<std::string> commands; // the command and what it needs besides the option
    std::vector<std::string> bad;
  };
  // Among these are inf, nan, 1e9 and 0x10, which the standard number parsers accept, so
  // converting the text is not enough to refuse them. The pair of quotes is taken off by the shell
  // and reaches the program as an empty argument.
  const std::vector<std::string> numbers = {"inf", "nan", "-1", "0",   "1e9",
                                            "abc", "''",  "3x", "0x10"};
  // The values go into a shell line unquoted, so they must hold no blanks or shell characters
  // beyond the quotes for an empty value. A command carries whatever else it needs, so that the
  // bad value is the only thing left to refuse.
  const Option options[] = {
      {"--seconds", {"", "lesson 5"}, numbers},
      {"--taps",
       {"", "lesson 5", "play"},
       {"inf:1", "nan:1", "-1:1", "1e9:1", "x:1", "1:inf", "1:0", "1:1e9", "1:2.5", "1:x", "1",
        "''", "0x10:1", "1:0x1"}},
      {"--model", {"play --taps 0:1"}, {"inf", "nan", "-11", "1e9", "x", "''"}},
      {"--notes", {"tabs make --text 1 --out x.json"}, {"inf", "nan", "-11", "1e9", "x", "''"}},
      {"--preview", {"", "lesson 5"}, {"maybe", "''", "1"}},
      {"--wait-user", {"", "lesson 5"}, {"maybe", "''", "1"}},
      {"--speed", {"", "lesson 5"}, {"0.45", "1.6", "nan", "x"}},
      {"--wav", {"lesson 5", "play --taps 0:1"}, {"''"}},
      {"--script", {"", "play --taps 0:1"}, {"''"}},
      {"--out", {"", "tabs make --text 1"}, {"''"}},
      {"--song", {""}, {"''"}},
  };
  for (const Option& option : options)
    for (const std::string& command : option.commands)
      for (const std::string& value : option.bad) {
        // Both ways to give a value must be refused alike: --speed nan and --speed=nan.
        for (const std::string& spelled : {option.name + " " + value, option.name + "=" + value}) {
          const std::string args = command + " " + spelled;
          auto r = runCommand("'" + kExe + "' " + args);
          EXPECT_EQ(r.exitCode, 2) << args << "\n" << r.output;
          EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << args << "\n"
                                                                           << r.output;
          EXPECT_NE(r.output.find(option.name), std::string::npos) << args << "\n" << r.output;
        }
      }
}

// Puts each option last on the line, so that nothing follows for it to take as its value.
TEST(SharedOptions, OptionsWithoutTheirValueAndFolderFlagsAreRefusedAlike) {
  struct Case {
    std::string command;
    std::string option;
  } cases[] = {
      {"", "--seconds"},
      {"lesson 5", "--seconds"},
      {"", "--taps"},
      {"lesson 5", "--taps"},
      {"play", "--taps"},
      {"play", "--script"},
      {"", "--script"},
      {"lesson 5", "--wav"},
      {"play --taps 0:1", "--wav"},
      {"", "--content-dir"},
      {"lesson 5", "--data-dir"},
      {"play", "--cache-dir"},
      {"tabs print x", "--content-dir"},
      {"midi x.mid", "--data-dir"},
  };
  for (const Case& c : cases) {
    const std::string args = c.command + " " + c.option;
    auto r = runCommand("'" + kExe + "' " + args);
    EXPECT_EQ(r.exitCode, 2) << args << "\n" << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << args << "\n" << r.output;
    // The text stops at "needs a" so that it fits whatever noun comes next, such as "value" for
    // --taps.
    EXPECT_NE(r.output.find(c.option + " needs a"), std::string::npos) << args << "\n" << r.output;
  }
}

// A folder, a FIFO, a device or an oversized file named as an input file is refused at once, by
// what it is, before anything is opened that could block or read without end.
TEST(SharedOptions, InputFilesThatAreNotSmallRegularFilesAreRefusedAtOnce) {
  testing::TempFolder scratch("kalimba-not-files");
  const std::filesystem::path folder = scratch / "not-files";
  std::filesystem::create_directories(folder);
  const std::string fifo = (folder / "fifo").string();
  // Stops the test when the FIFO cannot be made, as its rows would then fail for another reason.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = (folder / "big.txt").string();
  std::ofstream(big).close();
  // One byte over the limit is the smallest size that must be refused.
  std::filesystem::resize_file(big, kInputFileLimit + 1); // sparse: no disk used
  struct Kind {
    std::string path;
    std::string says;
  } kinds[] = {
      {folder.string(), "is a folder, not a file"},
      {fifo, "is not a regular file"},
      {"/dev/zero", "is not a regular file"},
      {big, "is larger than 16 MB"},
  };
  // Each command ends just where a path belongs, so the loop can append any of the four kinds to
  // it.
  for (const std::string command :
       {"--script", "play --taps 0:1 --script", "tabs print", "tabs record --keys 1:1 --out"})
    for (const Kind& kind : kinds) {
      const std::string args = command + " '" + kind.path + "'";
      // A reader that blocks on the FIFO is cut short rather than hanging the test.
      auto r = runCommand("timeout 10 '" + kExe + "' " + args);
      // timeout exits with 124 when it has to stop the program, so a hang fails here and cannot
      // pass for a refusal.
      EXPECT_EQ(r.exitCode, 2) << args << "\n" << r.output;
      EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << args << "\n" << r.output;
      EXPECT_NE(r.output.find(kind.path + "' " + kind.says), std::string::npos) << args << "\n"
                                                                                << r.output;
    }
  std::filesystem::remove_all(folder);
}

TEST(SharedOptions, EveryCommandPrintsItsHelp) {
  for (const std::string command : {"", "lesson", "play", "tabs", "midi"}) {
    for (const std::string flag : {"--help", "-h"}) {
      auto r = runCommand("'" + kExe + "' " + command + " " + flag);
      EXPECT_EQ(r.exitCode, 0) << command << " " << flag << "\n" << r.output;
      // rfind with position 0 only tries the start of the text, so this asks whether the output
      // begins with the usage line. The prefix leaves out the command name, so one check fits all
      // five.
      EXPECT_EQ(r.output.rfind("usage: kalimba", 0), 0u) << command << " " << flag << "\n"
                                                         << r.output;
    }
  }
}

} // namespace
} // namespace kalimba
