/*
 * Calls the lesson runner directly, without a process or a command line, so that it can pass
 * values and hooks that text options would not carry. One test feeds it bad numbers and expects a
 * usage error with the right message. The other runs the same lesson with and without an earlier
 * wait and compares the notes, measured from the moment the lesson starts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "hosts/kalimba/lesson_run.h"
#include "hosts/session/session.h"
#include "platform/scene/world.h"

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

} // namespace
} // namespace kalimba
