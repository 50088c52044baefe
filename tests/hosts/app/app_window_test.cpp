// kalimba-app end to end in a virtual display: scripted input goes through SDL's event queue,
// notes and screenshots come out. Each run has its own display (xvfb-run -a) and SDL's dummy
// audio driver, and frames advance by a fixed step.
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "hosts/session/session.h"
#include "instrument/note_controller.h"
#include "platform/render/image/png_file.h"
#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using testing::runCommand;

struct AppRun {
  int exitCode;
  std::string out;    // standard output: the trace
  std::string errors; // standard error
};

class AppWindowTest : public ::testing::Test {
protected:
  // The tines' screen points as the app's 1280 x 720 window shows the model, from the model's own
  // camera.
  static void SetUpTestSuite() {
    host::HeadlessSession session;
    NoteController& model = session.loadModel(17);
    for (int tine = 0; tine < 17; ++tine)
      tinePoints().push_back(*host::Session::pointOnTine(model, tine, 0.7f));
  }
  static std::vector<Vector2>& tinePoints() {
    static std::vector<Vector2> points;
    return points;
  }
  // Tab number (1 the middle tine) to "X Y" of its point.
  static std::string at(int tab) {
    const Vector2 p = tinePoints()[static_cast<std::size_t>(tab - 1)];
    return fmt::format("{:.1f} {:.1f}", p.x, p.y);
  }

  AppRun run(const std::string& script, const std::string& options,
             const std::string& audioDriver = "dummy") {
    const auto scriptFile = folder_ / "input.txt";
    std::ofstream(scriptFile) << script;
    const auto outFile = folder_ / "out.txt";
    const auto errFile = folder_ / "err.txt";
    const std::string command = fmt::format(
        "{{ SDL_AUDIODRIVER={} xvfb-run -a -s '-screen 0 1280x720x24' '{}' --fixed-step --trace "
        "--script '{}' {} >'{}' 2>'{}'; }}",
        audioDriver, KALIMBA_APP_EXE, scriptFile.string(), options, outFile.string(),
        errFile.string());
    const testing::CommandResult result = runCommand(command);
    return {result.exitCode, testing::readTextFile(outFile), testing::readTextFile(errFile)};
  }

  // The tab numbers of the notes in the trace, in order.
  static std::vector<int> notes(const std::string& trace) {
    std::vector<int> tabs;
    const std::regex line(R"(^note [0-9.]+ tine ([0-9]+) )", std::regex::multiline);
    for (std::sregex_iterator it(trace.begin(), trace.end(), line), end; it != end; ++it)
      tabs.push_back(std::stoi((*it)[1]));
    return tabs;
  }

  testing::TempFolder folder_{"kalimba-app"};
};

TEST_F(AppWindowTest, ClickSoundsTheTineUnderItAndTheScreenshotShowsTheInstrument) {
  const auto shot = folder_ / "shot.png";
  const AppRun r = run(fmt::format("0.2 mouse down {0}\n0.3 mouse up {0}\n", at(5)),
                       fmt::format("--quit-after 0.6 --screenshot-at 0.5='{}'", shot.string()));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  EXPECT_EQ(notes(r.out), std::vector<int>{5}) << r.out;
  EXPECT_NE(r.out.find("screen instrument"), std::string::npos);
  EXPECT_NE(r.out.find("frame 36 0.600"), std::string::npos) << "fixed 1/60 s frames";

  const Image picture = readPng(shot);
  ASSERT_EQ(picture.width, 1280);
  ASSERT_EQ(picture.height, 720);
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4 * 97)
    colours.insert(static_cast<std::uint32_t>(picture.rgba[i]) << 16 |
                   static_cast<std::uint32_t>(picture.rgba[i + 1]) << 8 | picture.rgba[i + 2]);
  EXPECT_GT(colours.size(), 20u) << "the board and tines, not one flat colour";
}

