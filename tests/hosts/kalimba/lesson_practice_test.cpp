#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "hosts/kalimba/lesson_run.h"

namespace kalimba {
namespace {

using host::LessonOptions;
using host::LessonResult;

constexpr double kFrame = 1.0 / 64;

// Game time of each note after the frame before the lesson's first step: a marker moves in the
// frame it starts, so a note plays a frame after its marker's path is run.
std::vector<double> noteTimes(const LessonResult& r) {
  std::vector<double> out;
  for (const host::LessonNote& n : r.notes)
    out.push_back(n.gameTime - r.steps.at(0).gameTime + kFrame);
  return out;
}

// The practice speed runs the song clock and its markers at its factor: the preview plays the
// same notes, each at its time at 100 % divided by the speed (to a frame where the steps no
// longer fall on the frame grid).
TEST(LessonPractice, SpeedScalesTheNoteTimesOfTheSameLesson) {
  LessonOptions o;
  o.song = "london_bridge";
  o.preview = true;
  const LessonResult full = host::runLesson(o);
  const std::vector<double> at100 = noteTimes(full);
  ASSERT_EQ(at100.size(), 24u);
  for (const double speed : {0.5, 1.5}) {
    SCOPED_TRACE(speed);
    o.speed = speed;
    const LessonResult r = host::runLesson(o);
    const std::vector<double> times = noteTimes(r);
    ASSERT_EQ(times.size(), at100.size());
    const double tolerance = speed == 0.5 ? 1e-9 : kFrame + 1e-9;
    for (std::size_t k = 0; k < times.size(); ++k) {
      EXPECT_NEAR(times[k], at100[k] / speed, tolerance) << "note " << k;
      EXPECT_EQ(r.notes[k].note, full.notes[k].note) << "the note is struck, not stretched";
    }
  }
}

// Tapping on every arrival hits every step; the same taps 300 ms late hit none.
TEST(LessonPractice, TapsOnArrivalHitEveryStepAndTapsLateHitNone) {
  LessonOptions o;
  o.song = "ode_to_joy";
  o.tapOnArrival = true;
  const LessonResult onTime = host::runLesson(o);
  const ScoreCounts& s = onTime.summary.score;
  EXPECT_EQ(s.steps(), 62);
  EXPECT_EQ(s.hit, 62);
  EXPECT_EQ(s.longestRun, 62);

  o.tapOnArrival = false;
  // Tap times count from the lesson's start, the frame before its first step.
  const double start = onTime.steps.at(0).gameTime - kFrame;
  for (const host::LessonNote& n : onTime.notes)
    o.taps.push_back({n.gameTime - start + 0.3, n.tine + 1});
  const ScoreCounts late = host::runLesson(o).summary.score;
  EXPECT_EQ(late.hit, 0);
  EXPECT_EQ(late.late, 62);
}

} // namespace
} // namespace kalimba
