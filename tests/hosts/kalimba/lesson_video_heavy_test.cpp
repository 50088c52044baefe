// `kalimba lesson --mp4` end to end: the same lesson makes the same file, byte for byte, and
// the same trace; a file already there is never lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The trace and summary too: waiting for the file to be finished plays nothing more, however
// long the encoder takes. The file's final path is printed.
TEST(LessonVideo, TheSameLessonMakesTheSameMp4AndTraceAndLeavesNoOtherFile) {
  testing::TempFolder folder;
  std::string files[2];
  std::string traces[2];
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path out = folder / ("take" + std::to_string(i) + ".mp4");
    // The second run shows the log's lines too: they change nothing in the file or the trace.
    const testing::CommandResult run =
        testing::runCommand(testing::kExe + " --data-dir '" + (folder / "data").string() +
                            "' lesson frere_jacques --preview on --seconds 3 --mp4 '" +
                            out.string() + "'" + (i == 1 ? " --verbose" : ""));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The file's path comes first, then the trace; the log's lines only with --verbose.
    const std::string aspect = "aspectRatio 1.7777778 videoHeight 720 videoWidth 1280\n";
    if (i == 0) {
      EXPECT_EQ(run.output.rfind("video " + out.string() + "\nlesson ", 0), 0u) << run.output;
      EXPECT_NE(testing::readTextFile(folder / "data" / "logs" / "kalimba.log").find(aspect),
                std::string::npos);
    } else {
      EXPECT_NE(run.output.find(aspect), std::string::npos) << run.output;
      EXPECT_NE(run.output.find("video " + out.string() + "\nlesson "), std::string::npos)
          << run.output;
    }
    traces[i] = run.output.substr(run.output.find("\nlesson "));
    files[i] = bytesOf(out);
  }
  EXPECT_GT(files[0].size(), 10000u);
  EXPECT_TRUE(files[0] == files[1]);
  EXPECT_EQ(traces[0], traces[1]);
  EXPECT_NE(traces[0].find("end 4.000 s"), std::string::npos) << "a second's wait, then 3 s\n"
                                                              << traces[0];
  // The recorder's own copy went once the file was saved.
  EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"data", "take0.mp4", "take1.mp4"}));
}

// A file with the recorder's own name is never opened, and a disk that fills up (here a limit on
// file size) leaves the video saved before as it was and nothing of the failed take.
TEST(LessonVideo, ATakenNameAndAFullDiskLoseNoFile) {
  testing::TempFolder folder;
  const std::string taken = "recording_2026_01_01_00_00_01_000.mp4";
  std::ofstream(folder / taken) << "mine";
  std::ofstream(folder / "out.mp4") << "the good take";
  const std::string lesson = testing::kExe + " --data-dir '" + (folder / "data").string() +
                             "' lesson frere_jacques --preview on --seconds 3 --mp4 '" +
                             (folder / "out.mp4").string() + "'";
  // The limit's signal ignored, a write past it fails as on a full disk.
  testing::CommandResult run =
      testing::runCommand("sh -c \"trap '' XFSZ; prlimit --fsize=20000 " + lesson + "\"");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("the unfinished file was removed"), std::string::npos) << run.output;
  EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"data", "out.mp4", taken}));
  EXPECT_EQ(bytesOf(folder / "out.mp4"), "the good take");

  run = testing::runCommand(lesson);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(bytesOf(folder / taken), "mine");
  EXPECT_GT(bytesOf(folder / "out.mp4").size(), 10000u);
  EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"data", "out.mp4", taken}));
}

} // namespace
} // namespace kalimba
