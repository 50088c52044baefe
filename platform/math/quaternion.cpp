#include "platform/math/quaternion.h"

#include <algorithm>
#include <cmath>

#include "platform/math/mathf.h"

namespace kalimba {

namespace {

// Wraps degrees into (-180, 180].
float wrapDegrees(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180.0f)
    a -= 360.0f;
  if (a <= -180.0f)
    a += 360.0f;
  return a;
}

} // namespace

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  Vector3 n = axis.normalized();
  if (n == Vector3::zero())
    return identity();
  float half = degrees * math::kDeg2Rad * 0.5f;
  float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(Vector3 d) {
  // Built from the half angles directly: a tine's pose sets Euler angles every frame.
  // Tines turn about x only, so zero angles skip their sine and cosine.
  auto half = [](float degrees, float& s, float& c) {
    if (degrees == 0.0f) {
      s = 0.0f;
      c = 1.0f;
      return;
    }
    const float h = degrees * math::kDeg2Rad * 0.5f;
    s = std::sin(h);
    c = std::cos(h);
  };
  float sx, cx, sy, cy, sz, cz;
  half(d.x, sx, cx);
  half(d.y, sy, cy);
  half(d.z, sz, cz);
  // qy * qx * qz written out.
  const Quaternion yx{cy * sx, sy * cx, -sy * sx, cy * cx};
  return {yx.x * cz + yx.y * sz, yx.y * cz - yx.x * sz, yx.w * sz + yx.z * cz,
          yx.w * cz - yx.z * sz};
}

Vector3 Quaternion::eulerAngles() const {
  // Rotation matrix entries of q = qy * qx * qz; m12 = -sin(x).
  float m12 = 2.0f * (y * z - w * x);
  float sx = std::clamp(-m12, -1.0f, 1.0f);
  if (std::fabs(sx) >= 0.9999995f) {
    // Gimbal lock: Rx(+-90) Rz(z) = Ry(-+z) Rx(+-90), so the z turn folds into y.
    float m01 = 2.0f * (x * y - w * z);
    float m00 = 1.0f - 2.0f * (y * y + z * z);
    float ey = std::atan2(sx > 0 ? m01 : -m01, m00);
    return {sx > 0 ? 90.0f : -90.0f, wrapDegrees(ey * math::kRad2Deg), 0.0f};
  }
  float m02 = 2.0f * (x * z + w * y);
  float m22 = 1.0f - 2.0f * (x * x + y * y);
  float m10 = 2.0f * (x * y + w * z);
  float m11 = 1.0f - 2.0f * (x * x + z * z);
  Vector3 e{std::asin(sx) * math::kRad2Deg, std::atan2(m02, m22) * math::kRad2Deg,
            std::atan2(m10, m11) * math::kRad2Deg};
  // The same rotation also reads (180 - x, y + 180, z + 180). Take the reading with the smaller
  // y and z turns, so a turn about x alone past 90 reads back as itself: -100 must not become
  // (-80, 180, 180), which would spin anything lerping the angles it reads.
  Vector3 other{wrapDegrees(180.0f - e.x), wrapDegrees(e.y + 180.0f), wrapDegrees(e.z + 180.0f)};
  e = {wrapDegrees(e.x), wrapDegrees(e.y), wrapDegrees(e.z)};
  if (std::fabs(other.y) + std::fabs(other.z) < std::fabs(e.y) + std::fabs(e.z))
    return other;
  return e;
}

Quaternion Quaternion::normalized() const {
  float m = std::sqrt(Dot(*this, *this));
  if (m < 1e-12f)
    return identity();
  return {x / m, y / m, z / m, w / m};
}

Vector3 Quaternion::operator*(Vector3 v) const {
  Vector3 u{x, y, z};
  Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * w + Vector3::Cross(u, t);
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.normalized();
  if (f == Vector3::zero())
    return identity();
  Vector3 u = up.normalized();
  if (u == Vector3::zero() || Vector3::Cross(f, u).magnitude() < 1e-6f) {
    u = Vector3::Cross(f, Vector3::forward()).magnitude() < 1e-6f ? Vector3::right()
                                                                  : Vector3::forward();
  }
  Vector3 r = Vector3::Cross(u, f).normalized();
  u = Vector3::Cross(f, r);
  // Columns r, u, f form the rotation matrix.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  t = math::Clamp01(t);
  float d = Dot(a, b);
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  if (d > 0.9995f) {
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                      a.w + (b.w - a.w) * t}
        .normalized();
  }
  float theta = std::acos(std::min(d, 1.0f));
  float s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s;
  float wb = std::sin(t * theta) / s;
  return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                    a.w * wa + b.w * wb}
      .normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
  return 2.0f * std::acos(d) * math::kRad2Deg;
}

} // namespace kalimba
