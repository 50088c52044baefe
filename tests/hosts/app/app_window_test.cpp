// kalimba-app end to end in a virtual display: scripted input goes through SDL's event queue,
// notes, screens and screenshots come out. Each run has its own display (xvfb-run -a), SDL's dummy
// audio driver and its own data folder (settings, analytics), and frames advance by a fixed step.
// An app start costs about a second, so one run shows several behaviours.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hosts/session/session.h"
#include "instrument/note_controller.h"
#include "platform/data/settings_store.h"
#include "platform/render/image/png_file.h"
#include "platform/scene/world.h"
#include "tests/hosts/app/app_run.h"
#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using testing::runCommand;

using testing::AppRun;
using testing::laidOut;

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
  static std::string at(Vector2 p) { return fmt::format("{:.1f} {:.1f}", p.x, p.y); }
  static std::string click(double time, Vector2 p) {
    return fmt::format("{0} mouse down {2}\n{1} mouse up {2}\n", time, time + 0.05, at(p));
  }
  static std::string escape(double time) {
    return fmt::format("{} key down escape\n{} key up escape\n", time, time + 0.05);
  }

  // A point inside the rectangle clear of a centred label's text.
  static Vector2 margin(Rect r) { return {r.x + 6, r.y + 6}; }
  static Vector2 centre(Rect r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

  // The pixel at screen point p (origin bottom left) as 0xRRGGBB.
  static std::uint32_t pixel(const Image& picture, Vector2 p) {
    const auto x = static_cast<std::size_t>(p.x);
    const auto y = static_cast<std::size_t>(picture.height - 1 - static_cast<int>(p.y));
    const std::uint8_t* c = &picture.rgba[(y * static_cast<std::size_t>(picture.width) + x) * 4];
    return static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[2];
  }
  // Each channel within a few steps of the scene's colour (0 to 1).
  static bool near(std::uint32_t rgb, std::array<float, 3> colour) {
    for (int c = 0; c < 3; ++c) {
      const int got = static_cast<int>(rgb >> (16 - 8 * c) & 0xff);
      if (std::abs(got - static_cast<int>(colour[static_cast<std::size_t>(c)] * 255 + 0.5f)) > 6)
        return false;
    }
    return true;
  }
  static constexpr std::array<float, 3> kButton{0.25f, 0.55f, 0.95f};
  static constexpr std::array<float, 3> kChosen{0.95f, 0.62f, 0.18f};

  // The screens the trace shows, in order.
  static std::vector<std::string> screens(const std::string& trace) {
    std::vector<std::string> names;
    const std::regex line(R"(^screen (\S+)$)", std::regex::multiline);
    for (std::sregex_iterator it(trace.begin(), trace.end(), line), end; it != end; ++it)
      names.push_back((*it)[1]);
    return names;
  }
  std::filesystem::path data() const { return folder_ / "data"; }

  AppRun run(const std::string& script, const std::string& options,
             const std::string& audioDriver = "dummy") {
    return testing::runApp(folder_.path(), script, options, audioDriver);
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

TEST_F(AppWindowTest, HomeShowsTheModelAndItsButtonsWhereTheSceneLaysThemOut) {
  const auto shot = folder_ / "shot.png";
  const AppRun r = run(fmt::format("0.2 mouse down {0}\n0.3 mouse up {0}\n", at(5)),
                       fmt::format("--quit-after 0.6 --screenshot-at 0.5='{}'", shot.string()));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  EXPECT_EQ(notes(r.out), std::vector<int>{5}) << r.out;
  EXPECT_EQ(screens(r.out), std::vector<std::string>{"home"}) << r.out;
  EXPECT_NE(r.out.find("frame 36 0.600"), std::string::npos) << "fixed 1/60 s frames";

  const Image picture = readPng(shot);
  ASSERT_EQ(picture.width, 1280);
  ASSERT_EQ(picture.height, 720);
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4 * 97)
    colours.insert(static_cast<std::uint32_t>(picture.rgba[i]) << 16 |
                   static_cast<std::uint32_t>(picture.rgba[i + 1]) << 8 | picture.rgba[i + 2]);
  EXPECT_GT(colours.size(), 20u) << "the board and tines, not one flat colour";
  // The buttons where the home scene lays them out, the stored model's one marked as chosen.
  for (const char* button : {"HomeUI/Settings", "HomeUI/Model11", "HomeUI/SongsList/Song0"})
    EXPECT_TRUE(near(pixel(picture, margin(laidOut("scenes/home17.json", button))), kButton))
        << button;
  EXPECT_TRUE(
      near(pixel(picture, margin(laidOut("scenes/home17.json", "HomeUI/Model17"))), kChosen));
  // Where a tine's point projects there is metal, neither board nor button: about grey.
  const std::uint32_t tine = pixel(picture, tinePoints()[8]);
  const int red = static_cast<int>(tine >> 16), blue = static_cast<int>(tine & 0xff);
  EXPECT_LT(std::abs(red - blue), 40) << std::hex << tine;
}

// On the settings panel over home a click on a button lying over a tine is one click and no
// note; Escape closes the panel back to home, now in swipe mode: a click on a tine plays nothing
// and a steep drag across three tines plays them from left to right. Escape on home quits.
TEST_F(AppWindowTest, PanelButtonsClickOnceOverTinesEscapeGoesBackAndSwipesPlayInOrder) {
  const Rect swipe = laidOut("scenes/settings.json", "SettingsUI/Box/Gesture1");
  std::vector<Vector2> byX = tinePoints();
  std::sort(byX.begin(), byX.end(), [](Vector2 a, Vector2 b) { return a.x < b.x; });
  const auto over = std::find_if(byX.begin(), byX.end(), [&](Vector2 p) {
    return p.x > swipe.x + 4 && p.x < swipe.x + swipe.width - 4;
  });
  ASSERT_NE(over, byX.end()) << "the Swipe button lies over a tine";
  const Vector2 onTine{over->x, swipe.y + swipe.height / 2};

  // The drag: from left of the 8th tine from the left to right of the 10th, steeply down.
  const Vector2 from{byX[7].x - 20, byX[7].y + 120}, to{byX[9].x + 20, byX[7].y - 180};
  std::string script = click(0.2, centre(laidOut("scenes/home17.json", "HomeUI/Settings")));
  // A click on a tine plays nothing in swipe mode: no stroke.
  script += click(0.5, onTine) + escape(0.8) + click(0.9, tinePoints()[4]);
  script += fmt::format("1.0 mouse down {}\n", at(from));
  for (int i = 1; i <= 18; ++i)
    script += fmt::format("{:.4f} mouse move {}\n", 1.0 + i / 60.0,
                          at(from + (to - from) * (static_cast<float>(i) / 18)));
  script += fmt::format("1.32 mouse up {}\n", at(to)) + escape(1.6);
  const AppRun r = run(script, "--quit-after 5");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  EXPECT_EQ(screens(r.out), (std::vector<std::string>{"home", "settings", "home"})) << r.out;

  // Tab numbers of the three tines, left to right.
  std::vector<int> expected;
  for (int i = 7; i <= 9; ++i)
    expected.push_back(static_cast<int>(
        std::find(tinePoints().begin(), tinePoints().end(), byX[static_cast<std::size_t>(i)]) -
        tinePoints().begin() + 1));
  EXPECT_EQ(notes(r.out), expected) << "none from the clicks\n" << r.out;
  EXPECT_EQ(r.out.find("frame 120 "), std::string::npos) << "Escape on home quits at 1.6 s";

  // One analytics line for each click, and the choice kept in the data folder's settings.
  const std::string analytics = testing::readTextFile(data() / "analytics.jsonl");
  EXPECT_EQ(std::count(analytics.begin(), analytics.end(), '\n'), 2) << analytics;
  EXPECT_NE(analytics.find("Gesture=1"), std::string::npos) << analytics;
  const std::string settings = testing::readTextFile(SettingsStore::fileIn(data()));
  EXPECT_NE(settings.find("Gesture=1"), std::string::npos) << settings;
}

// A song of the list opens its lesson; a resize lays the lesson's UI out for the new size, and
// Escape goes home.
TEST_F(AppWindowTest, ASongOpensItsLessonAResizeRelaysItAndEscapeGoesHome) {
  const auto shot = folder_ / "resized.png";
  const std::string script =
      click(0.2, centre(laidOut("scenes/home17.json", "HomeUI/SongsList/Song3"))) +
      "0.5 resize 1000 600\n" + escape(1.0);
  const AppRun r =
      run(script, fmt::format("--quit-after 1.3 --screenshot-at 0.9='{}'", shot.string()));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  EXPECT_EQ(screens(r.out), (std::vector<std::string>{"home", "lesson", "home"})) << r.out;
  EXPECT_NE(r.out.find("resize 1000 600"), std::string::npos) << r.out;
  const Image picture = readPng(shot);
  ASSERT_EQ(picture.width, 1000);
  ASSERT_EQ(picture.height, 600);
  for (const char* button : {"LessonUI/Settings", "LessonUI/Back", "LessonUI/HintsOff"}) {
    const Rect placed = laidOut("scenes/lesson_screen.json", button, 1000, 600);
    EXPECT_LT(placed.y + placed.height, 600.5f) << button << " inside the smaller window";
    EXPECT_TRUE(near(pixel(picture, margin(placed)), kButton) ||
                near(pixel(picture, margin(placed)), kChosen))
        << button << " at " << at(margin(placed)) << ": " << std::hex
        << pixel(picture, margin(placed));
  }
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

// --data-dir wins over KALIMBA_DATA; the app scene's SetFramerate (60 a second, Vsync 0) is what
// the window would be asked for: no vertical sync.
TEST_F(AppWindowTest, DigitKeysPlayTinesEscapeQuitsAndTheDataDirAndTheScenesPaceAreTaken) {
  const std::filesystem::path chosen = folder_ / "chosen";
  const AppRun r = run("0.1 key down 4\n0.2 key up 4\n0.3 key down escape\n",
                       fmt::format("--quit-after 5 --data-dir '{}'", chosen.string()));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  EXPECT_EQ(notes(r.out), std::vector<int>{4}) << r.out;
  EXPECT_EQ(r.out.find("frame 60 "), std::string::npos) << "Escape quits at 0.3 s";
  EXPECT_TRUE(std::filesystem::is_directory(chosen));
  EXPECT_FALSE(std::filesystem::exists(data()));
  const std::regex pace(R"(^pace [0-9.]+ 60 fps, vsync 0 )", std::regex::multiline);
  EXPECT_TRUE(std::regex_search(r.out, pace)) << r.out;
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

// Started as a user starts it, the app prints nothing: the log's lines (the backend's start, a
// strike's) go to its log file in the data folder, and onto standard error with --verbose.
TEST_F(AppWindowTest, APlainStartPrintsNothingAndKeepsTheLogInTheDataFolder) {
  const std::string script = "0.2 key down 1\n0.25 key up 1\n";
  const AppRun plain = testing::runApp(folder_.path(), script, "--quit-after 0.5", "dummy", false);
  ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.errors;
  EXPECT_EQ(plain.out, "");
  // Under the sanitizers their own report may follow.
  const std::string ownErrors =
      plain.errors.substr(0, std::min(plain.errors.find("-----"), plain.errors.find("==")));
  EXPECT_EQ(ownErrors, "") << plain.errors;
  const std::string logged = testing::readTextFile(data() / "logs" / "kalimba-app.log");
  for (const char* line :
       {"Initialize backend \n", "Received Registration Token: \n", "Added notes: 1\n"})
    EXPECT_NE(logged.find(line), std::string::npos) << line << "\n" << logged;

  const AppRun verbose =
      testing::runApp(folder_.path(), script, "--quit-after 0.5 --verbose", "dummy", false);
  ASSERT_EQ(verbose.exitCode, 0) << verbose.out << verbose.errors;
  EXPECT_EQ(verbose.out, "");
  EXPECT_NE(verbose.errors.find("Added notes: 1\n"), std::string::npos) << verbose.errors;
}

// Ctrl and a letter edit the focused field through SDL: the text cut from the e-mail field is
// pasted back twice, then once into the password field, from the desktop's clipboard.
TEST_F(AppWindowTest, TextFieldsSelectAllCutAndPasteWithTheControlKeys) {
  const std::string box = "Account/UserRegistrationScreen/Panel/Box/";
  auto keys = [](double time, const char* key) {
    return fmt::format("{} key down {}\n{} key up {}\n", time, key, time + 0.05, key);
  };
  std::string script =
      click(0.3, centre(laidOut("scenes/home17.json", "HomeUI/AccountSlot/Button")));
  script += click(0.8, centre(laidOut("scenes/account.json", box + "First/Login")));
  script += click(1.3, centre(laidOut("scenes/account.json", box + "Login/Email")));
  script += "1.5 text abc\n" + keys(1.6, "ctrl-a") + keys(1.7, "ctrl-x") + keys(1.8, "ctrl-v") +
            keys(1.9, "ctrl-v");
  script += click(2.0, centre(laidOut("scenes/account.json", box + "Login/Password")));
  script += keys(2.2, "ctrl-v");
  const std::filesystem::path layout = folder_.path() / "layout.json";
  const AppRun r =
      run(script, fmt::format("--quit-after 2.5 --layout-at 2.4='{}'", layout.string()));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  const nlohmann::json shown = nlohmann::json::parse(testing::readTextFile(layout));
  std::map<std::string, std::string> texts;
  for (const nlohmann::json& e : shown["elements"])
    texts[e["name"].get<std::string>()] = e["text"].get<std::string>();
  EXPECT_EQ(texts[box + "Login/Email"], "abcabc");
  EXPECT_EQ(texts[box + "Login/Password"], "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2")
      << "three characters pasted";
}

TEST_F(AppWindowTest, ScriptErrorsNameTheFileAndLine) {
  const AppRun r = run("0.1 mouse down 10 10\n0.2 mouse wiggle 1 2\n", "--quit-after 1");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.errors.find("input.txt:2: unknown action 'wiggle' for mouse"), std::string::npos)
      << r.errors;
}

} // namespace
} // namespace kalimba
