#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <regex>
#include <string>

#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

namespace fs = std::filesystem;
using testing::runCommand;

// Words joined into a shell command line, each quoted.
std::string commandLine(std::initializer_list<std::string> words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty())
      line += ' ';
    line += '\'';
    line += word;
    line += '\'';
  }
  return line;
}

// Installs this build into a fresh prefix and runs the installed program from another folder:
// it has to find the installed content by itself, and that content has to be real files, not a
// link back into the source tree that would break once the tree is gone.
TEST(Install, InstalledProgramRunsTheMainJobFromAnotherFolder) {
  testing::TempFolder root;
  const fs::path prefix = root / "prefix";
  const auto install = runCommand(
      commandLine({KALIMBA_CMAKE, "--install", KALIMBA_BUILD_DIR, "--prefix", prefix.string()}));
  ASSERT_EQ(install.exitCode, 0) << install.output;

  const fs::path exe = prefix / "bin" / "kalimba";
  const fs::path content = prefix / "share" / "kalimba" / "content";
  ASSERT_TRUE(fs::is_regular_file(exe)) << install.output;
  ASSERT_TRUE(fs::is_directory(fs::symlink_status(content))) << "a folder, not a link";
  for (const auto& entry : fs::recursive_directory_iterator(content))
    EXPECT_FALSE(entry.is_symlink()) << entry.path();
  EXPECT_TRUE(fs::is_regular_file(content / "songs" / "frere_jacques.json"));

  const fs::path data = root / "data";
  std::string mainJob = "cd / && env -u KALIMBA_CONTENT -u KALIMBA_INSTALLED ";
  mainJob += commandLine(
      {exe.string(), "--data-dir", data.string(), "--cache-dir", (root / "cache").string()});
  const auto run = runCommand(mainJob);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(run.output, m, std::regex(R"(recorded [0-9]+ frames .* into (.+))")))
      << run.output;
  const fs::path wav = m[1].str();
  EXPECT_EQ(wav.parent_path(), data / "recordings") << run.output;
  ASSERT_TRUE(fs::is_regular_file(wav)) << run.output;
  EXPECT_GT(fs::file_size(wav), 44u) << "more than a WAV header";
}

} // namespace
} // namespace kalimba
