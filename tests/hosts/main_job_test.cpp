/*
 * Runs the built executable through the shell and judges each run by its exit code together with
 * its printed text: one good run started from another folder, then a table of bad command lines.
 */
#include <gtest/gtest.h>

#include "tests/hosts/run_command.h"

namespace kalimba {
namespace {

using testing::runCommand;

const std::string kExe = KALIMBA_EXE;

TEST(MainJob, FindsItsContentWhenRunFromAnotherFolder) {
  // Leaving for / and unsetting KALIMBA_CONTENT means neither the working folder nor the
  // environment can lead to the content.
  auto r = runCommand("cd / && env -u KALIMBA_CONTENT '" + kExe + "' --seconds 1");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("ran 64 frames"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("tine 2:"), std::string::npos) << r.output;
}

TEST(MainJob, ExitCodesForUsageAndFailure) {
  struct Case {
    std::string args;
    int exitCode;
    std::string says;
  } cases[] = {
      {"--bogus", 2, "unknown option '--bogus'"},
      {"--seconds -1", 2, "--seconds needs a positive number"},
      {"nosuchcommand", 2, "unknown command 'nosuchcommand'"},
      {"--content-dir", 2, "--content-dir needs a folder"},
      {"--content-dir /nonexistent/content", 1, "scenes/demo.json"},
  };
  for (const auto& c : cases) {
    // The arguments are joined unquoted so that the shell splits "--seconds -1" into two words,
    // while the quoted program path stays one.
    auto r = runCommand("'" + kExe + "' " + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
}

} // namespace
} // namespace kalimba
