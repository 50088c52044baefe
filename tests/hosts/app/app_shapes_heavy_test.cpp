// kalimba-app's screens at the window shapes people use, from a phone held upright to a wide
// monitor, in one run of the app per shape: each screen's layout file (--layout-at) checked as
// layoutFaults says, and the picture of the same frame as pictureFaults says, so the file cannot
// list what was not drawn.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hosts/app/app_types.h"
#include "hosts/session/session.h"
#include "platform/data/scene_file.h"
#include "platform/input/screen.h"
#include "platform/render/image/png_file.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_rect.h"
#include "tests/hosts/app/app_run.h"
#include "tests/hosts/app/layout_check.h"
#include "tests/hosts/app/picture_check.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using nlohmann::json;

struct Shape {
  int width, height;
};

json readLayout(const std::filesystem::path& file) {
  std::ifstream in(file);
  return json::parse(in);
}

// The picture taken in the same frame as the layout file `file`.
std::filesystem::path pictureOf(const std::filesystem::path& file) {
  return std::filesystem::path(file).replace_extension(".png");
}

// A user with songs of their own, as many as home lists: copies of the shipped ones, the longest
// titles first.
void addUserSongs(const testing::TempFolder& folder) {
  const std::filesystem::path songs = folder / "data" / "songs";
  std::filesystem::create_directories(songs);
  const char* names[] = {"twinkle_twinkle", "mary_had_a_little_lamb", "scarborough_fair",
                         "brahms_lullaby",  "amazing_grace",          "auld_lang_syne",
                         "frere_jacques",   "london_bridge"};
  for (const char* name : names)
    std::filesystem::copy_file(std::filesystem::path(KALIMBA_CONTENT_DIR) / "songs" /
                                   (std::string(name) + ".json"),
                               songs / (std::string("my_") + name + ".json"));
}

// More MIDI files than the import screen's list shows at once, with long names; only listed,
// never read.
void addMidiFiles(const testing::TempFolder& folder) {
  const std::filesystem::path midi = folder / "data" / "midi";
  std::filesystem::create_directories(midi);
  for (int k = 0; k < 12; ++k)
    std::ofstream(midi / fmt::format("a_melody_with_a_rather_long_file_name_{}.mid", k)) << "MThd";
}

// Where a click lands on the control at `path` of `scene` at the shape (script pixels, origin
// bottom left): the scene laid out headless, as the app lays it out; empty when it has none.
std::string clickPoint(const std::string& scene, const std::string& path, Shape s) {
  app::registerAppTypes();
  host::HeadlessSession session;
  session.world().state<Screen>() = Screen{s.width, s.height};
  SceneFile::load(session.world(), session.assets(), scene);
  // The UI root takes its shape on a frame whose counter is a multiple of 3.
  session.world().step(4);
  const SceneObject* o = session.world().find(path);
  const UiRect* r = o ? o->getComponent<UiRect>() : nullptr;
  if (!r || !o->activeInHierarchy())
    return "";
  const Rect at = r->screenRect();
  return fmt::format("{:.1f} {:.1f}", at.x + at.width / 2, at.y + at.height / 2);
}

struct Shown {
  json layout;
  std::filesystem::path picture;
};

