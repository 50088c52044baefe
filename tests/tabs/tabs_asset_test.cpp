/*
 * Checks how a song is read from JSON, written back and refused when its content is wrong. Each
 * test puts files into a scratch folder, points an Assets object at that folder and loads by
 * relative path, so the real loading code runs against real files. Good input is compared field by
 * field. Bad input must raise a DataError whose location names the file and, where the text
 * parses, the field. The two table-driven tests rewrite one file per case and build a new Assets
 * each time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/data/assets.h"
#include "platform/data/data_error.h"
#include "tabs/tabs.h"
#include "tabs/tabs_types.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

// A content folder of its own for the running test.
class TabsAsset : public ::testing::Test {
protected:
  // The types are registered before a test body can load anything. The songs folder must exist
  // too, because an ofstream does not create missing directories and the write would fail
  // silently.
  TabsAsset() {
    registerTabsTypes();
    std::filesystem::create_directories(folder_ / "songs");
  }

  // The stream is a temporary, so it is flushed and closed at the end of the statement and a load
  // right after sees the whole text. Binary mode keeps line endings as given.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // The empty braces are the end-of-stream iterator, so this copies every byte up to the end. A
  // file that cannot be opened gives an empty string.
  std::string read(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Must stay declared above folder_, which is a reference initialised from scratch_.path();
  // members are initialised in declaration order.
  testing::TempFolder scratch_{"kalimba-tabs-asset"};
  const std::filesystem::path& folder_ = scratch_.path();
};

TEST_F(TabsAsset, NewSongHasOnePassElevenTinesNoStepsAndTheDefaultTempo) {
  const Tabs song;
  EXPECT_EQ(song.Name, "");
  EXPECT_EQ(song.time, 0.0f);
  EXPECT_EQ(song.repeats, 1);
  EXPECT_EQ(song.Tempo(), 0.8f);
  EXPECT_TRUE(song.tabs.empty());
  EXPECT_EQ(song.totalNotes, 11);
  EXPECT_EQ(song.tactHits, 4);
  EXPECT_EQ(song.tactMaxHits(), 8);
  EXPECT_EQ(song.timeStep(), 0.4f) << "a plain step lasts 0.4 s with the defaults";

  const TabInfo step;
  EXPECT_TRUE(step.TabNumsInts.empty());
  EXPECT_FALSE(step.skip);
  EXPECT_FALSE(step.useTime);
  EXPECT_EQ(step.time, 0.0f);
}

// A plain step lasts half the tempo: 0.8 gives 0.4 s and 1.0 gives 0.5 s. The bar maximum is twice
// tactHits and follows a later change to it, so 3 gives 6.
TEST_F(TabsAsset, TempoSetterDrivesTheDefaultStepLength) {
  Tabs song;
  song.Tempo(1.0f);
  EXPECT_EQ(song.Tempo(), 1.0f);
  EXPECT_EQ(song.timeStep(), 0.5f);
  song.tactHits = 3;
  EXPECT_EQ(song.tactMaxHits(), 6);
}

TEST_F(TabsAsset, EveryFieldIncludingThePrivateTempoSurvivesSaveAndLoad) {
  // Values such as repeats 3, tempo 1.5 and totalNotes 17 differ from the defaults 1, 0.8 and 11,
  // so a field the loader ignored would show. The fractions are exact in binary, which allows
  // comparing floats with EXPECT_EQ.
  const std::string text = R"({
  "type": "Tabs",
  "fields": {
    "Name": "Two steps",
    "time": 0.25,
    "repeats": 3,
    "tempo": 1.5,
    "tabs": [
      {
        "TabNumsInts": [
          1,
          3,
          5
        ],
        "skip": true,
        "time": 0,
        "useTime": false
      },
      {
        "TabNumsInts": [],
        "skip": false,
        "time": 0.75,
        "useTime": true
      }
    ],
    "totalNotes": 17,
    "tactHits": 3,
    "totalTacts": 2,
    "activeTact": 1,
    "activeStep": 4
  }
}
)";
  write("songs/two.json", text);
  Assets assets(folder_);
  auto song = assets.load<Tabs>("songs/two.json");
  EXPECT_EQ(song->Name, "Two steps");
  EXPECT_EQ(song->time, 0.25f);
  EXPECT_EQ(song->repeats, 3);
  EXPECT_EQ(song->Tempo(), 1.5f);
  EXPECT_EQ(song->timeStep(), 0.75f);
  ASSERT_EQ(song->tabs.size(), 2u);
  EXPECT_EQ(song->tabs[0].TabNumsInts, (std::vector<std::int32_t>{1, 3, 5}));
  EXPECT_TRUE(song->tabs[0].skip);
  EXPECT_TRUE(song->tabs[1].TabNumsInts.empty()) << "a rest";
  EXPECT_TRUE(song->tabs[1].useTime);
  EXPECT_EQ(song->tabs[1].time, 0.75f);
  EXPECT_EQ(song->totalNotes, 17);
  EXPECT_EQ(song->tactHits, 3);
  EXPECT_EQ(song->totalTacts, 2);
  EXPECT_EQ(song->activeTact, 1);
  EXPECT_EQ(song->activeStep, 4);

  // The recorder edits the shared song in place and saves it back.
  song->tabs.push_back(TabInfo{{2}, false, 0, false});
  // Unlike 1.5, 0.6 has no exact binary form, so the saved text needs enough digits to give back
  // the same float.
  song->Tempo(0.6f);
  assets.save(*song);
  // A second Assets makes the values come from the saved file and not from the song edited in
  // memory.
  Assets again(folder_);
  auto reloaded = again.load<Tabs>("songs/two.json");
  EXPECT_EQ(reloaded->Tempo(), 0.6f);
  ASSERT_EQ(reloaded->tabs.size(), 3u);
  EXPECT_EQ(reloaded->tabs[2].TabNumsInts, (std::vector<std::int32_t>{2}));
  // Taken after the first save, since the edited song no longer matches the text written at the
  // start.
  const std::string saved = read("songs/two.json");
  again.save(*reloaded);
  EXPECT_EQ(read("songs/two.json"), saved) << "saving a loaded song again gives the same bytes";
}

TEST_F(TabsAsset, FieldsLeftOutKeepTheirDefaults) {
  write("songs/short.json", R"({"type": "Tabs", "fields": {"tabs": [{"TabNumsInts": [4]}]}})");
  Assets assets(folder_);
  auto song = assets.load<Tabs>("songs/short.json");
  EXPECT_EQ(song->Tempo(), 0.8f);
  EXPECT_EQ(song->repeats, 1);
  EXPECT_EQ(song->totalNotes, 11);
  ASSERT_EQ(song->tabs.size(), 1u);
  EXPECT_FALSE(song->tabs[0].useTime);
}

TEST_F(TabsAsset, MalformedSongIsRefusedNamingFileAndField) {
  struct Case {
    const char* fields;
    const char* field; // expected in the message
  };
  // 4294967296 is 2^32, which would become 0 if cut to 32 bits. The last case puts a step's field
  // on the song, where it is unknown.
  const Case cases[] = {
      {R"({"tabs": [{"TabNumsInts": [1, "two"]}]})", "tabs[0].TabNumsInts[1]"},
      {R"({"tabs": [{"TabNumsInts": [1], "skp": true}]})", "tabs[0].skp"},
      {R"({"tempo": "fast"})", "tempo"},
      {R"({"totalNotes": 11.5})", "totalNotes"},
      {R"({"repeats": 4294967296})", "repeats"},
      {R"({"tabs": {"TabNumsInts": [1]}})", "tabs"},
      {R"({"useTime": true})", "useTime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    write("songs/bad.json", std::string(R"({"type": "Tabs", "fields": )") + c.fields + "}");
    Assets assets(folder_);
    try {
      assets.load<Tabs>("songs/bad.json");
      ADD_FAILURE() << "loaded";
    } catch (const DataError& e) {
      EXPECT_EQ(e.where().file, "songs/bad.json");
      // A substring is enough here; the tine count test below compares the full path, with its
      // leading "Tabs.".
      EXPECT_NE(e.where().field.find(c.field), std::string::npos) << e.what();
    }
  }
}

// totalNotes picks the model and bounds the chords (1-based: the last one is the top tine); tab
// numbers wrap, and only those no offset can bring onto a tine are refused.
TEST_F(TabsAsset, TineCountMustBeAModels) {
  struct Case {
    const char* fields;
    const char* field; // null: loads
    const char* reason = "";
  };
  // With the largest offset, 11, the tine index is (11 + n - 1) mod the tine count: -10 gives 0,
  // the first tine, while -11 gives -1 and is refused. A bad number is reported at its element, an
  // oversized chord at its whole list.
  const Case cases[] = {
      {R"({"totalNotes": 11, "tabs": [{"TabNumsInts": [1, 11]}, {"TabNumsInts": []}]})", nullptr},
      {R"({"totalNotes": 15, "tabs": [{"TabNumsInts": [15]}]})", nullptr},
      {R"({"totalNotes": 17, "tabs": [{"TabNumsInts": [1, 9, 17]}]})", nullptr},
      {R"({"tabs": [{"TabNumsInts": [11]}]})", nullptr},
      {R"({"totalNotes": 3000000})", "Tabs.totalNotes",
       "expected the tine count of a model (8, 10, 11, 15, 17 or 21), got 3000000"},
      {R"({"totalNotes": 16})", "Tabs.totalNotes"},
      {R"({"totalNotes": 0})", "Tabs.totalNotes"},
      {R"({"totalNotes": -17})", "Tabs.totalNotes"},
      // Tab numbers wrap around the tines, and the player's offset may make 0 or less a tine.
      {R"({"totalNotes": 11, "tabs": [{"TabNumsInts": [12, 0]}, {"TabNumsInts": [-1]}]})", nullptr},
      {R"({"totalNotes": 17, "tabs": [{"TabNumsInts": [2147483647, -10]}]})", nullptr},
      // ... but not below 1 - 11, the largest offset: such a number addresses no tine at all.
      {R"({"totalNotes": 17, "tabs": [{"TabNumsInts": [1]}, {"TabNumsInts": [3, -11]}]})",
       "Tabs.tabs[1].TabNumsInts[1]",
       "tab number -11 addresses no tine: numbers are at least 1 - the player's offset, which is "
       "at most 11"},
      {R"({"totalNotes": 17, "tabs": [{"TabNumsInts": [-2147483648]}]})",
       "Tabs.tabs[0].TabNumsInts[0]"},
      {R"({"totalNotes": 11, "tabs": [{"TabNumsInts": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]}]})",
       nullptr},
      {R"({"totalNotes": 11, "tabs": [{}, {"TabNumsInts": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]}]})",
       "Tabs.tabs[1].TabNumsInts",
       "a chord of 12 numbers is larger than 11, the tines of the song's model"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    write("songs/song.json", std::string(R"({"type": "Tabs", "fields": )") + c.fields + "}");
    Assets assets(folder_);
    try {
      assets.load<Tabs>("songs/song.json");
      EXPECT_EQ(c.field, nullptr) << "loaded";
    } catch (const DataError& e) {
      // Stops the test when a case meant to load throws; the lines below build a std::string from
      // c.field, which must not be null.
      ASSERT_NE(c.field, nullptr) << e.what();
      EXPECT_EQ(e.where().file, "songs/song.json");
      EXPECT_EQ(e.where().field, c.field);
      // Cases that leave out the reason have an empty one, and only their file and field are
      // compared.
      if (*c.reason) {
        EXPECT_EQ(e.what(), "songs/song.json: field '" + std::string(c.field) + "': " + c.reason);
      }
    }
  }
}

TEST_F(TabsAsset, FileOfAnotherTypeOrWithoutSyntaxIsRefused) {
  // The first file is well formed but holds another type; the second ends inside the tabs list, so
  // parsing fails before there is a complete song to check.
  write("songs/clip.json", R"({"type": "Clip", "fields": {}})");
  write("songs/broken.json", R"({"type": "Tabs", "fields": {"tabs": [)");
  Assets assets(folder_);
  EXPECT_THROW(assets.load<Tabs>("songs/clip.json"), DataError);
  try {
    assets.load<Tabs>("songs/broken.json");
    ADD_FAILURE() << "loaded";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("songs/broken.json"), std::string::npos) << e.what();
  }
}

} // namespace
} // namespace kalimba
