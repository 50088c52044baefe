#pragma once

namespace kalimba {

// Size of the screen (or of the headless frame) in pixels, set by the host. World state:
// world.state<Screen>(). Main thread only.
struct Screen {
  int width = 1920;
  int height = 1080;
};

} // namespace kalimba
