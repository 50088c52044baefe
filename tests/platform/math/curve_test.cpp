#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/math/curve.h"

namespace kalimba {
namespace {

// Expected values below were worked out by hand from the Hermite basis
// h00 = 2s^3 - 3s^2 + 1, h10 = s^3 - 2s^2 + s, h01 = -2s^3 + 3s^2, h11 = s^3 - s^2,
// value = h00 v0 + h10 dt m0 + h01 v1 + h11 dt m1.

TEST(Curve, HermiteUsesFacingTangentsScaledByInterval) {
  // Interval of 2, so unscaled tangents would give 1.640625 at t = 0.5. The key's other
  // tangents (7 and 8) face away from the interval and must not matter.
  Curve c{{0, 1, 7, 2}, {2, 3, -1, 8}};
  EXPECT_FLOAT_EQ(c.Evaluate(0.5f), 1.96875f);
  EXPECT_FLOAT_EQ(c.Evaluate(1.5f), 3.15625f);
  EXPECT_FLOAT_EQ(c.Evaluate(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(c.Evaluate(2.0f), 3.0f);
}

TEST(Curve, MiddleKeyUsesInTangentLeftAndOutTangentRight) {
  Curve c{{0, 0, 5, 0}, {1, 1, 0, 4}, {2, 0, -3, 9}};
  struct Case {
    float t, expected;
  };
  const Case cases[] = {
      {0.5f, 0.5f},   // out 0 of key 0, in 0 of key 1
      {1.0f, 1.0f},   // on the key
      {1.5f, 1.375f}, // out 4 of key 1, in -3 of key 2; swapped tangents would give -0.625
      {-1.0f, 0.0f},  // before the first key: its value
      {3.0f, 0.0f},   // after the last key: its value
      {-1e9f, 0.0f},
  };
  for (const Case& k : cases)
    EXPECT_FLOAT_EQ(c.Evaluate(k.t), k.expected) << "t = " << k.t;
}

TEST(Curve, HeldFlatOutsideTheKeysEvenWithSteepTangents) {
  Curve c{{1, 2, 100, 100}, {3, 5, 100, 100}};
  EXPECT_EQ(c.Evaluate(0.0f), 2.0f);
  EXPECT_EQ(c.Evaluate(0.999f), 2.0f);
  EXPECT_EQ(c.Evaluate(3.001f), 5.0f);
  EXPECT_EQ(c.Evaluate(std::numeric_limits<float>::infinity()), 5.0f);
  EXPECT_EQ(c.Evaluate(-std::numeric_limits<float>::infinity()), 2.0f);
}

TEST(Curve, SingleKeyIsConstantAndNoKeyIsZero) {
  Curve one{{4, 7, 3, -3}};
  for (float t : {-10.0f, 4.0f, 4.5f, 100.0f})
    EXPECT_EQ(one.Evaluate(t), 7.0f);
  EXPECT_EQ(Curve{}.Evaluate(1.0f), 0.0f);
  EXPECT_EQ(Curve::Constant(-2.5f).Evaluate(123.0f), -2.5f);
  EXPECT_EQ(Curve::Constant(-2.5f).keys().size(), 1u);
}

TEST(Curve, UnsortedInsertionKeepsKeysInTimeOrder) {
  Curve c;
  EXPECT_EQ(c.addKey(2, 0), 0);
  EXPECT_EQ(c.addKey(0, 0), 0);
  EXPECT_EQ(c.addKey(1, 1), 1);
  EXPECT_EQ(c.addKey({3, 2, 0, 0}), 3);
  ASSERT_EQ(c.keys().size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(c.keys()[static_cast<size_t>(i)].time, static_cast<float>(i));
  EXPECT_FLOAT_EQ(c.Evaluate(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(c.Evaluate(2.5f), 1.0f);

  Curve shuffled{{3, 2, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}, {2, 0, 0, 0}};
  EXPECT_EQ(shuffled, c);
}

TEST(Curve, KeyAtAnExistingTimeReplacesIt) {
  Curve c{{0, 0, 0, 0}, {1, 1, 0, 0}};
  EXPECT_EQ(c.addKey({1, 3, 0, 0}), 1);
  ASSERT_EQ(c.keys().size(), 2u);
  EXPECT_EQ(c.keys()[1].value, 3.0f);
  EXPECT_TRUE(std::isfinite(c.Evaluate(0.999f)));
  EXPECT_NE(c, (Curve{{0, 0, 0, 0}, {1, 1, 0, 0}}));
}

TEST(Curve, LinearAndFlatEnds) {
  Curve line = Curve::Linear(1, 2, 3, 6);
  struct Case {
    float t, expected;
  };
  for (Case k : {Case{0, 2}, {1, 2}, {1.5f, 3}, {2, 4}, {2.5f, 5}, {3, 6}, {9, 6}})
    EXPECT_FLOAT_EQ(line.Evaluate(k.t), k.expected) << "t = " << k.t;
  // Reversed end points describe the same line.
  EXPECT_EQ(Curve::Linear(3, 6, 1, 2), line);

  // Zero tangents: 2 + 8 h01(s) with h01(0.25) = 0.15625, h01(0.75) = 0.84375.
  Curve ease{{0, 2, 0, 0}, {4, 10, 0, 0}};
  for (Case k : {Case{-1, 2}, {1, 3.25f}, {2, 6}, {3, 8.75f}, {5, 10}})
    EXPECT_FLOAT_EQ(ease.Evaluate(k.t), k.expected) << "t = " << k.t;

  // Both ends at one time leave one key, not a division by zero.
  Curve degenerate = Curve::Linear(1, 2, 1, 4);
  ASSERT_EQ(degenerate.keys().size(), 1u);
  EXPECT_EQ(degenerate.Evaluate(0.0f), 4.0f);
}

} // namespace
} // namespace kalimba