// One run of the app at the shape, with the user's songs and MIDI files: home, then each screen
// it opens (the sound panel from the settings over it), with Escape back, a layout file and a
// picture of each. Keyed by the screen each layout file names.
std::map<std::string, Shown> screensAt(const testing::TempFolder& folder, Shape s) {
  addUserSongs(folder);
  addMidiFiles(folder);
  const std::string home = "scenes/home17.json";
  struct Visit {
    std::string scene, path; // the control clicked; empty: Escape
    bool look;               // a layout file and a picture of what it opens
  };
  const Visit visits[] = {
      {home, "HomeUI/Settings", true},
      {"scenes/settings.json", "SettingsUI/Box/Sound", true},
      {"", "", false},
      {"", "", false},
      {home, "HomeUI/AccountSlot/Button", true},
      {"", "", false},
      {home, "HomeUI/FreePlay", true},
      {"", "", false},
      {home, "HomeUI/SongsList/Song0", true},
      {"", "", false},
      {home, "HomeUI/Recordings", true},
      {"", "", false},
      {home, "HomeUI/ImportMidi", true},
  };
  std::string script = fmt::format("0.05 resize {} {}\n", s.width, s.height);
  std::vector<std::filesystem::path> files{folder / "home.json"};
  std::string options = fmt::format("--layout-at 0.45='{}' --screenshot-at 0.45='{}'",
                                    files[0].string(), pictureOf(files[0]).string());
  // Each visit: a click (or Escape), and what it opens laid out kLook later, when its panel has
  // faded in.
  constexpr double kVisit = 0.3, kLook = 0.25;
  double t = 0.5;
  for (const Visit& v : visits) {
    if (v.path.empty()) {
      script += fmt::format("{} key down escape\n{} key up escape\n", t, t + 0.05);
    } else {
      const std::string at = clickPoint(v.scene, v.path, s);
      if (at.empty())
        ADD_FAILURE() << v.path << " is not on " << v.scene << " at " << s.width << "x" << s.height;
      script += fmt::format("{0} mouse down {2}\n{1} mouse up {2}\n", t, t + 0.05, at);
    }
    if (v.look) {
      files.push_back(folder / fmt::format("after{}.json", files.size()));
      options += fmt::format(" --layout-at {0}='{1}' --screenshot-at {0}='{2}'", t + kLook,
                             files.back().string(), pictureOf(files.back()).string());
    }
    t += kVisit;
  }
  options += fmt::format(" --quit-after {}", t);
  const testing::AppRun run = testing::runApp(folder.path(), script, options, "dummy", false);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  std::map<std::string, Shown> shown;
  for (const auto& file : files)
    if (std::filesystem::exists(file)) {
      json layout = readLayout(file);
      shown[layout["screen"].get<std::string>()] = {layout, pictureOf(file)};
    }
  return shown;
}

// The lists that scroll: their rows are a finger's height at every shape.
const std::vector<std::string> kLists = {"HomeUI/SongsList", "HomeUI/YourSongsList",
                                         "RecordingsUI/Takes", "ImportUI/Files"};

// The screens whose every control is a finger's height at every shape.
const std::set<std::string> kFingerSized = {"home",     "account", "recordings", "import",
                                            "settings", "sound",   "play",       "lesson"};

class AppShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(AppShapes, EveryScreenFitsTheWindow) {
  const Shape s = GetParam();
  testing::TempFolder folder{"kalimba-app"};
  const std::map<std::string, Shown> shown = screensAt(folder, s);
  std::string names;
  for (const auto& [screen, at] : shown)
    names += " " + screen;
  EXPECT_EQ(shown.size(), 8u) << "home, settings, sound, account, free play, the lesson, "
                                 "recordings and the MIDI import; shown:"
                              << names;
  for (const auto& [screen, at] : shown) {
    EXPECT_EQ(at.layout["window"]["width"], s.width) << screen;
    for (const std::string& fault : testing::layoutFaults(at.layout))
      ADD_FAILURE() << s.width << "x" << s.height << " " << screen << ": " << fault;
    for (const std::string& fault : testing::pictureFaults(at.layout, readPng(at.picture)))
      ADD_FAILURE() << s.width << "x" << s.height << " " << screen << " (picture): " << fault;
    for (const std::string& fault : testing::rowFaults(at.layout, kLists))
      ADD_FAILURE() << s.width << "x" << s.height << " " << screen << ": " << fault;
    if (kFingerSized.contains(screen))
      for (const std::string& fault : testing::controlFaults(at.layout))
        ADD_FAILURE() << s.width << "x" << s.height << " " << screen << ": " << fault;
  }
}

// From a phone held upright to a wide monitor.
INSTANTIATE_TEST_SUITE_P(Shapes, AppShapes,
                         ::testing::Values(Shape{360, 640}, Shape{390, 844}, Shape{720, 1280},
                                           Shape{1024, 768}, Shape{1280, 720}, Shape{1920, 1080},
                                           Shape{3840, 2160}),
                         [](const auto& param) {
                           return fmt::format("{}x{}", param.param.width, param.param.height);
                         });

} // namespace
} // namespace kalimba
