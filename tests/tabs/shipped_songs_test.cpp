#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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
  // The melody written from the tune itself: its time signature, then each note's pitch and
  // value, "-" for a rest. Values: 1 whole, 2 half, 4 quarter, 8 eighth, 16 sixteenth; "." dots
  // a value, "~" ties two. "|" is a bar line; a note tied over one leaves it out.
  const char* melody;
};

// One entry per file of content/songs.
const std::map<std::string, Expected> kSongs = {
    {"ode_to_joy.json",
     {15, "4/4 E5:4 E5:4 F5:4 G5:4 | G5:4 F5:4 E5:4 D5:4 | C5:4 C5:4 D5:4 E5:4 | E5:4. D5:8 D5:2 | "
          "E5:4 E5:4 F5:4 G5:4 | G5:4 F5:4 E5:4 D5:4 | C5:4 C5:4 D5:4 E5:4 | D5:4. C5:8 C5:2 | "
          "D5:4 D5:4 E5:4 C5:4 | D5:4 E5:8 F5:8 E5:4 C5:4 | D5:4 E5:8 F5:8 E5:4 D5:4 | "
          "C5:4 D5:4 G4:2 | "
          "E5:4 E5:4 F5:4 G5:4 | G5:4 F5:4 E5:4 D5:4 | C5:4 C5:4 D5:4 E5:4 | D5:4. C5:8 C5:2"}},
    {"twinkle_twinkle.json",
     {11, "4/4 C4:4 C4:4 G4:4 G4:4 | A4:4 A4:4 G4:2 | F4:4 F4:4 E4:4 E4:4 | D4:4 D4:4 C4:2 | "
          "G4:4 G4:4 F4:4 F4:4 | E4:4 E4:4 D4:2 | G4:4 G4:4 F4:4 F4:4 | E4:4 E4:4 D4:2 | "
          "C4:4 C4:4 G4:4 G4:4 | A4:4 A4:4 G4:2 | F4:4 F4:4 E4:4 E4:4 | D4:4 D4:4 C4:2"}},
    {"frere_jacques.json",
     {17, "4/4 C5:4 D5:4 E5:4 C5:4 | C5:4 D5:4 E5:4 C5:4 | E5:4 F5:4 G5:2 | E5:4 F5:4 G5:2 | "
          "G5:8 A5:8 G5:8 F5:8 E5:4 C5:4 | G5:8 A5:8 G5:8 F5:8 E5:4 C5:4 | "
          "C5:4 G4:4 C5:2 | C5:4 G4:4 C5:2"}},
    {"mary_had_a_little_lamb.json",
     {11, "4/4 E4:4 D4:4 C4:4 D4:4 | E4:4 E4:4 E4:2 | D4:4 D4:4 D4:2 | E4:4 G4:4 G4:2 | "
          "E4:4 D4:4 C4:4 D4:4 | E4:4 E4:4 E4:4 E4:4 | D4:4 D4:4 E4:4 D4:4 | C4:1"}},
    {"amazing_grace.json",
     {17, "3/4 G4:4 | C5:2 E5:8 C5:8 | E5:2 D5:4 | C5:2 A4:4 | G4:2 G4:4 | C5:2 E5:8 C5:8 | "
          "E5:2 D5:4 | G5:2.~2 E5:4 | "
          "G5:2 E5:8 C5:8 | E5:2 D5:4 | C5:2 A4:4 | G4:2 G4:4 | C5:2 E5:8 C5:8 | E5:2 D5:4 | "
          "C5:2.~2"}},
    {"jingle_bells.json",
     {15, "4/4 E5:4 E5:4 E5:2 | E5:4 E5:4 E5:2 | E5:4 G5:4 C5:4. D5:8 | E5:1 | "
          "F5:4 F5:4 F5:4. F5:8 | F5:4 E5:4 E5:4 E5:8 E5:8 | E5:4 D5:4 D5:4 E5:4 | D5:2 G5:2 | "
          "E5:4 E5:4 E5:2 | E5:4 E5:4 E5:2 | E5:4 G5:4 C5:4. D5:8 | E5:1 | "
          "F5:4 F5:4 F5:4. F5:8 | F5:4 E5:4 E5:4 E5:8 E5:8 | G5:4 G5:4 F5:4 D5:4 | C5:1"}},
    {"brahms_lullaby.json",
     {11, "3/4 E4:8 E4:8 | G4:2 E4:8 E4:8 | G4:2 E4:8 G4:8 | C5:4 B4:4. A4:8 | "
          "A4:4 G4:4 D4:8 E4:8 | F4:4 D4:4 D4:8 E4:8 | F4:2 D4:8 F4:8 | B4:8 A4:8 G4:4 B4:4 | "
          "C5:2 C4:8 C4:8 | C5:2 A4:8 F4:8 | G4:2 E4:8 C4:8 | F4:4 G4:4 A4:4 | G4:2 C4:8 C4:8 | "
          "C5:2 A4:8 F4:8 | G4:2 E4:8 C4:8 | F4:4 E4:4 D4:4 | C4:2."}},
    {"silent_night.json",
     {11, "6/8 G4:4. A4:8 G4:4 | E4:2. | G4:4. A4:8 G4:4 | E4:2. | D5:2 D5:4 | B4:2. | "
          "C5:2 C5:4 | G4:2. | "
          "A4:2 A4:4 | C5:4. B4:8 A4:4 | G4:4. A4:8 G4:4 | E4:2. | "
          "A4:2 A4:4 | C5:4. B4:8 A4:4 | G4:4. A4:8 G4:4 | E4:2. | "
          "D5:2 D5:4 | F5:4. D5:8 B4:4 | C5:2. | E5:2. | C5:4 G4:4 E4:4 | G4:4. F4:8 D4:4 | "
          "C4:2.~2."}},
    {"scarborough_fair.json",
     {11, "3/4 D4:2 D4:4 | A4:2 A4:4 | E4:4. F4:8 E4:4 | D4:2. | -:2 A4:4 | C5:2 D5:4 | "
          "C5:2 A4:4 | B4:4 G4:4 A4:4 | A4:2. | "
          "-:2 D5:4 | D5:2 D5:4 | C5:2 A4:4 | A4:4 G4:4 F4:4 | E4:4 C4:2 | D4:2 A4:4 | "
          "G4:2 F4:4 | E4:4 D4:4 C4:4 | D4:2."}},
    {"auld_lang_syne.json",
     {15, "4/4 G4:4 | C5:4. C5:8 C5:4 E5:4 | D5:4. C5:8 D5:4 E5:4 | C5:4. C5:8 E5:4 G5:4 | "
          "A5:2. A5:4 | "
          "G5:4. E5:8 E5:4 C5:4 | D5:4. C5:8 D5:4 E5:4 | C5:4. A4:8 A4:4 G4:4 | C5:2."}},
    {"london_bridge.json",
     {11, "4/4 G4:4. A4:8 G4:4 F4:4 | E4:4 F4:4 G4:2 | D4:4 E4:4 F4:2 | E4:4 F4:4 G4:2 | "
          "G4:4. A4:8 G4:4 F4:4 | E4:4 F4:4 G4:2 | D4:2 G4:2 | E4:4 C4:2."}},
};

