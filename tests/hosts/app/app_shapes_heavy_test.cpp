// kalimba-app's screens at the window shapes people use, from a phone held upright to a wide
// monitor: each screen's layout file (--layout-at) checked as layoutFaults says, and the picture
// of the same frame as pictureFaults says, so the file cannot list what was not drawn.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/render/image/png_file.h"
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

// The script point (pixels from the bottom left) at the middle of the element named `suffix`.
std::string middleOf(const json& layout, const std::string& suffix) {
  const float height = layout["window"]["height"].get<float>();
  for (const json& e : layout["elements"])
    if (e["name"].get<std::string>().ends_with(suffix)) {
      const Rect r = testing::layoutRect(e["rect"]);
      return fmt::format("{:.1f} {:.1f}", r.x + r.width / 2, height - (r.y + r.height / 2));
    }
  return "";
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

// As many MIDI files as the import screen lists, with long names; only listed, never read.
void addMidiFiles(const testing::TempFolder& folder) {
  const std::filesystem::path midi = folder / "data" / "midi";
  std::filesystem::create_directories(midi);
  for (int k = 0; k < 8; ++k)
    std::ofstream(midi / fmt::format("a_melody_with_a_rather_long_file_name_{}.mid", k)) << "MThd";
}

// Home at the shape, with the user's songs; then, from home's own layout, each screen it opens,
// with Escape back.
struct Shown {
  json layout;
  std::filesystem::path picture;
};

std::map<std::string, Shown> screensAt(const testing::TempFolder& folder, Shape s) {
  addUserSongs(folder);
  addMidiFiles(folder);
  const std::string resize = fmt::format("0.05 resize {} {}\n", s.width, s.height);
  const auto home = folder / "home.json";
  const testing::AppRun first = testing::runApp(
      folder.path(), resize,
      fmt::format("--quit-after 0.5 --layout-at 0.45='{}' --screenshot-at 0.45='{}'", home.string(),
                  pictureOf(home).string()),
      "dummy", false);
  if (first.exitCode != 0)
    return {};
  std::map<std::string, Shown> shown{{"home", {readLayout(home), pictureOf(home)}}};
  const char* opens[] = {"/Settings", "/AccountSlot/Button", "/FreePlay",
                         "/Song3",    "/Recordings",         "/ImportMidi"};
  std::string script = resize;
  std::string options = "--quit-after 6.3";
  double t = 0.4;
  for (const char* button : opens) {
    const std::string at = middleOf(shown["home"].layout, button);
    if (at.empty())
      continue;
    script += fmt::format("{0} mouse down {2}\n{1} mouse up {2}\n", t, t + 0.05, at);
    const auto file = folder / fmt::format("after{}.json", t);
    options += fmt::format(" --layout-at {0}='{1}' --screenshot-at {0}='{2}'", t + 0.45,
                           file.string(), pictureOf(file).string());
    script += fmt::format("{} key down escape\n{} key up escape\n", t + 0.5, t + 0.55);
    t += 0.9;
  }
  const testing::AppRun second = testing::runApp(folder.path(), script, options, "dummy", false);
  if (second.exitCode != 0)
    return shown;
  for (t = 0.4; t < 6.2; t += 0.9)
    if (const auto file = folder / fmt::format("after{}.json", t); std::filesystem::exists(file)) {
      json layout = readLayout(file);
      shown[layout["screen"].get<std::string>()] = {layout, pictureOf(file)};
    }
  return shown;
}

class AppShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(AppShapes, EveryScreenFitsTheWindow) {
  const Shape s = GetParam();
  testing::TempFolder folder{"kalimba-app"};
  const std::map<std::string, Shown> shown = screensAt(folder, s);
  EXPECT_GE(shown.size(), 6u)
      << "home, settings, account, free play, the lesson, recordings and the MIDI import";
  for (const auto& [screen, at] : shown) {
    EXPECT_EQ(at.layout["window"]["width"], s.width) << screen;
    for (const std::string& fault : testing::layoutFaults(at.layout))
      ADD_FAILURE() << s.width << "x" << s.height << " " << screen << ": " << fault;
    for (const std::string& fault : testing::pictureFaults(at.layout, readPng(at.picture)))
      ADD_FAILURE() << s.width << "x" << s.height << " " << screen << " (picture): " << fault;
  }
}

// The sound panel at the shape, opened from the settings panel over home at the places their
// layouts in `shown` give; empty when a button is not there.
std::optional<json> soundPanelAt(const testing::TempFolder& folder, Shape s,
                                 const std::map<std::string, Shown>& shown) {
  if (!shown.contains("home") || !shown.contains("settings"))
    return std::nullopt;
  const std::string settings = middleOf(shown.at("home").layout, "/Settings");
  const std::string sound = middleOf(shown.at("settings").layout, "/Sound");
  if (settings.empty() || sound.empty())
    return std::nullopt;
  const auto file = folder / "sound.json";
  const std::string script =
      fmt::format("0.05 resize {0} {1}\n0.4 mouse down {2}\n0.45 mouse up {2}\n"
                  "0.9 mouse down {3}\n0.95 mouse up {3}\n",
                  s.width, s.height, settings, sound);
  const testing::AppRun run = testing::runApp(
      folder.path(), script, fmt::format("--quit-after 1.5 --layout-at 1.4='{}'", file.string()),
      "dummy", false);
  if (run.exitCode != 0 || !std::filesystem::exists(file))
    return std::nullopt;
  return readLayout(file);
}

TEST_P(AppShapes, TheSoundPanelFitsTheWindow) {
  const Shape s = GetParam();
  testing::TempFolder folder{"kalimba-app"};
  const std::optional<json> layout = soundPanelAt(folder, s, screensAt(folder, s));
  ASSERT_TRUE(layout) << "the sound panel did not open";
  EXPECT_EQ((*layout)["screen"], "sound");
  for (const std::string& fault : testing::layoutFaults(*layout))
    ADD_FAILURE() << s.width << "x" << s.height << " sound: " << fault;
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
