#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/render/gl/render_context.h"

namespace kalimba {

class FrameTarget;

// A resizable desktop window with an OpenGL 3.3 core context, through SDL. The renderer draws
// into its off-screen target; show() copies that target's resolved colour onto the window and
// swaps. Main thread only; the context is current on the thread that made the window.
class SdlWindow final : public RenderContext {
public:
  struct Options {
    std::string title = "Kalimba";
    int width = 1280;
    int height = 720;
  };
  // Throws RenderError with SDL's reason when there is no display or no such context.
  explicit SdlWindow(const Options& options);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  void makeCurrent() override;
  std::pair<int, int> drawableSize() const override;
  void present() override;
  std::string description() const override;

  // The window's size in SDL's window coordinates (those of mouse events).
  std::pair<int, int> windowSize() const;
  std::uint32_t windowId() const;
  void setSize(int width, int height);

  // Copies the target's resolved colour to the whole window, then presents.
  void show(const FrameTarget& target);

  // What the window asks of the driver and of pace() for a scene's frame pacing.
  struct Pace {
    int swapInterval = 0;       // display refreshes per swap; 0: no vertical sync
    double framesPerSecond = 0; // pace()'s rate; 0: not paced
    bool operator==(const Pace&) const = default;
  };
  // The scene's target rate (below 1: the display's own) and vertical sync count (0: off; n: one
  // frame per n refreshes, which then sets the pace, as a virtual display may not block on the
  // swap), on a display of `displayRate` refreshes a second. A run that needs no wall clock
  // (fixed steps) asks for rate 0 and sync 0: neither synced nor paced.
  static Pace paceFor(int targetFrameRate, int vSyncCount, int displayRate);
  // Applies paceFor with the window's display rate (60 when the display does not say).
  Pace setFramerate(int targetFrameRate, int vSyncCount);
  // Waits until the next frame is due by the target rate.
  void pace();

private:
  void* window_ = nullptr;
  void* context_ = nullptr;
  unsigned readFramebuffer_ = 0;
  std::chrono::steady_clock::duration period_{};
  std::chrono::steady_clock::time_point next_{};
};

} // namespace kalimba
