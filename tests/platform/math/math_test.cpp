#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/math/bounds.h"
#include "platform/math/mathf.h"
#include "platform/math/quaternion.h"
#include "platform/math/rect.h"
#include "platform/math/vector.h"

namespace kalimba {
namespace {

// Reference rotations, written out as matrices in double precision so they share nothing with
// the quaternion code. y up, z forward, x right; a positive angle about x turns forward down.
struct Mat3 {
  double m[3][3];

  Mat3 operator*(const Mat3& o) const {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
          r.m[i][j] += m[i][k] * o.m[k][j];
    return r;
  }
  Vector3 operator*(Vector3 v) const {
    return {static_cast<float>(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z),
            static_cast<float>(m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z),
            static_cast<float>(m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z)};
  }
};

double rad(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}

Mat3 rotX(double d) {
  double c = std::cos(rad(d)), s = std::sin(rad(d));
  return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
Mat3 rotY(double d) {
  double c = std::cos(rad(d)), s = std::sin(rad(d));
  return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
Mat3 rotZ(double d) {
  double c = std::cos(rad(d)), s = std::sin(rad(d));
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}
// z first, then x, then y.
Mat3 eulerMatrix(double x, double y, double z) {
  return rotY(y) * rotX(x) * rotZ(z);
}

testing::AssertionResult vecNear(Vector3 a, Vector3 e, float tol) {
  if (std::fabs(a.x - e.x) <= tol && std::fabs(a.y - e.y) <= tol && std::fabs(a.z - e.z) <= tol)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not ("
                                     << e.x << ", " << e.y << ", " << e.z << ") within " << tol;
}

#define EXPECT_VEC_NEAR(actual, expected, tol) EXPECT_TRUE(vecNear(actual, expected, tol))

const Vector3 kProbes[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, -2, 3}};

TEST(Quaternion, EulerAxesTurnTheDocumentedWay) {
  EXPECT_VEC_NEAR(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3(0, -1, 0), 1e-6f);
  EXPECT_VEC_NEAR(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3(1, 0, 0), 1e-6f);
  EXPECT_VEC_NEAR(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3(0, 1, 0), 1e-6f);
}

TEST(Quaternion, EulerAppliesZThenXThenY) {
  const Vector3 angles[] = {{30, 40, 50}, {-70, 120, 15}, {100, -30, 170}, {-100, 0, 0}};
  for (Vector3 e : angles) {
    Quaternion q = Quaternion::Euler(e);
    Mat3 m = eulerMatrix(e.x, e.y, e.z);
    for (Vector3 v : kProbes)
      EXPECT_VEC_NEAR(q * v, m * v, 2e-6f) << e.x << " " << e.y << " " << e.z;
  }
  // (1, 2, 3) turned 90 about z gives (-2, 1, 3), then 90 about x (-2, -3, 1), then 90
  // about y (1, -3, 2).
  EXPECT_VEC_NEAR(Quaternion::Euler(90, 90, 90) * Vector3(1, 2, 3), Vector3(1, -3, 2), 1e-5f);
}

// Smallest difference between two angles in degrees, so 180 and -179.9999 count as equal.
float angleDiff(float a, float b) {
  float d = std::fmod(std::fabs(a - b), 360.0f);
  return d > 180.0f ? 360.0f - d : d;
}

TEST(Quaternion, EulerAnglesReadBackInRangeAndUnchanged) {
  const Vector3 table[] = {
      {-100, 0, 0}, {0, -100, 0},   {0, 0, -100},    {100, 0, 0},    {0, 100, 0}, {0, 0, 100},
      {-5, 0, 0},   {0, -5, 0},     {0, 0, -5},      {-170, 0, 0},   {170, 0, 0}, {0, 180, 0},
      {30, 40, 50}, {-30, -60, 20}, {-100, 10, -20}, {120, -40, 30}, {89, 0, 0},  {0, 0, 0},
  };
  for (Vector3 e : table) {
    Vector3 r = Quaternion::Euler(e).eulerAngles();
    SCOPED_TRACE(testing::Message() << "in " << e.x << " " << e.y << " " << e.z << ", out " << r.x
                                    << " " << r.y << " " << r.z);
    for (float a : {r.x, r.y, r.z}) {
      EXPECT_GT(a, -180.0f);
      EXPECT_LE(a, 180.0f);
    }
    EXPECT_LT(angleDiff(r.x, e.x), 1e-3f);
    EXPECT_LT(angleDiff(r.y, e.y), 1e-3f);
    EXPECT_LT(angleDiff(r.z, e.z), 1e-3f);
  }
}

TEST(Quaternion, EulerAnglesAtGimbalLockFoldZIntoY) {
  // Rx(90) Rz(z) = Ry(-z) Rx(90) and Rx(-90) Rz(z) = Ry(z) Rx(-90).
  struct Case {
    Vector3 in, out;
  };
  const Case cases[] = {
      {{90, 30, 0}, {90, 30, 0}},   {{90, 0, 30}, {90, -30, 0}},  {{90, 50, 20}, {90, 30, 0}},
      {{-90, 30, 0}, {-90, 30, 0}}, {{-90, 0, 30}, {-90, 30, 0}}, {{-90, 50, 20}, {-90, 70, 0}},
  };
  for (const Case& c : cases) {
    Quaternion q = Quaternion::Euler(c.in);
    Vector3 r = q.eulerAngles();
    SCOPED_TRACE(testing::Message() << "in " << c.in.x << " " << c.in.y << " " << c.in.z << ", out "
                                    << r.x << " " << r.y << " " << r.z);
    EXPECT_LT(angleDiff(r.x, c.out.x), 0.05f);
    EXPECT_LT(angleDiff(r.y, c.out.y), 0.05f);
    EXPECT_LT(angleDiff(r.z, c.out.z), 0.05f);
    // Whatever the reading, it must describe the same rotation.
    for (Vector3 v : kProbes)
      EXPECT_VEC_NEAR(Quaternion::Euler(r) * v, q * v, 1e-3f);
  }
}

TEST(Quaternion, EulerAnglesDescribeTheSameRotation) {
  // Any of these may read back as the other solution (180 - x, y + 180, z + 180); the rotation
  // must survive either way.
  const Vector3 table[] = {{10, 170, -170}, {-45, 135, 135}, {60, 100, 100}, {-120, -150, 80}};
  for (Vector3 e : table) {
    Quaternion q = Quaternion::Euler(e);
    Vector3 r = q.eulerAngles();
    for (Vector3 v : kProbes)
      EXPECT_VEC_NEAR(Quaternion::Euler(r) * v, q * v, 1e-5f);
  }
}

TEST(Quaternion, ProductAndRotatingAVector) {
  // Hamilton product worked out by hand, components stored x, y, z, w.
  Quaternion p = Quaternion(1, 2, 3, 4) * Quaternion(5, 6, 7, 8);
  EXPECT_EQ(p, Quaternion(24, 48, 48, -6));

  // a * b turns by b first.
  Quaternion yaw = Quaternion::AngleAxis(90, Vector3::up());
  Quaternion pitch = Quaternion::AngleAxis(90, Vector3::right());
  EXPECT_VEC_NEAR((yaw * pitch) * Vector3::up(), Vector3::right(), 1e-6f);
  EXPECT_VEC_NEAR((pitch * yaw) * Vector3::up(), Vector3::forward(), 1e-6f);

  // An arbitrary axis against the axis-angle formula v c + (k x v) s + k (k . v)(1 - c).
  double kx = 1 / std::sqrt(3.0), ky = kx, kz = kx, c = std::cos(rad(50)), s = std::sin(rad(50));
  double vx = 2, vy = -1, vz = 0.5, kv = kx * vx + ky * vy + kz * vz;
  Vector3 expected{static_cast<float>(vx * c + (ky * vz - kz * vy) * s + kx * kv * (1 - c)),
                   static_cast<float>(vy * c + (kz * vx - kx * vz) * s + ky * kv * (1 - c)),
                   static_cast<float>(vz * c + (kx * vy - ky * vx) * s + kz * kv * (1 - c))};
  EXPECT_VEC_NEAR(Quaternion::AngleAxis(50, Vector3(3, 3, 3)) * Vector3(2, -1, 0.5f), expected,
                  2e-6f);
  EXPECT_VEC_NEAR(Quaternion::AngleAxis(50, Vector3(1, 1, 1)).inverse() * expected,
                  Vector3(2, -1, 0.5f), 2e-6f);
}

TEST(Quaternion, LookRotation) {
  struct Case {
    const char* name;
    Vector3 forward, up;
    Vector3 resultUp, resultRight; // where the rotation sends up and right
  };
  const float r10 = 1 / std::sqrt(10.0f), r35 = 1 / std::sqrt(35.0f);
  const Case cases[] = {
      {"forward", {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}},
      {"right", {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, -1}},
      {"back", {0, 0, -1}, {0, 1, 0}, {0, 1, 0}, {-1, 0, 0}},
      // up - f (f . up), normalised, and up x f, worked out for f = (1, 2, 3)
      {"general", {1, 2, 3}, {0, 1, 0}, {-r35, 5 * r35, -3 * r35}, {3 * r10, 0, -r10}},
      // parallel to up: world forward becomes up
      {"down", {0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {"down unnormalised", {0, -2, 0}, {0, 5, 0}, {0, 0, 1}, {1, 0, 0}},
      {"nearly down", {1e-7f, -1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {"up", {0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
      // parallel to up and to world forward: world right becomes up
      {"forward along up", {0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
      {"back along up", {0, 0, -1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quaternion q = Quaternion::LookRotation(c.forward, c.up);
    EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-6f);
    EXPECT_VEC_NEAR(q * Vector3::forward(), c.forward.normalized(), 1e-6f);
    EXPECT_VEC_NEAR(q * Vector3::up(), c.resultUp, 1e-6f);
    EXPECT_VEC_NEAR(q * Vector3::right(), c.resultRight, 1e-6f);
  }
  EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
}

TEST(Quaternion, SlerpTakesTheShortArc) {
  const float s225 = 0.38268343f, c225 = 0.92387953f; // sin and cos of 22.5 degrees
  Quaternion a = Quaternion::identity();
  Quaternion b = Quaternion::AngleAxis(90, Vector3::up());
  Quaternion mid = Quaternion::Slerp(a, b, 0.5f);
  EXPECT_NEAR(mid.x, 0, 1e-6f);
  EXPECT_NEAR(mid.y, s225, 1e-6f);
  EXPECT_NEAR(mid.z, 0, 1e-6f);
  EXPECT_NEAR(mid.w, c225, 1e-6f);
  EXPECT_NEAR(Quaternion::Slerp(a, b, 0.25f).y, std::sin(rad(11.25)), 1e-6f);

  // -b is the same rotation: the result is the same rotation, not the long way round.
  Quaternion negB{-b.x, -b.y, -b.z, -b.w};
  Quaternion midNeg = Quaternion::Slerp(a, negB, 0.5f);
  EXPECT_NEAR(std::fabs(Quaternion::Dot(midNeg, mid)), 1.0f, 1e-6f);
  const float h = std::sqrt(0.5f);
  EXPECT_VEC_NEAR(midNeg * Vector3::forward(), Vector3(h, 0, h), 1e-6f);

  // q to -q is no turn at all.
  Quaternion q = Quaternion::Euler(20, 30, 40);
  Quaternion negQ{-q.x, -q.y, -q.z, -q.w};
  for (Vector3 v : kProbes)
    EXPECT_VEC_NEAR(Quaternion::Slerp(q, negQ, 0.5f) * v, q * v, 1e-5f);

  // From 170 to -170 about up the short way passes through 180, which turns forward to back.
  Quaternion m = Quaternion::Slerp(Quaternion::AngleAxis(170, Vector3::up()),
                                   Quaternion::AngleAxis(-170, Vector3::up()), 0.5f);
  EXPECT_VEC_NEAR(m * Vector3::forward(), Vector3::back(), 1e-5f);

  // t is clamped.
  EXPECT_EQ(Quaternion::Slerp(a, b, -1), a);
  EXPECT_NEAR(Quaternion::Slerp(a, b, 2).y, b.y, 1e-6f);
}

TEST(Quaternion, SlerpOfNearlyEqualRotations) {
  Quaternion a = Quaternion::AngleAxis(40, Vector3::right());
  Quaternion b = Quaternion::AngleAxis(40.02f, Vector3::right());
  Quaternion m = Quaternion::Slerp(a, b, 0.5f);
  EXPECT_NEAR(Quaternion::Dot(m, m), 1.0f, 1e-6f);
  EXPECT_NEAR(m.x, std::sin(rad(20.005)), 1e-6f);
  EXPECT_NEAR(m.w, std::cos(rad(20.005)), 1e-6f);
  Quaternion same = Quaternion::Slerp(a, a, 0.3f);
  EXPECT_FALSE(std::isnan(same.w));
  EXPECT_NEAR(same.x, a.x, 1e-6f);
}

TEST(Vector3, SlerpFallsBackToLerpWithoutAPlane) {
  struct Case {
    Vector3 a, b, expected;
  };
  const float h = std::sqrt(0.5f);
  const Case cases[] = {
      {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}},         // zero length
      {{0, 4, 0}, {0, 0, 0}, {0, 2, 0}},         // zero length
      {{1, 0, 0}, {3, 0, 0}, {2, 0, 0}},         // parallel
      {{1, 0, 0}, {-3, 0, 0}, {-1, 0, 0}},       // opposite
      {{0, 0, 2}, {0, 0, -2}, {0, 0, 0}},        // opposite
      {{1, 0, 0}, {0, 3, 0}, {2 * h, 2 * h, 0}}, // 90 degrees, length 1 to 3
      {{0, 0, 2}, {2, 0, 0}, {2 * h, 0, 2 * h}}, // 90 degrees, equal lengths
  };
  for (const Case& c : cases)
    EXPECT_VEC_NEAR(Vector3::Slerp(c.a, c.b, 0.5f), c.expected, 1e-6f);
  EXPECT_VEC_NEAR(Vector3::Slerp({1, 0, 0}, {0, 3, 0}, 2), Vector3(0, 3, 0), 1e-6f);
}

TEST(Rect, OverlapIsClosedAndContainsIsHalfOpen) {
  Rect r{0, 0, 2, 1};
  struct Case {
    Rect other;
    bool overlaps;
  };
  const Case cases[] = {
      {{2, 0, 1, 1}, true},     // touching the right edge
      {{-1, 1, 1, 1}, true},    // touching at the top-left corner
      {{0.5f, -3, 1, 3}, true}, // touching the bottom edge
      {{0.5f, 0.2f, 0.1f, 0.1f}, true},
      {{2.001f, 0, 1, 1}, false},
      {{0, 1.001f, 2, 1}, false},
      {{-1, -1, 0.999f, 5}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.Overlaps(c.other), c.overlaps) << c.other.x << " " << c.other.y;
    EXPECT_EQ(c.other.Overlaps(r), c.overlaps) << c.other.x << " " << c.other.y;
  }

  EXPECT_TRUE(r.Contains({0, 0}));
  EXPECT_TRUE(r.Contains({1.999f, 0.999f}));
  EXPECT_FALSE(r.Contains({2, 0.5f}));
  EXPECT_FALSE(r.Contains({1, 1}));
  EXPECT_FALSE(r.Contains({-0.001f, 0.5f}));
  EXPECT_EQ(Rect::MinMax(1, 2, 4, 6), (Rect{1, 2, 3, 4}));
}

TEST(Bounds, EncapsulateGrowsToCoverPointsAndBoxes) {
  Bounds b{{1, 1, 1}, {0, 0, 0}};
  b.Encapsulate(Vector3(3, -1, 1));
  EXPECT_EQ(b.min(), Vector3(1, -1, 1));
  EXPECT_EQ(b.max(), Vector3(3, 1, 1));
  EXPECT_EQ(b.center, Vector3(2, 0, 1));
  b.Encapsulate(Vector3(2, 0, 1)); // inside: unchanged
  EXPECT_EQ(b.min(), Vector3(1, -1, 1));
  EXPECT_EQ(b.max(), Vector3(3, 1, 1));
  b.Encapsulate(Bounds::MinMax({0, 0, -2}, {1, 4, 0}));
  EXPECT_EQ(b.min(), Vector3(0, -1, -2));
  EXPECT_EQ(b.max(), Vector3(3, 4, 1));
  EXPECT_EQ(b.size(), Vector3(3, 5, 3));
  EXPECT_TRUE(b.Contains({0, 4, 1}));
  EXPECT_FALSE(b.Contains({0, 4.5f, 1}));
}

TEST(Mathf, RepeatAndPingPong) {
  EXPECT_FLOAT_EQ(math::Repeat(5.5f, 2.0f), 1.5f);
  EXPECT_FLOAT_EQ(math::Repeat(-0.5f, 2.0f), 1.5f);
  EXPECT_FLOAT_EQ(math::PingPong(3.0f, 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(math::PingPong(4.0f, 2.0f), 0.0f);
}

TEST(Mathf, RepeatAndPingPongOfNegativeValues) {
  struct Case {
    float t, length, repeat, pingPong;
  };
  const Case cases[] = {
      {-0.5f, 2, 1.5f, 0.5f},
      {-1, 2, 1, 1},
      {-2, 2, 0, 2},
      {-3, 2, 1, 1},
      {-4, 2, 0, 0},
      {-4.5f, 2, 1.5f, 0.5f},
      {-7.25f, 3, 1.75f, 1.25f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(math::Repeat(c.t, c.length), c.repeat) << c.t;
    EXPECT_FLOAT_EQ(math::PingPong(c.t, c.length), c.pingPong) << c.t;
  }
  // A tiny negative time is just before the loop's end, which rounds to its start, never to
  // length itself.
  float r = math::Repeat(-1e-8f, 2.0f);
  EXPECT_GE(r, 0.0f);
  EXPECT_LT(r, 2.0f);
}

TEST(Mathf, ClampAndClampedLerp) {
  EXPECT_EQ(math::Clamp(5.0f, 0.0f, 3.0f), 3.0f);
  EXPECT_EQ(math::Clamp(-1.0f, 0.0f, 3.0f), 0.0f);
  EXPECT_EQ(math::Clamp(2.5f, 0.0f, 3.0f), 2.5f);
  EXPECT_EQ(math::Clamp(7, 1, 4), 4);
  EXPECT_EQ(math::Clamp(-7, 1, 4), 1);
  EXPECT_EQ(math::Clamp01(1.5f), 1.0f);
  EXPECT_EQ(math::Lerp(2, 4, 0.25f), 2.5f);
  EXPECT_EQ(math::Lerp(2, 4, -1), 2.0f);
  EXPECT_EQ(math::Lerp(2, 4, 3), 4.0f);
  EXPECT_EQ(math::Lerp(4, 2, 1.5f), 2.0f);
  EXPECT_VEC_NEAR(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 5), Vector3(2, 4, 6), 0);
  EXPECT_VEC_NEAR(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 0.5f), Vector3(1, 2, 3), 0);
}

} // namespace
} // namespace kalimba
