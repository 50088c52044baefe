/*
 * Runs the snapshot command and reads the PNG files it writes to check their size and whether the
 * hints change the picture. Refused command lines must print one line and leave no file. Each test
 * works in its own temporary folder, and snapshot() builds the command lines that runCommand
 * executes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/render/image/image.h"
#include "platform/render/image/png_file.h"
#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using testing::kExe;
using testing::runCommand;

// Quotes only the program's path; args are passed to the shell as they are, so callers quote any
// path that may hold blanks.
std::string snapshot(const std::string& args) {
  return "'" + kExe + "' snapshot " + args;
}

TEST(SnapshotCommand, WritesAPictureOfTheAskedSize) {
  testing::TempFolder folder;
  struct Case {
    std::string args;
    int width, height;
  } cases[] = {
      {"--model 11 --size 320x200", 320, 200},
      {"--song ode_to_joy --at 2.5 --size 160x90 --overlay", 160, 90},
      {"--taps 0:1,0.1:2 --at 0.2 --size 64x48", 64, 48},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // A new name for each case, so a picture left by an earlier one cannot stand in for a file
    // that was not written.
    const std::filesystem::path out = folder.path() / ("shot" + std::to_string(n++) + ".png");
    const auto r = runCommand(snapshot(c.args + " --out '" + out.string() + "'"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The output must be the path and nothing more, which also rules out warnings on stderr.
    EXPECT_EQ(r.output, out.string() + "\n");
    const Image image = readPng(out);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
  }
}

// A bare model shows the hints as the lesson does: the numbers and the letters write different
// text under the tines, and neither leaves the picture as it is without them.
TEST(SnapshotCommand, ShowsTheHintsOnAModelWithoutASong) {
  testing::TempFolder folder;
  std::vector<Image> pictures;
  for (const char* hints : {"off", "numbers", "letters"}) {
    SCOPED_TRACE(hints);
    const std::filesystem::path out = folder.path() / (std::string(hints) + ".png");
    const auto r = runCommand(snapshot("--model 11 --size 320x180 --hints " + std::string(hints) +
                                       " --out '" + out.string() + "'"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    pictures.push_back(readPng(out));
  }
  // All three pairs are compared. A failed run has already ended the test in the loop, so the
  // three entries exist here.
  EXPECT_NE(pictures[0].rgba, pictures[1].rgba);
  EXPECT_NE(pictures[0].rgba, pictures[2].rgba);
  EXPECT_NE(pictures[1].rgba, pictures[2].rgba);
}

// Bad arguments exit with 2; an output folder that is missing exits with 1. Tine 15 is refused
// because of the chosen 11-tine model.
TEST(SnapshotCommand, RefusesWhatItCannotDoWithOneLine) {
  testing::TempFolder folder;
  const std::string out = (folder.path() / "x.png").string();
  struct Case {
    std::string args;
    int exitCode;
    std::string says;
  } cases[] = {
      {"--model 11", 2, "--out FILE.png is required"},
      {"--size 10x10 --out " + out, 2, "--size needs a width and a height from 16 to 4096"},
      {"--size big --out " + out, 2, "--size needs WIDTHxHEIGHT"},
      {"--model 13 --out " + out, 2, "--model"},
      {"--song ode_to_joy --model 17 --out " + out, 2, "exclude each other"},
      {"--song no_such_song --out " + out, 2, "no song 'no_such_song'"},
      {"--model 11 --taps 0:15 --out " + out, 2, "tine 15 is not on the 11-tine model"},
      {"--out '" + (folder.path() / "missing" / "x.png").string() + "'", 1, "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = runCommand(snapshot(c.args));
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  }
  // The rows that name this file share it, so one check after the loop covers them all.
  EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
} // namespace kalimba
