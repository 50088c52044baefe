// `kalimba lesson --mp4` end to end: the same lesson makes the same file, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LessonVideo, TheSameLessonMakesTheSameMp4AndLeavesNoOtherFile) {
  testing::TempFolder folder;
  std::string files[2];
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path out = folder / ("take" + std::to_string(i) + ".mp4");
    const testing::CommandResult run = testing::runCommand(
        testing::kExe + " --data-dir '" + (folder / "data").string() +
        "' lesson frere_jacques --preview on --seconds 3 --mp4 '" + out.string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Successfully saved items: True"), std::string::npos);
    files[i] = bytesOf(out);
  }
  EXPECT_GT(files[0].size(), 10000u);
  EXPECT_TRUE(files[0] == files[1]);
  // The recorder's own copy went once the file was saved.
  std::size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    left += entry.path().extension() == ".mp4" ? 1 : 0;
  EXPECT_EQ(left, 2u);
}

} // namespace
} // namespace kalimba
