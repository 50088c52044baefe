#include <gtest/gtest.h>

#include "platform/sdl/sdl_window.h"

namespace kalimba {
namespace {

// What the window asks of the driver (swap interval) and of its pacing for a scene's target rate
// and vertical sync count, on a 60 Hz display. No window is needed to decide it.
TEST(SdlWindowPace, TheScenesVsyncCountIsTheSwapIntervalWhateverTheRate) {
  struct Case {
    const char* name;
    int rate, vsync;
    SdlWindow::Pace pace;
  };
  const Case cases[] = {
      {"60 a second, vsync off", 60, 0, {0, 60}},
      {"the display's rate, vsync off", -1, 0, {0, 60}},
      {"the display's rate, every refresh", -1, 1, {1, 60}},
      {"every second refresh sets the pace", -1, 2, {2, 30}},
      {"vsync over a target rate", 60, 2, {2, 30}},
      {"a negative count is off", 45, -3, {0, 45}},
      {"fixed steps: neither", 0, 0, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SdlWindow::paceFor(c.rate, c.vsync, 60), c.pace) << c.name;
  EXPECT_EQ(SdlWindow::paceFor(-1, 0, 0), (SdlWindow::Pace{0, 60})) << "a display that says none";
}

} // namespace
} // namespace kalimba
