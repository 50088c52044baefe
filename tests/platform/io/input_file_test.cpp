/*
 * Checks that small regular files are read whole and that everything else is refused with a
 * message naming the reason. The fixture gives the test a folder of its own, and a table of bad
 * paths is run through both checkInputFile and readInputFile, which must agree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/io/input_file.h"

namespace kalimba {
namespace {

class InputFile : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folder.
    folder = std::filesystem::temp_directory_path() / ("input-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

TEST_F(InputFile, ReadsASmallFileWholeAndRefusesWhatIsNotOneByWhatItIs) {
  const auto text = folder / "taps.txt";
  // The explicit length 6 is needed, because a string built from the bare literal would stop at
  // the NUL and lose the last two bytes.
  const std::string bytes("0 1\n\0x", 6); // bytes after a NUL are kept
  std::ofstream(text, std::ios::binary) << bytes;
  EXPECT_EQ(readInputFile(text, 8), bytes);

  const auto fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto over = folder / "over.txt";
  // Nine bytes, one more than the limit of 8 used below.
  std::ofstream(over) << "123456789";
  struct Case {
    std::filesystem::path path;
    bool thereIsSomething; // NotAnInputFile rather than a plain InputFileError
    std::string says;
  } cases[] = {
      {folder, true, "is a folder, not a file"},
      {fifo, true, "is not a regular file"}, // refused without blocking on the open
      {"/dev/zero", true, "is not a regular file"},
      {over, true, "is larger than"},
      {folder / "none.txt", false, "cannot open the file"},
  };
  for (const Case& c : cases) {
    for (const bool read : {false, true}) {
      // Handlers are tried in order, so the more specific NotAnInputFile has to come before
      // InputFileError for the two kinds to be told apart.
      try {
        if (read)
          readInputFile(c.path, 8);
        else
          checkInputFile(c.path, 8);
        // Records the failure and goes on, so the remaining cases still run.
        ADD_FAILURE() << c.path << " was accepted";
      } catch (const NotAnInputFile& e) {
        EXPECT_TRUE(c.thereIsSomething) << c.path;
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      } catch (const InputFileError& e) {
        EXPECT_FALSE(c.thereIsSomething) << c.path;
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      }
    }
  }
}

} // namespace
} // namespace kalimba
