#pragma once

#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace kalimba {

// A 3x3 matrix by rows: turning many vectors by one rotation costs nine products each instead
// of the quaternion's two cross products.
struct Matrix3 {
  Vector3 rows[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  static constexpr Matrix3 FromRotation(Quaternion q) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix3 m;
    m.rows[0] = {1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)};
    m.rows[1] = {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)};
    m.rows[2] = {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)};
    return m;
  }
  constexpr Matrix3 transposed() const {
    Matrix3 t;
    t.rows[0] = {rows[0].x, rows[1].x, rows[2].x};
    t.rows[1] = {rows[0].y, rows[1].y, rows[2].y};
    t.rows[2] = {rows[0].z, rows[1].z, rows[2].z};
    return t;
  }
  constexpr bool operator==(const Matrix3&) const = default;
  constexpr Vector3 operator*(Vector3 v) const {
    return {Vector3::Dot(rows[0], v), Vector3::Dot(rows[1], v), Vector3::Dot(rows[2], v)};
  }
};

} // namespace kalimba
