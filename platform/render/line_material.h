#pragma once

#include "platform/math/color.h"

namespace kalimba {

// The material of immediate-mode lines: one colour and a width in pixels. A plain record, so a
// scene file stores it as {"color": [r, g, b, a], "width": w}.
struct LineMaterial {
  Color color = Color::white();
  float width = 1;

  // Declares the record to the scene-file tables; registerPlatformTypes() calls it once.
  static void registerType();

  bool operator==(const LineMaterial&) const = default;
};

} // namespace kalimba
