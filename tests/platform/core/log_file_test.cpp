#include "platform/core/log_file.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

namespace fs = std::filesystem;

// Lines of 10 bytes ("line N\n" padded) into files of at most 25 bytes: two lines a file.
TEST(LogFile, RotatesIntoAFixedNumberOfBoundedFiles) {
  testing::TempFolder folder;
  const fs::path file = folder / "logs" / "app.log";
  LogFile log(file, 25, 2);
  EXPECT_FALSE(fs::exists(file.parent_path())) << "nothing is made before the first line";
  for (int i = 0; i < 7; ++i)
    ASSERT_TRUE(log.write({LogLevel::Info, "line " + std::to_string(i) + "..."}));
  // 7 lines: 0-1, 2-3, 4-5 rotated away in turn, 6 in the live file; the oldest pair dropped.
  EXPECT_EQ(testing::readTextFile(file), "line 6...\n");
  EXPECT_EQ(testing::readTextFile(file.string() + ".1"), "line 4...\nline 5...\n");
  EXPECT_EQ(testing::readTextFile(file.string() + ".2"), "line 2...\nline 3...\n");
  EXPECT_FALSE(fs::exists(file.string() + ".3"));
}

TEST(LogFile, AppendsToTheFileOfAnEarlierRunAndMarksErrors) {
  testing::TempFolder folder;
  const fs::path file = folder / "app.log";
  std::ofstream(file) << "before\n";
  LogFile log(file, 1000, 1);
  ASSERT_TRUE(log.write({LogLevel::Error, "it broke"}));
  EXPECT_EQ(testing::readTextFile(file), "before\nerror: it broke\n");
  // The earlier run's bytes count towards the bound.
  LogFile small(file, 30, 1);
  ASSERT_TRUE(small.write({LogLevel::Info, "0123456789"}));
  EXPECT_EQ(testing::readTextFile(file), "0123456789\n");
  EXPECT_EQ(testing::readTextFile(file.string() + ".1"), "before\nerror: it broke\n");
}

TEST(LogFile, AFileThatCannotBeMadeLosesTheLineAndSaysSo) {
  testing::TempFolder folder;
  std::ofstream(folder / "plain") << "a file, not a folder";
  LogFile log(folder / "plain" / "app.log");
  EXPECT_FALSE(log.write({LogLevel::Info, "lost"}));
  EXPECT_EQ(testing::readTextFile(folder / "plain"), "a file, not a folder");
}

} // namespace
} // namespace kalimba
