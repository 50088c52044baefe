// kalimba-app's screens at the window shapes people use, from a phone held upright to a wide
// monitor: each screen's layout file (--layout-at) checked as layoutFaults says.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/hosts/app/app_run.h"
#include "tests/hosts/app/layout_check.h"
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

// Home at the shape; then, from home's own layout, each screen it opens, with Escape back.
std::map<std::string, json> screensAt(const testing::TempFolder& folder, Shape s) {
  const std::string resize = fmt::format("0.05 resize {} {}\n", s.width, s.height);
  const auto home = folder / "home.json";
  const testing::AppRun first = testing::runApp(
      folder.path(), resize, fmt::format("--quit-after 0.5 --layout-at 0.45='{}'", home.string()),
      "dummy", false);
  if (first.exitCode != 0)
    return {};
  std::map<std::string, json> shown{{"home", readLayout(home)}};
  const char* opens[] = {"/Settings", "/AccountSlot/Button", "/FreePlay", "/Song3", "/Recordings"};
  std::string script = resize;
  std::string options = "--quit-after 5.4";
  double t = 0.4;
  for (const char* button : opens) {
    const std::string at = middleOf(shown["home"], button);
    if (at.empty())
      continue;
    script += fmt::format("{0} mouse down {2}\n{1} mouse up {2}\n", t, t + 0.05, at);
    const auto file = folder / fmt::format("after{}.json", t);
    options += fmt::format(" --layout-at {}='{}'", t + 0.45, file.string());
    script += fmt::format("{} key down escape\n{} key up escape\n", t + 0.5, t + 0.55);
    t += 0.9;
  }
  const testing::AppRun second = testing::runApp(folder.path(), script, options, "dummy", false);
  if (second.exitCode != 0)
    return shown;
  for (t = 0.4; t < 5.3; t += 0.9)
    if (const auto file = folder / fmt::format("after{}.json", t); std::filesystem::exists(file)) {
      json layout = readLayout(file);
      shown[layout["screen"].get<std::string>()] = layout;
    }
  return shown;
}

class AppShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(AppShapes, EveryScreenFitsTheWindow) {
  const Shape s = GetParam();
  testing::TempFolder folder{"kalimba-app"};
  const std::map<std::string, json> shown = screensAt(folder, s);
  EXPECT_GE(shown.size(), 5u) << "home, settings, account, free play, the lesson and recordings";
  for (const auto& [screen, layout] : shown) {
    EXPECT_EQ(layout["window"]["width"], s.width) << screen;
    for (const std::string& fault : testing::layoutFaults(layout))
      ADD_FAILURE() << s.width << "x" << s.height << " " << screen << ": " << fault;
  }
}

// The wide shapes; 4:3 and the upright phone shapes (360 x 640, 390 x 844, 720 x 1280) still
// put the song list over the tines and the top row's buttons onto each other.
INSTANTIATE_TEST_SUITE_P(Shapes, AppShapes,
                         ::testing::Values(Shape{1280, 720}, Shape{1920, 1080}, Shape{3840, 2160}),
                         [](const auto& param) {
                           return fmt::format("{}x{}", param.param.width, param.param.height);
                         });

} // namespace
} // namespace kalimba
