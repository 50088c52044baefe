#pragma once

#include "platform/math/vector.h"

namespace kalimba {

// Axis-aligned screen rectangle from a corner and a size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  static constexpr Rect MinMax(float xMin, float yMin, float xMax, float yMax) {
    return {xMin, yMin, xMax - xMin, yMax - yMin};
  }
  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }

  // Closed test: rectangles that only touch at an edge overlap.
  constexpr bool Overlaps(const Rect& o) const {
    return !(o.xMax() < xMin() || o.xMin() > xMax() || o.yMax() < yMin() || o.yMin() > yMax());
  }
  // Half-open test: the minimum edges are inside, the maximum edges outside.
  constexpr bool Contains(Vector2 p) const {
    return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax();
  }
  constexpr bool operator==(const Rect&) const = default;
};

} // namespace kalimba
