#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/data/file_ops.h"
#include "tests/platform/data/failing_file_ops.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using test::FailingFileOps;

using testing::readTextFile;

std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// A write of two pieces over a file already at the path, failing at each step or not at all.
// Whatever happens, the folder never holds a partial file under the final name: a reader sees
// the old bytes or the new ones, and a failure leaves exactly what was there before.
TEST(AtomicWrite, AFailureLeavesTheOldFileAndASuccessNeverShowsAPartialOne) {
  struct Case {
    const char* name;
    Existing existing;
    FailingFileOps::Step step;
    std::size_t bytes;
    std::set<std::string> after; // the folder's names once the write is over
    std::string atPath;          // the bytes then at "take.wav"
  };
  const Case cases[] = {
      {"replace", Existing::Replace, FailingFileOps::Step::None, 0, {"take.wav"}, "RIFFnew"},
      {"keep", Existing::Keep, FailingFileOps::Step::None, 0, {"take.wav", "take_1.wav"}, "old"},
      {"replace, disk full",
       Existing::Replace,
       FailingFileOps::Step::Write,
       5,
       {"take.wav"},
       "old"},
      {"keep, disk full", Existing::Keep, FailingFileOps::Step::Write, 5, {"take.wav"}, "old"},
      {"replace, sync fails",
       Existing::Replace,
       FailingFileOps::Step::Sync,
       0,
       {"take.wav"},
       "old"},
      {"keep, rename fails", Existing::Keep, FailingFileOps::Step::Rename, 0, {"take.wav"}, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    const auto path = folder / "take.wav";
    std::ofstream(path, std::ios::binary) << "old";
    FailingFileOps ops(c.step, c.bytes);
    std::set<std::string> whileWriting;
    ops.onWrite = [&](const std::filesystem::path& file) {
      EXPECT_EQ(file.parent_path(), folder.path()) << "the temporary file is beside the target";
      EXPECT_EQ(readTextFile(path), "old");
      whileWriting = namesIn(folder.path());
    };
    const std::string_view pieces[] = {"RIFF", "new"};
    if (c.step == FailingFileOps::Step::None) {
      const int n = writeFileAtomically(path, pieces, c.existing, ops);
      EXPECT_EQ(n, c.existing == Existing::Keep ? 1 : 0);
      EXPECT_EQ(readTextFile(numberedPath(path, n)), "RIFFnew");
    } else {
      EXPECT_THROW(writeFileAtomically(path, pieces, c.existing, ops), std::system_error);
    }
    EXPECT_EQ(whileWriting.size(), 2u) << "the old file and one temporary file";
    EXPECT_EQ(namesIn(folder.path()), c.after);
    EXPECT_EQ(readTextFile(path), c.atPath);
  }
}

TEST(AtomicWrite, KeepTakesTheFirstFreeNumberAndNeverReplacesAFile) {
  testing::TempFolder folder;
  for (const char* name : {"take.wav", "take_1.wav", "take_3.wav"})
    std::ofstream(folder / name, std::ios::binary) << name;
  const std::string_view pieces[] = {"new"};
  EXPECT_EQ(writeFileAtomically(folder / "take.wav", pieces, Existing::Keep), 2);
  EXPECT_EQ(writeFileAtomically(folder / "take.wav", pieces, Existing::Keep), 4);
  EXPECT_EQ(readTextFile(folder / "take.wav"), "take.wav");
  EXPECT_EQ(readTextFile(folder / "take_1.wav"), "take_1.wav");
  EXPECT_EQ(readTextFile(folder / "take_3.wav"), "take_3.wav");
  EXPECT_EQ(readTextFile(folder / "take_2.wav"), "new");
  EXPECT_EQ(readTextFile(folder / "take_4.wav"), "new");
  EXPECT_EQ(namesIn(folder.path()).size(), 5u);
  EXPECT_EQ(numberedPath("/r/a.b.wav", 7), "/r/a.b_7.wav");
  EXPECT_EQ(numberedPath("/r/take", 1), "/r/take_1");
}

// A writer killed part way (kill -9, a crash, the power) leaves the final name as it was: empty
// for a new file, the old bytes for a replaced one. Only its temporary file may remain.
TEST(AtomicWrite, AWriterKilledPartWayLeavesNothingNewUnderTheFinalName) {
  // Forked without a re-run of the test, so the writer writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (Existing existing : {Existing::Keep, Existing::Replace}) {
    testing::TempFolder folder;
    const auto path = folder / "take.wav";
    if (existing == Existing::Replace)
      std::ofstream(path, std::ios::binary) << "old";
    auto killedWriting = [&] {
      FailingFileOps ops(FailingFileOps::Step::None);
      int pieces = 0;
      ops.onWrite = [&](const std::filesystem::path&) {
        if (++pieces == 2) // the header is in the file, the samples are not
          ::raise(SIGKILL);
      };
      const std::string_view parts[] = {"RIFF", "samples"};
      writeFileAtomically(path, parts, existing, ops);
    };
    EXPECT_EXIT(killedWriting(), ::testing::KilledBySignal(SIGKILL), "");
    if (existing == Existing::Replace)
      EXPECT_EQ(readTextFile(path), "old");
    else
      EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(numberedPath(path, 1)));
    std::size_t temporary = 0;
    for (const std::string& name : namesIn(folder.path()))
      temporary += name.starts_with("take.wav.") && name.ends_with(".part") ? 1 : 0;
    EXPECT_EQ(temporary, 1u) << "the killed writer had begun its temporary file";
  }
}

