// kalimba-app's layout files (--layout-at): what a user sees, as the frame drew it, checked
// against the picture of the same frame; and text typed by a script into the focused input.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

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

json readJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return json::parse(in);
}

Rect rectOf(const json& r) {
  return {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
}

// The account screen's log-in page, an address typed into its e-mail field: the file names the
// screen and the field with what it shows, every text it lists was drawn where it says (ink on
// the element's own colour), and the model's tines are listed by tab number.
TEST(AppLayout, TheFileShowsWhatWasDrawnAndTypedTextReachesTheFocusedInput) {
  testing::TempFolder folder{"kalimba-app"};
  const auto layout = folder / "layout.json";
  const auto shot = folder / "shot.png";
  // Account (top left), then "Log in", then the e-mail field, as the 1280 x 720 window shows them.
  const std::string script = "0.3 mouse down 220 685\n0.35 mouse up 220 685\n"
                             "0.9 mouse down 640 300\n0.95 mouse up 640 300\n"
                             "1.3 mouse down 700 480\n1.35 mouse up 700 480\n"
                             "1.4 text me@example.com #1\n";
  const testing::AppRun r =
      testing::runApp(folder.path(), script,
                      fmt::format("--quit-after 1.6 --layout-at 1.5='{}' --screenshot-at 1.5='{}'",
                                  layout.string(), shot.string()));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  const json file = readJson(layout);
  EXPECT_EQ(file["window"]["width"], 1280);
  EXPECT_EQ(file["window"]["height"], 720);
  EXPECT_EQ(file["screen"], "account");

  const Image picture = readPng(shot);
  bool sawEmail = false;
  for (const json& e : file["elements"]) {
    const std::string name = e["name"];
    if (name.ends_with("/Login/Email")) {
      sawEmail = true;
      EXPECT_EQ(e["kind"], "input");
      EXPECT_EQ(e["interactive"], true);
      EXPECT_EQ(e["text"], "me@example.com #1");
    }
    const Rect rect = rectOf(e["rect"]);
    const Rect ink = rectOf(e["textRect"]);
    if (e["text"] == "" || e["kind"] == "label" || ink.width < 4)
      continue;
    // The control's own colour just inside its corner, and its text's ink differing from it.
    const std::uint32_t face = testing::pixelAt(picture, rect.x + 2, rect.y + 2);
    EXPECT_TRUE(testing::inkIn(picture, ink, face)) << name << " says it drew " << e["text"];
  }
  EXPECT_TRUE(sawEmail) << file.dump(1);

  ASSERT_EQ(file["tines"].size(), 17u);
  for (std::size_t i = 0; i < file["tines"].size(); ++i) {
    const json& tine = file["tines"][i];
    EXPECT_GE(tine["tab"], 1);
    EXPECT_LE(tine["tab"], 17);
  }
}

// A lesson with the hints' numbers on, its markers travelling: both are listed as overlays, over
// the tines on purpose and never interactive, seen only as far as they are on the screen, and
// the layout has no fault for them.
TEST(AppLayout, HintsAndMarkersAreOverlays) {
  testing::TempFolder folder{"kalimba-app"};
  const auto layout = folder / "layout.json";
  // A song of the home list, then "1 2 3" of the lesson's hints and Play, as 1280 x 720 shows
  // them.
  const std::string script = "0.3 mouse down 145 442\n0.35 mouse up 145 442\n"
                             "0.9 mouse down 145 183\n0.95 mouse up 145 183\n"
                             "1.0 mouse down 145 615\n1.05 mouse up 145 615\n";
  const testing::AppRun r = testing::runApp(
      folder.path(), script, fmt::format("--quit-after 1.6 --layout-at 1.5='{}'", layout.string()));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.errors;
  const json file = readJson(layout);
  ASSERT_EQ(file["screen"], "lesson");
  int numbers = 0, markers = 0;
  for (const json& e : file["elements"]) {
    if (e["kind"] != "overlay")
      continue;
    const std::string name = e["name"];
    EXPECT_EQ(e["interactive"], false) << name;
    const Rect rect = rectOf(e["rect"]);
    EXPECT_TRUE(testing::layoutInside(rect, {0, 0, 1280, 720})) << name;
    if (name.ends_with("/Numbers")) {
      ++numbers;
      EXPECT_EQ(e["text"], "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17");
      bool overTines = false;
      for (const json& t : file["tines"])
        overTines = overTines || testing::layoutOverlap(rect, rectOf(t["rect"]));
      EXPECT_TRUE(overTines) << name;
    }
    if (name.find("/Markers/") != std::string::npos)
      ++markers;
  }
  EXPECT_EQ(numbers, 1) << file.dump(1);
  EXPECT_GE(markers, 1) << "the song plays once Play is pressed";
  for (const std::string& fault : testing::layoutFaults(file))
    ADD_FAILURE() << fault;
}

} // namespace
} // namespace kalimba
