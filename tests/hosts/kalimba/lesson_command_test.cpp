#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include "platform/data/data_context.h"
#include "platform/data/data_document.h"
#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using testing::runCommand;

using testing::kExe;

// Only the program's path is quoted here. The arguments go to the shell as they are, so it splits
// them at spaces, and a caller must quote any path it passes in.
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
  // The update branch comes after the exit code check, so a failed run cannot replace the golden
  // file. GTEST_SKIP returns from the test, so the new file is not compared with the output it was
  // just made from.
  if (std::getenv("KALIMBA_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << r.output;
    GTEST_SKIP() << "wrote " << golden;
  }
  // Binary mode here and in the write above keeps line endings untouched, so the comparison is
  // byte for byte.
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
      {"london_bridge --wait-user on", 1, "the song froze at 2.984 s waiting for a tap"},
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

// A lesson that fails while it records ends its take while its world is still there: the video
// of what was played is kept, and nothing of it (the recorder, its GL context) outlives the run.
TEST(LessonCommand, ALessonThatFailsWhileRecordingAVideoKeepsWhatWasRecorded) {
  testing::TempFolder folder;
  const std::filesystem::path video = folder.path() / "take.mp4";
  auto r = runCommand(lesson("london_bridge --wait-user on --mp4 '" + video.string() + "'"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("waiting for a tap and no tap is left"), std::string::npos) << r.output;
  ASSERT_TRUE(std::filesystem::exists(video)) << r.output;
  EXPECT_GT(std::filesystem::file_size(video), 0u);
}

// The search resumes one character after the start of a match, not after its end, so overlapping
// matches count too: "aa" is found twice in "aaa".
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
  // The spaces around the phrase tie it to the lines of single notes; the summary's "24 notes,"
  // does not add to the count.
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
  ReadContext context("<output>");
  const DataDocument doc = DataDocument::parse(r.output, "<output>");
  const DataNode out = doc.root(context);
  EXPECT_EQ(out.member("song").asString(), "london_bridge");
  EXPECT_EQ(out.member("endTime").asNumber(), 2.0);
  int g4 = 0;
  const DataNode notes = out.member("notes");
  for (std::size_t i = 0; i < notes.size(); ++i)
    g4 += notes[i].member("note").asString() == "G4" ? 1 : 0;
  EXPECT_EQ(g4, 2) << r.output;
  // The markers still travelling end with the song when its time is up.
  EXPECT_EQ(out.member("summary").member("markersRemoved").asInteger(0, 100),
            out.member("summary").member("markersStarted").asInteger(0, 100))
      << r.output;
  const auto trace = runCommand(lesson("london_bridge --taps 0.5:5,1.5:5 --seconds 2"));
  const std::string played = trace.output.substr(0, trace.output.find("end of the lesson's time"));
  EXPECT_EQ(count(played, " remove tine "), 1)
      << "the first tap comes before a quarter of the path\n"
      << trace.output;
  EXPECT_EQ(out.member("summary").member("notes").asInteger(0, 100),
            static_cast<std::int64_t>(notes.size()));
  // Taps seconds before any arrival strike no step, and the steps still to come when the time
  // is up are not scored.
  const DataNode score = out.member("score");
  EXPECT_EQ(score.member("steps").asInteger(0, 100), 0) << r.output;
  EXPECT_EQ(score.member("hit").asInteger(0, 100), 0);
  EXPECT_EQ(score.member("accuracy").asNumber(), 0.0);
  EXPECT_EQ(out.member("speed").asNumber(), 1.0);
}

// The title passes through the program as data: escaped in the song file, decoded on loading,
// escaped again on output. The edit is made in a copy of the content, so the real song stays as it
// is.
TEST(LessonCommand, JsonKeepsControlCharactersInASongsTitleEscaped) {
  testing::TempFolder scratch("kalimba-lesson-content");
  const std::filesystem::path content = scratch / "content";
  std::filesystem::copy(KALIMBA_CONTENT_DIR, content, std::filesystem::copy_options::recursive);
  const std::filesystem::path song = content / "songs" / "london_bridge.json";
  std::string text;
  {
    // The reader lives in its own block so that it is closed before the same path is opened for
    // writing below.
    std::ifstream in(song, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string name = R"("Name": "London Bridge")";
  // Without this check a change in the song file's spacing would hand npos to replace, which
  // throws instead of naming the missing text.
  ASSERT_NE(text.find(name), std::string::npos);
  text.replace(text.find(name), name.size(), R"("Name": "London\u0001Bridge\t\"x\"")");
  // The unnamed stream is destroyed at the end of this statement, which flushes the file before
  // the command reads it.
  std::ofstream(song, std::ios::binary) << text;

  auto r = runCommand(
      lesson("london_bridge --json --seconds 0.5 --content-dir '" + content.string() + "'"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(R"("title": "London\u0001Bridge\t\"x\"")"), std::string::npos)
      << r.output;
  ReadContext context("<output>");
  // Parsing must give back the real characters, after the check above on their escaped spelling.
  // The expected literal is split after \x01 because B is a hex digit and would otherwise be read
  // as part of the escape.
  EXPECT_EQ(DataDocument::parse(r.output, "<output>").root(context).member("title").asString(),
            "London\x01"
            "Bridge\t\"x\"");
}

TEST(LessonCommand, WavRecordsTheWholeLessonAndSharesIt) {
  testing::TempFolder scratch("kalimba-lesson-wav");
  const std::string wav = (scratch / "lesson.wav").string();
  auto r = runCommand(lesson("london_bridge --preview on --json --wav '" + wav + "'"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(wav), std::string::npos) << "the written file is shared\n" << r.output;
  // The value is read as a double because -D reports a length in seconds with a fraction, while -r
  // and -c give whole numbers.
  auto soxi = [&](const char* flag) {
    auto info = runCommand(std::string("soxi ") + flag + " '" + wav + "'");
    EXPECT_EQ(info.exitCode, 0) << info.output;
    return std::stod(info.output);
  };
  EXPECT_EQ(soxi("-r"), 48000);
  EXPECT_EQ(soxi("-c"), 2);
  // The shared path goes to stderr, apart from the data on stdout.
  const auto first = r.output.find('{');
  // The captured output mixes both streams, so the JSON is cut out from the first opening brace to
  // the last closing one, wherever the path's line falls.
  const std::string json = r.output.substr(first, r.output.rfind('}') + 1 - first);
  ReadContext context("<output>");
  const double endTime =
      DataDocument::parse(json, "<output>").root(context).member("endTime").asNumber();
  // The file may be shorter than the lesson by one 1/64 s step, but no more.
  EXPECT_GE(soxi("-D"), endTime - 1.0 / 64) << "the file holds the whole lesson";
  EXPECT_LT(soxi("-D"), endTime + 5.0) << "and its ring-out";
}

// A headless lesson keeps its settings in memory: files of the current folder, even ones named
// like a settings file, are neither read (a FIFO would block the run) nor written.
TEST(LessonCommand, ReadsNothingFromTheCurrentFolder) {
  testing::TempFolder scratch("kalimba-lesson-cwd");
  const std::filesystem::path folder = scratch / "lesson-cwd";
  std::filesystem::create_directories(folder);
  // Opening a FIFO for reading waits until someone opens it for writing, and nobody does here. A
  // program that tried to read one would hang until timeout ends it with a nonzero exit code.
  for (const std::string name : {"session-settings.txt", "lesson-settings.txt"})
    ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0);
  std::ofstream(folder / "settings.txt") << "not a settings file\n";
  auto r = runCommand("cd '" + folder.string() + "' && timeout 20 " +
                      lesson("ode_to_joy --seconds 0.5"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("settings"), std::string::npos) << r.output;
  // Two FIFOs and settings.txt make three entries; a file written by the lesson would be a fourth.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            3);
  std::filesystem::remove_all(folder);
}

} // namespace
} // namespace kalimba