TEST_F(AppWindowTest, TenFingersEachStrikeTheirOwnTine) {
  std::string script;
  for (int f = 0; f < 10; ++f)
    script += fmt::format("0.2 finger down {} {}\n0.4 finger up {} {}\n", f + 100, at(f + 1),
                          f + 100, at(f + 1));
  const AppRun r = run(script, "--quit-after 0.5");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  std::vector<int> played = notes(r.out);
  std::sort(played.begin(), played.end());
  EXPECT_EQ(played, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << r.out;
}

TEST_F(AppWindowTest, MouseEventsMadeUpFromTouchesAreIgnored) {
  // SDL copies a finger into mouse events; only the finger may strike.
  const AppRun r = run(fmt::format("0.2 finger down 7 {0}\n0.2 mouse down {1} touch\n"
                                   "0.3 finger up 7 {0}\n0.3 mouse up {1} touch\n",
                                   at(2), at(6)),
                       "--quit-after 0.5");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  EXPECT_EQ(notes(r.out), std::vector<int>{2}) << r.out;
}

TEST_F(AppWindowTest, DigitKeysPlayTinesAndEscapeQuits) {
  const AppRun r = run("0.1 key down 4\n0.2 key up 4\n0.3 key down escape\n", "--quit-after 5");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  EXPECT_EQ(notes(r.out), std::vector<int>{4}) << r.out;
  EXPECT_EQ(r.out.find("frame 60 "), std::string::npos) << "Escape quits at 0.3 s";
}

TEST_F(AppWindowTest, WithoutAnAudioDeviceOneLineSaysSoAndPlayingGoesOn) {
  const AppRun r = run(fmt::format("0.2 mouse down {0}\n0.3 mouse up {0}\n", at(3)),
                       "--quit-after 0.5", "no-such-driver");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  EXPECT_EQ(notes(r.out), std::vector<int>{3}) << r.out;
  // One line about it (under the sanitizers their own report may follow).
  std::istringstream lines(r.errors);
  std::vector<std::string> aboutAudio;
  for (std::string line; std::getline(lines, line);)
    if (line.find("audio") != std::string::npos)
      aboutAudio.push_back(line);
  ASSERT_EQ(aboutAudio.size(), 1u) << r.errors;
  EXPECT_EQ(aboutAudio[0].rfind("kalimba-app: no audio", 0), 0u) << aboutAudio[0];
}

TEST_F(AppWindowTest, AResizeGivesTheWorldTheWindowsNewSize) {
  const auto shot = folder_ / "resized.png";
  const AppRun r = run("0.1 resize 1000 600\n",
                       fmt::format("--quit-after 0.4 --screenshot-at 0.3='{}'", shot.string()));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  EXPECT_NE(r.out.find("resize 1000 600"), std::string::npos) << r.out;
  const Image picture = readPng(shot);
  EXPECT_EQ(picture.width, 1000);
  EXPECT_EQ(picture.height, 600);
}

// Every press that struck a note is timed to the callback that first mixed it, once; a click
// beside the tines strikes nothing and is not counted.
TEST_F(AppWindowTest, TimingFollowsEachStrikeFromItsPressToTheSoundCard) {
  const AppRun r = run(fmt::format("0.2 mouse down {0}\n0.3 mouse up {0}\n0.4 mouse down 10 10\n"
                                   "0.5 mouse up 10 10\n0.6 key down 4\n0.7 key up 4\n",
                                   at(5)),
                       "--quit-after 1 --timing");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  EXPECT_EQ(notes(r.out), (std::vector<int>{5, 4})) << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m,
                                std::regex(R"(timing touch-to-sound: ([0-9]+) strikes \(([0-9]+) )"
                                           R"(notes without a press, ([0-9]+) not yet heard\))")))
      << r.out;
  // The dummy driver's thread keeps real time while fixed steps run faster: the last strike may
  // still be on its way to the callback when the app quits.
  EXPECT_EQ(std::stoi(m[1]) + std::stoi(m[3]), 2) << m[0];
  EXPECT_GE(std::stoi(m[1]), 1) << m[0];
  EXPECT_EQ(std::stoi(m[2]), 0) << m[0];
  for (const char* line :
       {"timing frames:", "timing our code outside GL:",
        "timing audio callback: driver dummy, 48000 Hz", "timing   callback time:"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(AppWindowTest, ScriptErrorsNameTheFileAndLine) {
  const AppRun r = run("0.1 mouse down 10 10\n0.2 mouse wiggle 1 2\n", "--quit-after 1");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.errors.find("input.txt:2: unknown action 'wiggle' for mouse"), std::string::npos)
      << r.errors;
}

} // namespace
} // namespace kalimba
