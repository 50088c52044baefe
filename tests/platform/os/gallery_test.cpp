#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "platform/os/gallery.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

// In a child: 0 when the copy failed and left nothing, 1 when it did not fail, 2 when it left
// a part.
[[noreturn]] void copyWithFileSizeLimit(const std::filesystem::path& media,
                                        const std::filesystem::path& album) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{64 * 1024, 64 * 1024};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  try {
    (void)Gallery::copyInto(media, album);
    std::_Exit(1);
  } catch (const std::filesystem::filesystem_error&) {
  }
  std::_Exit(std::filesystem::exists(album / "take.mp4") ? 2 : 0);
}

// A disk that fills up part way through a copy (here a limit on file size, in a child process)
// leaves nothing in the album, so the next copy takes the name and no half film stays there.
TEST(Gallery, ACopyThatFailsPartWayLeavesNothingInTheAlbum) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempFolder folder;
  const std::filesystem::path media = folder / "take.mp4";
  std::ofstream(media, std::ios::binary) << std::string(256 * 1024, 'v');
  const std::filesystem::path album = folder / "gallery";
  EXPECT_EXIT(copyWithFileSizeLimit(media, album), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Gallery::copyInto(media, album), album / "take.mp4");
  EXPECT_EQ(std::filesystem::file_size(album / "take.mp4"), 256u * 1024);
}

} // namespace
} // namespace kalimba