// Paths are bytes on this platform: UTF-8 names reach the file system as given.
void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The temporary file is one of the writer's own: a file already at any name the writer might
// pick (a user's "song.json.tmp", a temporary name someone else holds) stays as it is.
TEST(AtomicWrite, TheTemporaryFileIsTheWritersOwnAndNoFileAtItsNameIsTouched) {
  testing::TempFolder folder;
  const std::filesystem::path path = folder.path() / "song.json";
  writeText(folder.path() / "song.json.tmp", "the user's");
  // The first temporary name taken by someone else just before the writer creates it.
  struct Squatter final : test::SystemFileOps {
    std::set<std::string> squatted;
    std::unique_ptr<WritableFile> create(const std::filesystem::path& p) override {
      if (squatted.empty()) {
        squatted.insert(p.filename().string());
        writeText(p, "someone else's");
      }
      return SystemFileOps::create(p);
    }
  } squatter;
  writeFileAtomically(path, "{}", squatter);
  ASSERT_EQ(squatter.squatted.size(), 1u);
  std::set<std::string> expected = {"song.json", "song.json.tmp", *squatter.squatted.begin()};
  EXPECT_EQ(namesIn(folder.path()), expected);
  EXPECT_EQ(readTextFile(path), "{}");
  EXPECT_EQ(readTextFile(folder.path() / "song.json.tmp"), "the user's");
  EXPECT_EQ(readTextFile(folder.path() / *squatter.squatted.begin()), "someone else's");
}

TEST(AtomicWrite, NamesOutsideAsciiAreWrittenAsGiven) {
  testing::TempFolder folder;
  const std::string utf8Folder = "Jos\xc3\xa9";
  const std::string utf8Name = "caf\xc3\xa9 \xe2\x82\xac.wav";
  std::filesystem::create_directory(folder.path() / utf8Folder);
  const std::string path = (folder.path() / utf8Folder).string() + "/" + utf8Name;
  const std::string_view pieces[] = {"x"};
  EXPECT_EQ(writeFileAtomically(path, pieces, Existing::Keep), 0);
  EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{utf8Folder});
  EXPECT_EQ(namesIn(folder.path() / utf8Folder), std::set<std::string>{utf8Name});
}

// A replace puts a regular file where the old thing was, so it replaces only a regular file:
// anything else stays as it is, with an error naming it. A link is written through.
TEST(AtomicWrite, AReplaceRefusesAnythingButARegularFileAndWritesThroughALink) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    void (*make)(const fs::path& at); // makes the thing at "target" beside `at`, or `at` itself
    const char* says;                 // in the refusal; null: written through
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
       "it is a FIFO, not a regular file"},
      {"folder", [](const fs::path& at) { fs::create_directory(at); },
       "it is a folder, not a regular file"},
      {"link to a FIFO",
       [](const fs::path& at) {
         ASSERT_EQ(::mkfifo((at.parent_path() / "target").c_str(), 0644), 0);
         fs::create_symlink("target", at);
       },
       "it is a symbolic link to a FIFO"},
      {"link to nothing", [](const fs::path& at) { fs::create_symlink("target", at); },
       "a symbolic link that leads to no file"},
      {"link to a file",
       [](const fs::path& at) {
         std::ofstream(at.parent_path() / "target") << "old";
         fs::create_symlink("target", at);
       },
       nullptr},
  };
  for (const auto& c : cases) {
    for (bool pieces : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (pieces ? ", in pieces" : ", whole"));
      testing::TempFolder folder;
      const fs::path path = folder / "out";
      c.make(path);
      const auto before = namesIn(folder.path());
      const auto type = fs::symlink_status(path).type();
      const std::string_view parts[] = {"ne", "w"};
      auto write = [&] {
        if (pieces)
          writeFileAtomically(path, parts, Existing::Replace);
        else
          writeFileAtomically(path, "new");
      };
      if (c.says) {
        try {
          write();
          ADD_FAILURE() << "not refused";
        } catch (const std::system_error& e) {
          EXPECT_EQ(std::string(e.what()).find("will not replace '" + path.string() + "': "), 0u)
              << e.what();
          EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
      } else {
        write();
        EXPECT_EQ(readTextFile(folder / "target"), "new");
      }
      EXPECT_EQ(fs::symlink_status(path).type(), type) << "what was there stays";
      EXPECT_EQ(namesIn(folder.path()), before) << "no temporary file is left";
    }
  }
}

// Keep never takes a name in use, so whatever is there is left alone without an error.
TEST(AtomicWrite, KeepPassesOverAFifoAtTheName) {
  testing::TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "take.wav").c_str(), 0644), 0);
  const std::string_view pieces[] = {"x"};
  EXPECT_EQ(writeFileAtomically(folder / "take.wav", pieces, Existing::Keep), 1);
  EXPECT_TRUE(std::filesystem::is_fifo(folder / "take.wav"));
  EXPECT_EQ(readTextFile(folder / "take_1.wav"), "x");
}

} // namespace
} // namespace kalimba
