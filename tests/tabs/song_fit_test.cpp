#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabs/note_recorder.h"
#include "tabs/song_fit.h"
#include "tabs/song_tuning.h"
#include "tabs/tabs.h"

namespace kalimba {
namespace {

// Quarter notes of `pitches` from beat 0, at 120 a minute.
std::vector<FitNote> quarters(const std::vector<int>& pitches) {
  std::vector<FitNote> notes;
  for (std::size_t i = 0; i < pitches.size(); ++i)
    notes.push_back({double(i), double(i) + 1, pitches[i]});
  return notes;
}

TEST(SongFit, AutomaticTranspositionPutsTheMostNotesOnTines) {
  struct Case {
    const char* name;
    std::vector<int> pitches;
    Tuning tuning;
    int transpose;
    std::string steps;
  };
  const std::vector<Case> cases{
      {"C major stays", {60, 64, 67, 72}, Tuning::CMajor(), 0, "1,3,5,8"},
      // D major sits on the white keys two semitones down (and ten up, further).
      {"D major comes down a tone",
       {62, 64, 66, 67, 69, 71, 73, 74},
       Tuning::CMajor(),
       -2,
       "1,2,3,4,5,6,7,8"},
      {"of equal shifts the downward one", {61}, Tuning::CMajor(), -1, "1"},
      // F4 is no note of G major; up a tone beats down a fourth.
      {"G major model", {60, 62, 64, 65}, Tuning::GMajor(), 2, "5,6,7,8"},
      {"a minor pentatonic model", {69, 72, 74, 76}, Tuning::AMinorPentatonic(), 0, "6,7,8,9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitOptions o;
    o.tines = 17;
    o.tuning = c.tuning;
    Tabs song;
    const FitReport report = FitSong(quarters(c.pitches), {{0, 0.5}}, o, song);
    EXPECT_EQ(report.transpose, c.transpose);
    EXPECT_EQ(textForm(song.tabs), c.steps);
    EXPECT_EQ(report.kept, int(c.pitches.size()));
    EXPECT_FALSE(WrittenForOtherTuning(song, c.tuning));
  }
}

TEST(SongFit, OneTineSoundsOnceAStepAndNothingKeptWritesNothing) {
  FitOptions o;
  o.tines = 11;
  o.transpose = 0;
  // C4 and C5 together, and C3 which moves up onto C4 beside them.
  const std::vector<FitNote> notes{{0, 1, 60}, {0, 1, 72}, {0, 1, 48}};
  Tabs song;
  FitReport report = FitSong(notes, {{0, 0.5}}, o, song);
  EXPECT_EQ(textForm(song.tabs), "1-8");
  EXPECT_EQ(report.kept, 2);
  EXPECT_EQ(report.dropped, 1);

  Tabs untouched;
  untouched.Name = "before";
  report = FitSong({{0, 1, 61}, {1, 2, 66}}, {{0, 0.5}}, o, untouched);
  EXPECT_EQ(report.kept, 0);
  EXPECT_EQ(report.dropped, 2);
  EXPECT_EQ(untouched.Name, "before");
  EXPECT_TRUE(untouched.tabs.empty());
}

TEST(SongTuning, ShippedSongsAreCMajorAndOthersAreMarked) {
  Tabs song;
  song.totalNotes = 11;
  EXPECT_EQ(SongTuning(song).name, "c-major");
  EXPECT_FALSE(WrittenForOtherTuning(song, Tuning::CMajor()));
  EXPECT_TRUE(WrittenForOtherTuning(song, Tuning::GMajor()));
  song.tuning = "g-major";
  EXPECT_TRUE(WrittenForOtherTuning(song, Tuning::CMajor()));
  EXPECT_FALSE(WrittenForOtherTuning(song, Tuning::FromSetting(1)));
  // A custom list the same as C major on the song's model is C major there.
  song.tuning = "C4,D4,E4,F4,G4,A4,B4,C5,D5,E5,F5";
  EXPECT_FALSE(WrittenForOtherTuning(song, Tuning::CMajor()));
}

} // namespace
} // namespace kalimba
