#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "hosts/kalimba/lesson_run.h"

namespace kalimba {
namespace {

using host::LessonOptions;

// The runner refuses what no parser should have let through, before it builds a world.
TEST(LessonRun, RefusesAStepALengthOrATapOutOfRange) {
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

} // namespace
} // namespace kalimba
