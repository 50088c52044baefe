/*
 * Checks that Repeat wraps -0.5 up to 1.5 for length 2, while PingPong folds 3 back to 1.
 */
#include <gtest/gtest.h>

#include "platform/math/mathf.h"

namespace kalimba {
namespace {

TEST(Mathf, RepeatAndPingPong) {
  EXPECT_FLOAT_EQ(math::Repeat(5.5f, 2.0f), 1.5f);
  EXPECT_FLOAT_EQ(math::Repeat(-0.5f, 2.0f), 1.5f);
  EXPECT_FLOAT_EQ(math::PingPong(3.0f, 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(math::PingPong(4.0f, 2.0f), 0.0f);
}

} // namespace
} // namespace kalimba
