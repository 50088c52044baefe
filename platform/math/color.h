/*
 * A plain value type of four floats with named constants; channels are stored as given, without
 * clamping.
 */
#pragma once

namespace kalimba {

// Linear RGBA colour, each channel nominally 0 to 1.
struct Color {
  // Alpha starts at 1, so a default colour is opaque black, unlike clear().
  float r = 0, g = 0, b = 0, a = 1;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }

  // Compares channels exactly, with no tolerance.
  constexpr bool operator==(const Color&) const = default;
};

} // namespace kalimba
