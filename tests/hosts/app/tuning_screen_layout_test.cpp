// The tuning screen of the largest model in kalimba-app, opened from home's settings, at a wide,
// a 4:3 and an upright window: its layout file (--layout-at) checked as layoutFaults says, so no
// control covers a tine or another control, at 1280 x 720 every control a finger's width, and on a
// phone held upright a finger's height.
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/math/rect.h"
#include "tests/hosts/app/app_run.h"
#include "tests/hosts/app/layout_check.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using nlohmann::json;

// One run: opened at 1280 x 720, then the window resized to 4:3 and to a phone's shape upright, a
// layout file at each.
TEST(TuningScreenLayout, TheColumnsOfTwentyOneTinesFitBesideTheTinesAtEachShape) {
  struct Shape {
    int width, height;
  };
  const Shape shapes[] = {{1280, 720}, {1024, 768}, {360, 640}};
  testing::TempFolder folder{"kalimba-app"};
  std::filesystem::create_directories(folder / "data");
  std::ofstream(folder / "data" / "settings.txt") << "kalimba-settings 1\nModel=21\n";
  // The script's points and laidOut's rectangles both count from the bottom left.
  auto middle = [](const std::string& scene, const std::string& path) {
    const Rect r = testing::laidOut(scene, path, 1280, 720);
    return fmt::format("{:.1f} {:.1f}", r.x + r.width / 2, r.y + r.height / 2);
  };
  std::string script = fmt::format("0.05 resize 1280 720\n0.4 mouse down {0}\n0.45 mouse up {0}\n"
                                   "0.8 mouse down {1}\n0.85 mouse up {1}\n"
                                   "1.0 mouse down {2}\n1.05 mouse up {2}\n",
                                   middle("scenes/home21.json", "HomeUI/Settings"),
                                   middle("scenes/settings.json", "SettingsUI/Box/TuneTines"),
                                   middle("scenes/tuning21.json", "TuningUI/Tine2Up"));
  std::string options = "--quit-after 2.2";
  double t = 1.3;
  for (const Shape& s : shapes) {
    script += fmt::format("{} resize {} {}\n", t - 0.2, s.width, s.height);
    options +=
        fmt::format(" --layout-at {}='{}'", t, (folder / fmt::format("{}.json", s.width)).string());
    t += 0.4;
  }
  const testing::AppRun r = testing::runApp(folder.path(), script, options, "dummy", false);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  for (const Shape& s : shapes) {
    std::ifstream in(folder / fmt::format("{}.json", s.width));
    const json file = json::parse(in);
    ASSERT_EQ(file["screen"], "tuning");
    ASSERT_EQ(file["window"]["width"], s.width);
    EXPECT_EQ(file["tines"].size(), 21u);
    for (const std::string& fault : testing::layoutFaults(file))
      ADD_FAILURE() << s.width << "x" << s.height << ": " << fault;
    // The line says what the change did, as drawn (a text that does not fit is drawn shortened).
    for (const json& e : file["elements"]) {
      if (e["name"] == "TuningUI/Status") {
        EXPECT_EQ(e["text"], "Tab 3 plays F4") << s.width << "x" << s.height;
      }
    }
    int controls = 0;
    for (const json& e : file["elements"]) {
      if (e["interactive"] != true)
        continue;
      ++controls;
      const Rect rect = testing::layoutRect(e["rect"]);
      if (s.width == 1280) {
        EXPECT_TRUE(rect.width >= 40 && rect.height >= 40)
            << e["name"] << " is " << rect.width << " x " << rect.height;
      }
    }
    // On a phone held upright every control is a finger's height.
    if (s.width == 360)
      for (const std::string& fault : testing::controlFaults(file))
        ADD_FAILURE() << "360x640: " << fault;
    EXPECT_GE(controls, 2 + 21 * 3) << "Back, Reset, and each tine's raise, note and lower";
  }
}

} // namespace
} // namespace kalimba
