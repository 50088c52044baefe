#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "hosts/kalimba/lesson_run.h"
#include "hosts/session/session.h"
#include "platform/scene/world.h"
#include "tabs/tab_view.h"
#include "tests/support/signal_analysis.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using host::LessonOptions;

// The runner refuses what no parser should have let through, before it builds a world.
TEST(LessonRun, RefusesAStepALengthOrATapOutOfRange) {
  // NaN makes every ordered comparison false, so a check written as "refuse if not above zero" and
  // one written as "refuse if zero or less" treat it differently. Hence its own rows.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double step;
    bool onePass;
    double seconds;
    double tapTime;
    const char* says;
  } cases[] = {
      {"infinite step", inf, true, 0, 0, "the frame step must be"},
      {"no step", 0, true, 0, 0, "the frame step must be"},
      {"NaN step", nan, true, 0, 0, "the frame step must be"},
      {"negative step", -1.0 / 64, true, 0, 0, "the frame step must be"},
      {"infinite length", 1.0 / 64, false, inf, 0, "the lesson's length must be"},
      {"NaN length", 1.0 / 64, false, nan, 0, "the lesson's length must be"},
      {"no length", 1.0 / 64, false, 0, 0, "the lesson's length must be"},
      {"a year", 1.0 / 64, false, 3.2e7, 0, "the lesson's length must be"},
      {"tap at infinity", 1.0 / 64, true, 0, inf, "a tap time must be"},
      {"tap before the start", 1.0 / 64, true, 0, -1, "a tap time must be"},
      {"tap at NaN", 1.0 / 64, true, 0, nan, "a tap time must be"},
  };
  for (const Case& c : cases) {
    // Each row spoils one value and keeps the others acceptable. Zero seconds is refused only when
    // onePass is false: the tap rows have zero seconds too, yet must get as far as the tap
    // message.
    LessonOptions o;
    o.song = "london_bridge";
    o.step = c.step;
    o.onePass = c.onePass;
    o.seconds = c.seconds;
    o.taps = {{c.tapTime, 1}};
    try {
      host::runLesson(o);
      ADD_FAILURE() << c.what << ": ran";
    } catch (const host::LessonUsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

// A host may step the world before the lesson begins (a video waits for its recorder): the
// scripted taps and the length count from the lesson's start, as they do without the wait.
TEST(LessonRun, TapsAndTheLengthCountFromTheLessonsStartAfterAWaitBeforeIt) {
  auto notesAfter = [](bool wait) {
    LessonOptions o;
    o.song = "london_bridge";
    o.onePass = false;
    o.seconds = 2;
    o.taps = {{0.5, 3}, {0.9, 5}};
    double start = 0;
    // The hook runs before the lesson plays, so the clock read at its end, after any wait, is the
    // lesson's start. It captures locals by reference, which is fine because runLesson returns
    // before they go.
    o.beforePlay = [&](host::HeadlessSession& session) {
      if (wait)
        session.runUntil(session.world().time().time + 1.0);
      start = session.world().time().time;
    };
    const host::LessonResult r = host::runLesson(o);
    std::vector<std::pair<double, int>> notes;
    for (const host::LessonNote& n : r.notes)
      notes.emplace_back(n.gameTime - start, n.tine);
    EXPECT_NEAR(r.endTime - start, 2.0, 1.0 / 64);
    return notes;
  };
  const auto plain = notesAfter(false);
  ASSERT_EQ(plain.size(), 2u);
  // Taps number the tines from one and the resulting notes from zero, so taps on 3 and 5 come back
  // as 2 and 4.
  EXPECT_EQ(plain[0].second, 2);
  EXPECT_EQ(plain[1].second, 4);
  const auto waited = notesAfter(true);
  ASSERT_EQ(waited.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // A tolerance is needed because subtracting a later start time leaves a different rounding
    // error.
    EXPECT_NEAR(waited[i].first, plain[i].first, 1e-6) << "note " << i;
    EXPECT_EQ(waited[i].second, plain[i].second) << "note " << i;
  }
}

// The song's first note is as far from the second as the song says, like every other pair: the
// song clock reads 0 in the frame the song starts, so its first step is not a frame late.
TEST(LessonRun, EveryNoteLandsItsStepsTimeAfterTheFirst) {
  LessonOptions o;
  o.song = "london_bridge"; // single notes of 0.25 s multiples, exact at 1/64 s frames
  o.preview = true;
  const host::LessonResult r = host::runLesson(o);
  ASSERT_EQ(r.notes.size(), 24u);
  ASSERT_GE(r.steps.size(), r.notes.size());
  EXPECT_EQ(r.steps[0].songTime, 0.0);
  for (std::size_t k = 1; k < r.notes.size(); ++k)
    EXPECT_EQ(r.notes[k].gameTime - r.notes[0].gameTime, r.steps[k].songTime - r.steps[0].songTime)
        << "note " << k;
}

// The mono mix of a 16-bit stereo WAV file as the recorder writes it (a 44-byte header).
std::vector<float> monoOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(44);
  std::vector<float> mono;
  for (std::int16_t lr[2]; in.read(reinterpret_cast<char*>(lr), sizeof lr);)
    mono.push_back((float(lr[0]) + float(lr[1])) / 65536.0f);
  return mono;
}

// --seconds ends the song at its time: no note starts after it, with or without a recording,
// and the recording then rings out to silence within 5 s instead of playing on.
TEST(LessonRun, TheLengthEndsTheNotesAndARecordingRingsOutAfterIt) {
  testing::TempFolder folder;
  for (const bool wav : {false, true}) {
    LessonOptions o;
    o.song = "jingle_bells";
    o.preview = true;
    o.onePass = false;
    o.seconds = 5;
    double start = 0;
    host::RecordedMix take;
    const std::filesystem::path file = folder / "take.wav";
    o.onLoaded = [&](host::HeadlessSession& session) {
      start = session.world().time().time;
      if (wav)
        session.recordMix(file);
    };
    if (wav)
      o.beforeEnd = [&](host::HeadlessSession& session) { take = session.endRecording(); };
    const host::LessonResult r = host::runLesson(o);
    ASSERT_GE(r.notes.size(), 4u) << "wav " << wav;
    for (const host::LessonNote& n : r.notes)
      EXPECT_LE(n.gameTime - start, 5.0 + 1e-9) << "wav " << wav << ": note of tab " << n.tine + 1;
    if (!wav)
      continue;
    ASSERT_TRUE(take.written);
    const std::vector<float> mono = monoOf(file);
    const double seconds = double(mono.size()) / 48000.0;
    EXPECT_GT(seconds, 5.5) << "the last notes ring on";
    EXPECT_LT(seconds, 10.0);
    const std::size_t tail = std::min<std::size_t>(mono.size(), 2400);
    EXPECT_LT(testing::LevelDbfs(std::span<const float>(mono).last(tail)), -60.0);
  }
}

// The metronome is in the mix: with a count-in and nobody playing, the WAV holds only its clicks,
// one on each beat (London Bridge: 0.5 s, four of them counting in), on the frame whose clock
// reaches it, the first of each bar higher.
TEST(LessonRun, TheMetronomesClicksAreInTheWavOnTheBeat) {
  testing::TempFolder folder;
  const std::filesystem::path file = folder / "clicks.wav";
  LessonOptions o;
  o.song = "london_bridge";
  o.countIn = true;
  o.metronome = true;
  double start = 0;
  host::RecordedMix take;
  // A quarter second of silence first, so the first click has a quiet time before it.
  o.beforePlay = [&](host::HeadlessSession& session) {
    start = session.world().time().time;
    session.recordMix(file);
    session.world().step(16);
  };
  o.beforeEnd = [&](host::HeadlessSession& session) { take = session.endRecording(); };
  const host::LessonResult r = host::runLesson(o);
  ASSERT_TRUE(take.written);
  ASSERT_EQ(r.steps.at(0).index, -4) << "a bar of count-in steps first";
  EXPECT_EQ(r.steps.at(4).songTime, 2.0) << "the song's first step a bar later";
  const std::vector<float> mono = monoOf(file);
  const std::vector<double> onsets = testing::Onsets(mono, 48000);
  ASSERT_GE(onsets.size(), 30u);
  // Beat n sounds in the frame that reaches it: its block begins one frame before that frame's
  // time, counted from the recording's start.
  const double frame = 1.0 / 64, first = r.steps[0].gameTime - start - frame;
  for (std::size_t n = 0; n < onsets.size(); ++n)
    EXPECT_NEAR(onsets[n], first + 0.5 * double(n), 0.006) << "click " << n;
  auto pitch = [&](std::size_t n) {
    const auto at = static_cast<std::size_t>(onsets[n] * 48000) + 48;
    return testing::PeakHz(std::span<const float>(mono).subspan(at, 1024), 1000, 3000, 48000);
  };
  EXPECT_NEAR(pitch(0), 2200, 60) << "the count-in's first beat";
  EXPECT_NEAR(pitch(1), 1500, 60);
  EXPECT_NEAR(pitch(4), 2200, 60) << "the song's first bar";
  EXPECT_NEAR(pitch(5), 1500, 60);
  EXPECT_NEAR(pitch(8), 2200, 60);
}

// A picture of a moment of the song keeps the song playing at its end, markers on the tines.
TEST(LessonRun, WithoutTheStopTheMarkersStayOnTheTinesAtTheEnd) {
  for (const bool stop : {true, false}) {
    LessonOptions o;
    o.song = "ode_to_joy";
    o.preview = true;
    o.onePass = false;
    o.seconds = 2;
    o.stopAtEnd = stop;
    std::size_t markers = 0;
    o.beforeEnd = [&](host::HeadlessSession& session) {
      markers = TabView::ActiveTabViews(session.world()).count;
    };
    host::runLesson(o);
    EXPECT_EQ(markers > 0, !stop) << "stop " << stop;
  }
}

} // namespace
} // namespace kalimba
