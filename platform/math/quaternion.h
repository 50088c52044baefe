#pragma once

#include "platform/math/vector.h"

namespace kalimba {

// Unit quaternion for rotations. Euler angles are degrees, applied z, then x, then y
// (q = qy * qx * qz), so a positive angle about x turns forward down.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
  static Quaternion AngleAxis(float degrees, Vector3 axis);
  static Quaternion Euler(Vector3 degrees);
  static Quaternion Euler(float x, float y, float z) { return Euler(Vector3{x, y, z}); }
  // Rotation whose forward (+z) is `forward` and whose up lies in the plane of forward and
  // `up`. A forward parallel to up uses world forward as up instead (world right if forward is
  // itself parallel to world forward); a zero forward gives identity.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
  // Spherical interpolation on the shorter arc, t clamped to [0, 1]; nearly equal rotations fall
  // back to normalised lerp.
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);
  static float Dot(Quaternion a, Quaternion b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  // Angle in degrees between two rotations.
  static float Angle(Quaternion a, Quaternion b);

  // Euler angles in degrees, each in (-180, 180]. Of the two readings of a rotation, the one with
  // the smaller y and z turns, so a turn about one axis alone reads back as itself.
  Vector3 eulerAngles() const;
  Quaternion normalized() const;
  constexpr Quaternion inverse() const { return {-x, -y, -z, w}; }

  constexpr Quaternion operator*(Quaternion o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  Vector3 operator*(Vector3 v) const;
  constexpr bool operator==(const Quaternion&) const = default;
};

} // namespace kalimba
