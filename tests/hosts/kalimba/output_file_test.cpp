#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using testing::kExe;
using testing::runCommand;

// Every command that draws through a GL context refuses an output it could not keep with one line,
// before it renders: the lesson never runs, so no recorder or driver adds lines of its own.
TEST(OutputFile, CommandsThatDrawRefuseAnUnwritableOutputFirst) {
  testing::TempFolder folder;
  const std::string missing = (folder.path() / "missing").string();
  const std::string aFolder = folder.path().string();
  const std::string song =
      (std::filesystem::path(kExe).parent_path() / "../share/kalimba/content/songs/ode_to_joy.json")
          .string();
  struct Case {
    std::string args;
    std::string says;
  } cases[] = {
      {"snapshot --out '" + missing + "/x.png'", "its folder '" + missing + "' is missing"},
      {"tabs sheet '" + song + "' --out '" + missing + "/x.png'", "is missing"},
      {"lesson ode_to_joy --mp4 '" + missing + "/x.mp4'", "cannot write MP4"},
      {"--song ode_to_joy --out '" + aFolder + "' --mp4 '" + aFolder + "'", "it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = runCommand("'" + kExe + "' " + c.args);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

} // namespace
} // namespace kalimba
