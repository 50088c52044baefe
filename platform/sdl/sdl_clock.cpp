#include "platform/sdl/sdl_clock.h"

#include <SDL.h>

namespace kalimba {

double sdlSecondsOfCounter(std::uint64_t counter) {
  static const double kSecondsPerCount = 1.0 / static_cast<double>(SDL_GetPerformanceFrequency());
  return static_cast<double>(counter) * kSecondsPerCount;
}

double sdlSeconds() {
  return sdlSecondsOfCounter(SDL_GetPerformanceCounter());
}

double sdlSecondsOfEvent(std::uint32_t timestamp) {
  struct TickOrigin {
    std::uint32_t tick = 0;
    double seconds = 0; // when the tick count turned to `tick`
  };
  static const TickOrigin kOrigin = [] {
    // The moment the tick count changes is where a millisecond begins.
    const std::uint32_t before = SDL_GetTicks();
    TickOrigin origin;
    do {
      origin.tick = SDL_GetTicks();
      origin.seconds = sdlSeconds();
    } while (origin.tick == before);
    return origin;
  }();
  const auto ticks = static_cast<std::int32_t>(timestamp - kOrigin.tick);
  return kOrigin.seconds + (static_cast<double>(ticks) + 0.5) * 1e-3;
}

} // namespace kalimba