// A melody as its notes' pitches and lengths, lengths in 32nds of a whole note.
struct Tune {
  std::vector<std::string> pitches;
  std::vector<int> lengths;
  int bar = 0;               // length of a bar
  std::vector<int> barLines; // where the bar lines fall, from the start
};

// One value, "4." or "2.~2": 32nds of a whole note, or 0 when malformed.
int valueOf(std::string_view text) {
  int total = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('~');
    std::string_view one = text.substr(0, end);
    const bool dotted = !one.empty() && one.back() == '.';
    if (dotted)
      one.remove_suffix(1);
    int base = 0;
    for (int b : {1, 2, 4, 8, 16, 32})
      if (one == std::to_string(b))
        base = b;
    if (base == 0 || (dotted && base == 32))
      return 0;
    total += dotted ? 48 / base : 32 / base;
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return total;
}

Tune parse(const std::string& melody) {
  std::istringstream in(melody);
  Tune tune;
  std::string word;
  int beats = 0, unit = 0;
  char slash = 0;
  in >> beats >> slash >> unit;
  if (slash == '/' && unit > 0)
    tune.bar = 32 * beats / unit;
  int at = 0;
  while (in >> word) {
    if (word == "|") {
      tune.barLines.push_back(at);
      continue;
    }
    const std::size_t colon = word.find(':');
    const int length =
        colon == std::string::npos ? 0 : valueOf(std::string_view(word).substr(colon + 1));
    tune.pitches.push_back(word.substr(0, colon));
    tune.lengths.push_back(length);
    at += length;
  }
  return tune;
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
      if (!chord.empty())
        chord += '+';
      chord += onModel ? kTinePitch[n - 1] : "off-model";
    }
    out.push_back(chord);
  }
  return out;
}

// How long each step lasts with the player's time scale and note scale at 1.
std::vector<double> secondsOf(const Tabs& song) {
  std::vector<double> out;
  for (const TabInfo& step : song.tabs)
    out.push_back(step.skip ? 0.0 : step.useTime ? step.time : song.timeStep());
  return out;
}

// The steps whose length is not their note's, against the length of a 32nd that most steps agree
// on, as "step 26 C5 lasts 1.5 s, its note 1 s".
std::string wrongLengths(const Tabs& song, const Tune& tune) {
  const std::vector<double> seconds = secondsOf(song);
  const std::size_t n = std::min(seconds.size(), tune.lengths.size());
  std::map<long, int> votes;
  for (std::size_t i = 0; i < n; ++i)
    if (tune.lengths[i] > 0)
      ++votes[std::lround(1e6 * seconds[i] / tune.lengths[i])];
  if (votes.empty())
    return "no notes";
  const auto most = std::max_element(
      votes.begin(), votes.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  const double perUnit = 1e-6 * static_cast<double>(most->first);
  std::ostringstream wrong;
  for (std::size_t i = 0; i < n; ++i) {
    const double note = perUnit * tune.lengths[i];
    if (std::fabs(seconds[i] - note) > 1e-4)
      wrong << "step " << i << " " << tune.pitches[i] << " lasts " << seconds[i] << " s, its note "
            << note << " s; ";
  }
  return wrong.str();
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
    const Tune tune = parse(expected->second.melody);
    ASSERT_GT(tune.bar, 0) << "a melody without its time signature";
    EXPECT_EQ(std::count(tune.lengths.begin(), tune.lengths.end(), 0), 0)
        << "a note of the melody without a value";
    int offBar = -1; // the first bar line that does not end a whole number of bars
    for (int line : tune.barLines)
      if (offBar < 0 && (line - tune.barLines.front()) % tune.bar != 0)
        offBar = line;
    EXPECT_EQ(offBar, -1) << "32nds into the melody, where a bar is not whole";
    EXPECT_EQ(pitchesOf(*song), tune.pitches);
    EXPECT_EQ(wrongLengths(*song, tune), "");
  }
  EXPECT_EQ(seen.size(), kSongs.size()) << "a melody whose song is not shipped";
  EXPECT_GE(seen.size(), 10u);
  EXPECT_EQ(models, (std::set<int>{11, 15, 17})) << "the songs cover the 11, 15 and 17-tine models";
}

} // namespace
} // namespace kalimba
