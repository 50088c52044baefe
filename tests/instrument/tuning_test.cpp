/*
 * Checks tunings as lists of note names, from the presets and parsed text down to the sound of the
 * tines. Names become note numbers, which decide whether two tunings agree, and a tuning becomes a
 * note list whose clips are measured by their spectral peak.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "instrument/instrument_types.h"
#include "instrument/tuning.h"
#include "tests/support/signal_analysis.h"

namespace kalimba {
namespace {

TEST(Tuning, PresetsRunUpTheirScales) {
  struct Case {
    Tuning tuning;
    int setting;
    std::vector<std::string> first8;
    std::string tab17;
    std::string tab21;
  };
  const std::vector<Case> cases{
      {Tuning::CMajor(), 0, {"C4", "D4", "E4", "F4", "G4", "A4", "B4", "C5"}, "E6", "B6"},
      {Tuning::GMajor(), 1, {"G3", "A3", "B3", "C4", "D4", "E4", "F#4", "G4"}, "B5", "F#6"},
      {Tuning::AMinorPentatonic(), 2, {"A3", "C4", "D4", "E4", "G4", "A4", "C5", "D5"}, "C7", "A7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tuning.name);
    ASSERT_EQ(c.tuning.notes.size(), 21u);
    EXPECT_EQ(std::vector<std::string>(c.tuning.notes.begin(), c.tuning.notes.begin() + 8),
              c.first8);
    // Tabs count from 1 and the list from 0, so tab 17 is entry 16.
    EXPECT_EQ(c.tuning.notes[16], c.tab17);
    EXPECT_EQ(c.tuning.notes[20], c.tab21);
    EXPECT_EQ(Tuning::FromSetting(c.setting).name, c.tuning.name);
    EXPECT_EQ(Tuning::Parse(c.tuning.name).notes, c.tuning.notes);
  }
  // A setting that names no preset falls back to C major.
  EXPECT_EQ(Tuning::FromSetting(7).name, "c-major");
}

TEST(Tuning, CustomListsReadBackAndRefuseWhatIsNoNote) {
  const Tuning t = Tuning::Parse("G3, A3,Bb3 c4");
  EXPECT_EQ(t.notes, (std::vector<std::string>{"G3", "A3", "Bb3", "c4"}));
  // Pitches are note numbers with C4 at 60, so the flat in Bb3 gives 58 and the lower-case c4
  // still gives 60.
  EXPECT_EQ(t.Pitches(4), (std::vector<int>{55, 57, 58, 60}));
  // The name of a custom tuning is itself parseable and gives back the same notes.
  EXPECT_EQ(Tuning::Parse(t.name).notes, t.notes);
  // Four notes tune no model of more tines.
  EXPECT_THROW(t.Pitches(11), std::invalid_argument);
  for (const char* bad : {"", " , ", "C4,H4", "d-major", "C4,4"})
    EXPECT_THROW(Tuning::Parse(bad), std::invalid_argument) << bad;

  // Same notes by other names are the same tuning.
  EXPECT_TRUE(Tuning::Parse("A#3,C4").SameOn(Tuning::Parse("Bb3,C4"), 2));
  EXPECT_FALSE(Tuning::CMajor().SameOn(Tuning::GMajor(), 11));
}

TEST(Tuning, NoteNumbersAndNames) {
  struct Case {
    const char* name;
    int number;
  };
  for (const Case& c : std::vector<Case>{{"C4", 60}, {"A4", 69}, {"F#5", 78}, {"C-1", 0}})
    EXPECT_EQ(NoteNumber(c.name), c.number) << c.name;
  // Failure is -1 because 0 is a real note, C-1.
  EXPECT_EQ(NoteNumber("X4"), -1);
  EXPECT_EQ(NoteName(61), "C#4");
  EXPECT_EQ(NoteName(0), "C-1");
  EXPECT_EQ(NoteName(55), "G3");
}

TEST(Tuning, AGMajorModelsTinesSoundTheirNotes) {
  const auto list = MakeNoteList(Tuning::GMajor(), 11);
  ASSERT_EQ(list->notes.size(), 11u);
  struct Case {
    int tab;
    const char* note;
    int semitonesFromA4;
  };
  for (const Case& c : std::vector<Case>{{1, "G3", -14}, {7, "F#4", -3}, {11, "C5", 3}}) {
    const ClipAsset& asset = *list->notes[static_cast<std::size_t>(c.tab - 1)];
    EXPECT_EQ(asset.note, c.note);
    ASSERT_TRUE(asset.clip);
    std::vector<float> mono;
    // Skips the first 4800 samples, so the strike itself does not blur the peak.
    for (std::int64_t i = 4800; i < 4800 + 16384 && i < asset.clip->samples(); ++i)
      mono.push_back(asset.clip->sample(i, 0));
    const double hz = testing::NoteHz(c.semitonesFromA4);
    // The search band stays inside an octave either way, so a harmonic cannot win. The 0.5%
    // tolerance is far below a semitone, about 6%.
    EXPECT_NEAR(testing::PeakHz(mono, hz * 0.8, hz * 1.25, asset.clip->frequency()), hz, hz * 0.005)
        << c.note;
  }
}

} // namespace
} // namespace kalimba
