#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/hosts/kalimba/run_command.h"

namespace kalimba {
namespace {

using testing::runCommand;

const std::string kExe = KALIMBA_EXE;

std::string lesson(const std::string& args) {
  return "'" + kExe + "' lesson " + args;
}

// The trace of one song at the default 1/64 s step, the player waiting for a user who taps each
// tine as its marker arrives. After an intended change of the trace, regenerate it with
//   KALIMBA_UPDATE_GOLDEN=1 ctest --preset default -R LessonCommand.TraceMatchesTheGolden
// (or: build/default/bin/kalimba lesson london_bridge --wait-user on --tap-on-arrival
//      > tests/hosts/kalimba/golden/lesson_london_bridge.txt) and review the diff.
TEST(LessonCommand, TraceMatchesTheGolden) {
  const std::string golden = std::string(KALIMBA_GOLDEN_DIR) + "/lesson_london_bridge.txt";
  auto r = runCommand(lesson("london_bridge --wait-user on --tap-on-arrival"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  if (std::getenv("KALIMBA_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << r.output;
    GTEST_SKIP() << "wrote " << golden;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << "no golden trace " << golden;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(r.output, expected.str());
}

TEST(LessonCommand, ExitCodesForUsageAndFailure) {
  struct Case {
    std::string args;
    int exitCode;
    std::string says;
  } cases[] = {
      {"--help", 0, "usage: kalimba lesson SONG"},
      {"", 2, "which song?"},
      {"ode_to_joy london_bridge", 2, "one song only"},
      {"ode_to_joy --bogus", 2, "unknown option '--bogus'"},
      {"ode_to_joy --preview maybe", 2, "--preview must be on or off, not 'maybe'"},
      {"ode_to_joy --wait-user", 2, "--wait-user needs a value"},
      {"ode_to_joy --seconds -1", 2, "--seconds needs a positive number of seconds"},
      {"ode_to_joy --seconds 2 --one-pass", 2, "exclude each other"},
      {"ode_to_joy --taps 1:2 --tap-on-arrival", 2, "exclude each other"},
      {"ode_to_joy --taps 1-2", 2, "--taps: expected TIME:TINE, got '1-2'"},
      {"ode_to_joy --taps 1:0", 2, "is not a tab number"},
      {"no_such_song", 2, "no song 'no_such_song' in the lesson (songs: amazing_grace,"},
      {"99", 2, "song index 99 is out of range"},
      {"london_bridge --taps 1:12", 2, "tap on tine 12: 'london_bridge' is played on the 11-tine"},
      {"london_bridge --wait-user on", 1, "the song froze at 3.000 s waiting for a tap"},
  };
  for (const auto& c : cases) {
    auto r = runCommand(lesson(c.args));
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    if (c.exitCode != 0) {
      EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line: " << r.output;
    }
  }
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST(LessonCommand, PreviewPlaysEachNoteOfThePassAndOnePassStopsAfterTheLastArrival) {
  // 24 single-note steps: the preview sounds each one when its marker arrives.
  auto r = runCommand(lesson("5 --preview on"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("lesson london_bridge (London Bridge): song 5, 24 steps"),
            std::string::npos);
  EXPECT_EQ(count(r.output, " note tine "), 24) << r.output;
  EXPECT_EQ(count(r.output, " arrive tine "), 24) << r.output;
  EXPECT_NE(r.output.find("last marker of the first pass arrived: stop"), std::string::npos);
  EXPECT_NE(r.output.find("24 arrived"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("24 notes, 0 freezes, 0 resumes"), std::string::npos) << r.output;
}

TEST(LessonCommand, ScriptedTapsRemoveMarkersAndSecondsSetTheLength) {
  // The first marker (tine 5) is past a quarter of its path at 1 s.
  auto r = runCommand(lesson("london_bridge --taps 0.5:5,1.5:5 --seconds 2 --json"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("\"endTime\": 2.000000"), std::string::npos) << r.output;
  EXPECT_EQ(count(r.output, "\"note\": \"G4\""), 2) << r.output;
  EXPECT_NE(r.output.find("\"markersRemoved\": 1,"), std::string::npos)
      << "the first tap comes before a quarter of the path\n"
      << r.output;
}

TEST(LessonCommand, WavRecordsTheWholeLessonAndSharesIt) {
  const std::string wav = testing::tempPath("kalimba-lesson-test.wav").string();
  std::filesystem::remove(wav);
  auto r = runCommand(lesson("london_bridge --preview on --json --wav '" + wav + "'"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(wav), std::string::npos) << "the written file is shared\n" << r.output;
  auto soxi = [&](const char* flag) {
    auto info = runCommand(std::string("soxi ") + flag + " '" + wav + "'");
    EXPECT_EQ(info.exitCode, 0) << info.output;
    return std::stod(info.output);
  };
  EXPECT_EQ(soxi("-r"), 48000);
  EXPECT_EQ(soxi("-c"), 2);
  const std::regex end(R"("endTime": ([0-9.]+))");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m, end)) << r.output;
  EXPECT_NEAR(soxi("-D"), std::stod(m[1]), 1.0 / 64) << "the file holds the whole lesson";
  std::filesystem::remove(wav);
}

} // namespace
} // namespace kalimba
