#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/app_folders.h"
#include "platform/data/assets.h"
#include "tabs/tabs.h"
#include "tabs/tabs_types.h"

namespace kalimba {
namespace {

// The 17-tine model in tine order: C major from C4 up; the 11- and 15-tine models are its
// lowest 11 and 15 tines.
const char* const kTinePitch[17] = {"C4", "D4", "E4", "F4", "G4", "A4", "B4", "C5", "D5",
                                    "E5", "F5", "G5", "A5", "B5", "C6", "D6", "E6"};

struct Expected {
  int tines;
  // The melody's pitches in order, "-" for a rest, written from the tune itself.
  const char* notes;
};

// One entry per file of content/songs.
const std::map<std::string, Expected> kSongs = {
    {"ode_to_joy.json",
     {15, "E5 E5 F5 G5 G5 F5 E5 D5 C5 C5 D5 E5 E5 D5 D5 "
          "E5 E5 F5 G5 G5 F5 E5 D5 C5 C5 D5 E5 D5 C5 C5 "
          "D5 D5 E5 C5 D5 E5 F5 E5 C5 D5 E5 F5 E5 D5 C5 D5 G4 "
          "E5 E5 F5 G5 G5 F5 E5 D5 C5 C5 D5 E5 D5 C5 C5"}},
    {"twinkle_twinkle.json",
     {11, "C4 C4 G4 G4 A4 A4 G4 F4 F4 E4 E4 D4 D4 C4 "
          "G4 G4 F4 F4 E4 E4 D4 G4 G4 F4 F4 E4 E4 D4 "
          "C4 C4 G4 G4 A4 A4 G4 F4 F4 E4 E4 D4 D4 C4"}},
    {"frere_jacques.json",
     {17, "C5 D5 E5 C5 C5 D5 E5 C5 E5 F5 G5 E5 F5 G5 "
          "G5 A5 G5 F5 E5 C5 G5 A5 G5 F5 E5 C5 C5 G4 C5 C5 G4 C5"}},
    {"mary_had_a_little_lamb.json",
     {11, "E4 D4 C4 D4 E4 E4 E4 D4 D4 D4 E4 G4 G4 "
          "E4 D4 C4 D4 E4 E4 E4 E4 D4 D4 E4 D4 C4"}},
    {"amazing_grace.json",
     {17, "G4 C5 E5 C5 E5 D5 C5 A4 G4 G4 C5 E5 C5 E5 D5 G5 "
          "E5 G5 E5 C5 E5 D5 C5 A4 G4 G4 C5 E5 C5 E5 D5 C5"}},
    {"jingle_bells.json",
     {15, "E5 E5 E5 E5 E5 E5 E5 G5 C5 D5 E5 "
          "F5 F5 F5 F5 F5 E5 E5 E5 E5 E5 D5 D5 E5 D5 G5 "
          "E5 E5 E5 E5 E5 E5 E5 G5 C5 D5 E5 "
          "F5 F5 F5 F5 F5 E5 E5 E5 E5 G5 G5 F5 D5 C5"}},
    {"brahms_lullaby.json",
     {11, "E4 E4 G4 E4 E4 G4 E4 G4 C5 B4 A4 A4 G4 "
          "D4 E4 F4 D4 D4 E4 F4 D4 F4 B4 A4 G4 B4 C5 "
          "C4 C4 C5 A4 F4 G4 E4 C4 F4 G4 A4 G4 "
          "C4 C4 C5 A4 F4 G4 E4 C4 F4 E4 D4 C4"}},
    {"silent_night.json",
     {11, "G4 A4 G4 E4 G4 A4 G4 E4 D5 D5 B4 C5 C5 G4 "
          "A4 A4 C5 B4 A4 G4 A4 G4 E4 A4 A4 C5 B4 A4 G4 A4 G4 E4 "
          "D5 D5 F5 D5 B4 C5 E5 C5 G4 E4 G4 F4 D4 C4"}},
    {"scarborough_fair.json",
     {11, "D4 D4 A4 A4 E4 F4 E4 D4 - A4 C5 D5 C5 A4 B4 G4 A4 A4 "
          "- D5 D5 D5 C5 A4 A4 G4 F4 E4 C4 D4 A4 G4 F4 E4 D4 C4 D4"}},
    {"auld_lang_syne.json",
     {15, "G4 C5 C5 C5 E5 D5 C5 D5 E5 C5 C5 E5 G5 A5 "
          "A5 G5 E5 E5 C5 D5 C5 D5 E5 C5 A4 A4 G4 C5"}},
    {"london_bridge.json",
     {11, "G4 A4 G4 F4 E4 F4 G4 D4 E4 F4 E4 F4 G4 "
          "G4 A4 G4 F4 E4 F4 G4 D4 G4 E4 C4"}},
};

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;)
    out.push_back(w);
  return out;
}

// The song as pitches: each step's tab numbers through the model's tines ("+" joins a chord).
std::vector<std::string> pitchesOf(const Tabs& song) {
  std::vector<std::string> out;
  for (const TabInfo& step : song.tabs) {
    if (step.TabNumsInts.empty()) {
      out.push_back("-");
      continue;
    }
    std::string chord;
    for (std::int32_t n : step.TabNumsInts) {
      const bool onModel = n >= 1 && n <= song.totalNotes && n <= 17;
      chord += (chord.empty() ? "" : "+") + std::string(onModel ? kTinePitch[n - 1] : "off-model");
    }
    out.push_back(chord);
  }
  return out;
}

TEST(ShippedSongs, EverySongPlaysItsMelodyOnTheModelItNames) {
  registerTabsTypes();
  const std::filesystem::path content = AppFolders::current().content();
  Assets assets(content);
  std::set<std::string> seen;
  std::set<int> models;
  for (const auto& entry : std::filesystem::directory_iterator(content / "songs")) {
    const std::string file = entry.path().filename().string();
    SCOPED_TRACE(file);
    const auto expected = kSongs.find(file);
    ASSERT_NE(expected, kSongs.end()) << "a shipped song without a melody to check it against";
    seen.insert(file);

    const auto song = assets.load<Tabs>("songs/" + file);
    EXPECT_FALSE(song->Name.empty());
    EXPECT_EQ(song->totalNotes, expected->second.tines);
    models.insert(song->totalNotes);
    EXPECT_GT(song->Tempo(), 0.0f);
    EXPECT_EQ(song->repeats, 1);
    for (const TabInfo& step : song->tabs) {
      EXPECT_FALSE(step.skip) << "every note of a melody takes time";
      if (step.useTime) {
        EXPECT_GT(step.time, 0.0f);
      }
    }
    EXPECT_EQ(pitchesOf(*song), words(expected->second.notes));
  }
  EXPECT_EQ(seen.size(), kSongs.size()) << "a melody whose song is not shipped";
  EXPECT_GE(seen.size(), 10u);
  EXPECT_EQ(models, (std::set<int>{11, 15, 17})) << "the songs cover every model";
}

} // namespace
} // namespace kalimba
