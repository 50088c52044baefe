#include "platform/render/wood_grain.h"

#include <algorithm>
#include <cmath>

namespace kalimba {

namespace {

// Value noise on an integer lattice that wraps at `period`, so the grain tiles seamlessly.
float lattice(int x, int y, int period) {
  auto h = static_cast<std::uint32_t>(((x % period) + period) % period) * 73856093u ^
           static_cast<std::uint32_t>(((y % period) + period) % period) * 19349663u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float valueNoise(float x, float y, int period) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
  const float a = lattice(x0, y0, period), b = lattice(x0 + 1, y0, period);
  const float c = lattice(x0, y0 + 1, period), d = lattice(x0 + 1, y0 + 1, period);
  return (a + (b - a) * ux) + ((c + (d - c) * ux) - (a + (b - a) * ux)) * uy;
}

} // namespace

std::vector<std::uint8_t> woodGrain() {
  std::vector<std::uint8_t> shade(static_cast<std::size_t>(kWoodGrainWidth) * kWoodGrainHeight);
  for (int y = 0; y < kWoodGrainHeight; ++y) {
    for (int x = 0; x < kWoodGrainWidth; ++x) {
      const float u = static_cast<float>(x) / kWoodGrainWidth,
                  v = static_cast<float>(y) / kWoodGrainHeight;
      float warp = 0, amplitude = 0.5f;
      for (int octave = 0, cells = 4; octave < 4; ++octave, cells *= 2, amplitude *= 0.5f)
        warp += amplitude *
                valueNoise(u * static_cast<float>(cells), v * static_cast<float>(cells), cells);
      float rings = 0.5f + 0.5f * std::sin((u * 22.0f + warp * 6.0f) * 6.2831853f);
      rings = rings * rings * rings;
      const float fibre = valueNoise(u * 128.0f, v * 6.0f, 128);
      const float value = 0.78f + 0.22f * (1.0f - rings) + 0.08f * (fibre - 0.5f);
      shade[static_cast<std::size_t>(y) * kWoodGrainWidth + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    }
  }
  return shade;
}

} // namespace kalimba
