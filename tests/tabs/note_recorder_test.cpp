/*
 * Checks the text form of songs in both directions, then a recorder that fills a song from such
 * text or from the keyboard. The keyboard tests build an instrument with the recorder beside it,
 * script keys for the coming frame, step, and compare the song's numbers and the tines sounded
 * with what is expected. `song` is shared by test and recorder, so what the recorder adds shows at
 * once. Recorded numbers count from 1 and sounded tines from 0: {1, 3} sounds 0 and 2.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/component_types.h"
#include "tabs/note_recorder.h"
#include "tabs/tabs_types.h"
#include "tests/instrument/instrument_fixture.h"

namespace kalimba {
namespace {

using Steps = std::vector<std::vector<std::int32_t>>;

// Keeps the numbers alone, so comparisons say nothing of a step's skip or time fields; an empty
// list is a rest.
Steps numbersOf(const std::vector<TabInfo>& steps) {
  Steps out;
  for (const TabInfo& s : steps)
    out.push_back(s.TabNumsInts);
  return out;
}

TEST(TabTextForm, ReadsStepsChordsAndRestsAndWritesThemBack) {
  struct Case {
    std::string text;
    Steps steps;
    std::string written; // the text form written back
  } cases[] = {
      {"1,3-5,,10", {{1}, {3, 5}, {}, {10}}, "1,3-5,,10"},
      {"2,,2", {{2}, {}, {2}}, "2,,2"},
      {"4,5,", {{4}, {5}, {}}, "4,5,"},
      {",7", {{}, {7}}, ",7"},
      {",", {{}, {}}, ","},
      {" 12 - 3 ,\t7 ", {{12, 3}, {7}}, "12-3,7"},
      {"+4,017", {{4}, {17}}, "4,17"},
  };
  // Steps are what lies between commas, so a trailing comma adds a rest: "4,5," is three steps.
  // Blanks around a number, a plus sign and leading zeros are accepted but not written back.
  for (const Case& c : cases) {
    std::vector<TabInfo> steps;
    appendTextForm(c.text, steps);
    EXPECT_EQ(numbersOf(steps), c.steps) << c.text;
    EXPECT_EQ(textForm(steps), c.written) << c.text;
  }
}

TEST(TabTextForm, APieceThatIsNotANumberStopsAtItsStepKeepingTheStepsBefore) {
  // An empty step is a rest, but an empty piece inside a chord or a step of blanks is an error.
  struct Case {
    std::string text;
    std::size_t step;
    std::string part;
    // The failing step is dropped whole, with the numbers read before the bad piece: "3,1--2,5"
    // keeps {3} and not the 1.
    Steps kept;
  } cases[] = {
      {"1--2", 0, "", {}},
      {"3,1--2,5", 1, "", {{3}}},
      {"1,2,x", 2, "x", {{1}, {2}}},
      {"1, ,2", 1, " ", {{1}}},
      {"1.5", 0, "1.5", {}},
      {"4-", 0, "", {}},
      {"2,99999999999", 1, "99999999999", {{2}}},
      {"7,1 2", 1, "1 2", {{7}}},
      // More numbers than the largest model has tines, stopped at the first one too many.
      {"3,1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-x", 1, "", {{3}}},
  };
  for (const Case& c : cases) {
    std::vector<TabInfo> steps;
    try {
      appendTextForm(c.text, steps);
      ADD_FAILURE() << c.text << " read without error";
    } catch (const TabFormatError& e) {
      EXPECT_EQ(e.step(), c.step) << c.text;
      EXPECT_EQ(e.part(), c.part) << c.text;
      // step() counts from 0 and the message from 1: the bad step of "3,1--2,5" is 1 here and
      // "step 2" there.
      EXPECT_NE(std::string(e.what()).find("step " + std::to_string(c.step + 1)), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(numbersOf(steps), c.kept) << c.text;
  }
}

// A 17-tine instrument and a recorder on its own object, writing into `song`.
class NoteRecorderTest : public testing::InstrumentFixture {
protected:
  // Runs again for each test, so registering must bear repetition.
  NoteRecorderTest() { registerTabsTypes(); }

  void build(int tineCount, const std::string& parse = "", bool clear = false) {
    Options o;
    o.tines = tineCount;
    o.clipFrames = 4800;
    InstrumentFixture::build(o, [&](NoteController&, std::vector<NoteBehaviour*>&) {
      recorder = &world().createObject("recorder").addComponent<NoteRecorder>();
      // The song is expected to be rebuilt or emptied by the time build returns, so the fields are
      // set here, while the objects are being made.
      recorder->tabs = song;
      recorder->parse = parse;
      recorder->Clear = clear;
    });
  }

  // Keys go down together in the next frame and up in the frame after.
  void press(std::initializer_list<Key> keys) {
    for (Key k : keys)
      keyNextFrame(k, true);
    step();
    for (Key k : keys)
      keyNextFrame(k, false);
    step();
  }
  void hold(Key key, bool held) {
    keyNextFrame(key, held);
    step();
  }

  std::shared_ptr<Tabs> song = std::make_shared<Tabs>();
  NoteRecorder* recorder = nullptr;
};

TEST_F(NoteRecorderTest, EnablingRebuildsTheSongFromItsTextThenSwitchesOff) {
  appendTextForm("9,9,9,9", song->tabs);
  build(17, "2,,2");
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{2}, {}, {2}}));
  EXPECT_FALSE(recorder->enabled());
  press({Key::Alpha1});
  EXPECT_EQ(song->tabs.size(), 3u) << "no keyboard recording after a rebuild";
  EXPECT_TRUE(played.empty());

  // "Generate" runs the same rebuild.
  recorder->parse = "4,5,";
  recorder->Generate();
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{4}, {5}, {}}));
}

TEST_F(NoteRecorderTest, NumberFormatErrorKeepsEarlierStepsAndLeavesTheRecorderOn) {
  appendTextForm("9,9,9,9", song->tabs);
  build(17, "3,1--2,5");
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{3}})) << "the steps before the bad one stay";
  EXPECT_TRUE(recorder->enabled());
  ASSERT_EQ(log().errors().size(), 1u);
  EXPECT_NE(log().errors()[0].find("number format error at step 2"), std::string::npos)
      << log().errors()[0];

  // Still recording the keyboard, after the kept step.
  press({Key::Alpha4});
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{3}, {4}}));

  // Enabling logs the error, while Generate lets it out to the caller. It also rebuilds from the
  // text, so the recorded {4} goes.
  EXPECT_THROW(recorder->Generate(), TabFormatError);
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{3}}));
}

TEST_F(NoteRecorderTest, ClearWithoutTextEmptiesTheSongAndRecordsKeys) {
  appendTextForm("9,9", song->tabs);
  build(17, "", true);
  EXPECT_TRUE(song->tabs.empty());
  EXPECT_TRUE(recorder->enabled());
  press({Key::Alpha2});
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{2}}));

  // Without Clear the song keeps its steps and recording appends.
  resetWorld();
  // A new song, as the old one outlives the world and still holds the 2 just recorded.
  song = std::make_shared<Tabs>();
  appendTextForm("9,9", song->tabs);
  build(17);
  press({Key::Alpha2});
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{9}, {9}, {2}}));
}

TEST_F(NoteRecorderTest, DigitsOfOneFrameMakeOneStepAndSoundTheirTines) {
  build(17);
  press({Key::Alpha1, Key::Alpha3});
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{1, 3}}));
  EXPECT_EQ(played, (std::vector<int>{0, 2}));
  EXPECT_TRUE(log().contains("Added notes: 2"));

  played.clear();
  press({Key::Alpha1});
  press({Key::Alpha3});
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{1, 3}, {1}, {3}}));
  EXPECT_EQ(played, (std::vector<int>{0, 2}));
  EXPECT_TRUE(log().contains("Added notes: 1"));

  // Checked in the order 1 to 9 then 0, whatever order they went down in.
  press({Key::Alpha0, Key::Alpha9, Key::Alpha2});
  EXPECT_EQ(song->tabs.back().TabNumsInts, (std::vector<std::int32_t>{2, 9, 10}));
  // A key held over many frames counts once, in the frame it goes down.
  hold(Key::Alpha5, true);
  step(5);
  hold(Key::Alpha5, false);
  EXPECT_EQ(numbersOf(song->tabs).back(), (std::vector<std::int32_t>{5}));
  // {1, 3}, {1}, {3}, {2, 9, 10} and {5}: the six frames of holding add one step.
  EXPECT_EQ(song->tabs.size(), 5u);
  for (const TabInfo& s : song->tabs) {
    EXPECT_FALSE(s.skip);
    EXPECT_FALSE(s.useTime);
  }
}

TEST_F(NoteRecorderTest, HeldShiftMovesOneToSevenUpByTen) {
  build(17);
  hold(Key::LeftShift, true);
  press({Key::Alpha5});
  press({Key::Alpha1, Key::Alpha7});
  // Shift leaves 8, 9 and 0 as they are: they record 8, 9 and 10, while 1 to 7 become 11 to 17.
  press({Key::Alpha8, Key::Alpha9, Key::Alpha0});
  hold(Key::LeftShift, false);
  press({Key::Alpha5});
  // Shift going down in the same frame as the digit counts: it is held in that frame.
  press({Key::LeftShift, Key::Alpha6});
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{15}, {11, 17}, {8, 9, 10}, {5}, {16}}));
  EXPECT_EQ(played, (std::vector<int>{14, 10, 16, 7, 8, 9, 4, 15}));
}

TEST_F(NoteRecorderTest, NumbersBeyondTheModelAreRecordedButSoundNothing) {
  build(11);
  hold(Key::LeftShift, true);
  // With 11 tines the indexes end at 10: number 11 sounds tine 10, and 13 would need tine 12.
  press({Key::Alpha3, Key::Alpha1});
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{11, 13}}));
  EXPECT_EQ(played, (std::vector<int>{10}));
}

TEST_F(NoteRecorderTest, ChordModeCollectsDigitsUntilAltGoesUp) {
  build(17);
  hold(Key::LeftAlt, true);
  EXPECT_TRUE(recorder->chordMode());
  press({Key::Alpha1});
  press({Key::Space}); // a rest goes in at once, before the chord
  press({Key::Alpha3});
  // The digits 1 and 3 are still held back here, and the rest between them doesn't end the chord,
  // which comes out whole when Alt goes up.
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{}}));
  EXPECT_TRUE(played.empty()) << "nothing sounds before the chord is recorded";
  EXPECT_TRUE(log().contains("Added Mute"));
  hold(Key::LeftAlt, false);
  EXPECT_FALSE(recorder->chordMode());
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{}, {1, 3}}));
  EXPECT_EQ(played, (std::vector<int>{0, 2}));

  // Alt down and up with no digit between records nothing.
  hold(Key::LeftAlt, true);
  hold(Key::LeftAlt, false);
  EXPECT_EQ(song->tabs.size(), 2u);
}

TEST_F(NoteRecorderTest, AChordDoesNotRepeatTheStepRecordedJustBeforeAlt) {
  build(17);
  // Keys are set by hand because press() would spend another frame before Alt. A chord that began
  // with the digits of the last frame would come out as {2, 4}.
  keyNextFrame(Key::Alpha2, true);
  step();
  keyNextFrame(Key::Alpha2, false);
  keyNextFrame(Key::LeftAlt, true); // the very next frame
  step();
  press({Key::Alpha4});
  hold(Key::LeftAlt, false);
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{2}, {4}}));
}

TEST_F(NoteRecorderTest, SpaceAddsARestAndIgnoresTheDigitsOfItsFrame) {
  build(17);
  // The 1 going down with Space is lost to both song and sound; the second press counts, as the
  // key went up in between.
  press({Key::Space, Key::Alpha1});
  press({Key::Alpha1});
  EXPECT_EQ(numbersOf(song->tabs), (Steps{{}, {1}}));
  EXPECT_EQ(played, (std::vector<int>{0}));
  EXPECT_TRUE(log().contains("Added Mute"));
}

TEST_F(NoteRecorderTest, RegisteredForSceneFilesWithItsEditorFields) {
  const ComponentTypes::Type* type = ComponentTypes::find("NoteRecorder");
  ASSERT_NE(type, nullptr);
  for (const char* field : {"tabs", "Clear", "parse"})
    EXPECT_NE(type->fields.find(field), nullptr) << field;
}

} // namespace
} // namespace kalimba
