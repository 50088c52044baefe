/*
 * Checks calendar arithmetic, the world's game and real time, and the repeatability of seeded
 * random numbers. The world advances 64 steps to the second, so the expected times are exact.
 */
#include <gtest/gtest.h>

#include "platform/core/random.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

TEST(DateTime, AddsAcrossDayMonthAndYearEnds) {
  struct Case {
    DateTime start;
    double seconds;
    DateTime expected;
  } cases[] = {
      {{2026, 12, 31, 23, 59, 59, 500}, 0.75, {2027, 1, 1, 0, 0, 0, 250}},
      {{2028, 2, 28, 12, 0, 0, 0}, 86400.0, {2028, 2, 29, 12, 0, 0, 0}},
      {{2026, 3, 1, 0, 0, 0, 0}, -0.001, {2026, 2, 28, 23, 59, 59, 999}},
  };
  // The rows carry a fraction through every field into a new year, land on a leap day, and borrow
  // backwards from March into a 28-day February.
  for (const auto& c : cases)
    EXPECT_EQ(c.start.plusSeconds(c.seconds), c.expected) << c.seconds;
}

class WorldTime : public testing::WorldFixture {};

TEST_F(WorldTime, TimeScaleSlowsGameTimeWhileRealTimeAndLocalTimeGoOn) {
  clock().setLocalTime({2026, 6, 1, 10, 0, 0, 0});
  step(64);
  EXPECT_DOUBLE_EQ(world().time().time, 1.0);
  world().setTimeScale(0.5f);
  step(64);
  // 64 steps at half speed add 0.5 to the 1.0 already passed.
  EXPECT_DOUBLE_EQ(world().time().time, 1.5);
  EXPECT_FLOAT_EQ(world().time().deltaTime, 1.0f / 128.0f);
  EXPECT_FLOAT_EQ(world().time().unscaledDeltaTime, 1.0f / 64.0f);
  world().setTimeScale(0);
  step(64);
  EXPECT_DOUBLE_EQ(world().time().time, 1.5);
  // All 192 steps count as real time, 192 / 64 = 3, even those taken while the scale was zero.
  EXPECT_DOUBLE_EQ(world().time().realtime, 3.0);
  EXPECT_EQ(world().time().frameCount, 192u);
  EXPECT_EQ(world().localNow(), (DateTime{2026, 6, 1, 10, 0, 3, 0}));

  clock().setRealStep(0.5); // real time set apart from the step
  step(2);
  // Two steps of 0.5 bring 3.0 to 4.0.
  EXPECT_DOUBLE_EQ(world().time().realtime, 4.0);
}

TEST(SeededRandom, SameSeedSameSequenceAndValuesInRange) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    float x = a.range(-0.3f, 0.3f);
    EXPECT_EQ(x, b.range(-0.3f, 0.3f));
    EXPECT_GE(x, -0.3f);
    EXPECT_LT(x, 0.3f);
    differs |= x != c.range(-0.3f, 0.3f);
    // All three generators draw here, which keeps them at the same position for the next
    // comparison.
    int n = a.range(3, 7);
    (void)b.range(3, 7), (void)c.range(3, 7);
    EXPECT_GE(n, 3);
    EXPECT_LT(n, 7);
  }
  EXPECT_TRUE(differs);
}

} // namespace
} // namespace kalimba
