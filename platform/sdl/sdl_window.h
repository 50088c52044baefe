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

  // The target frame rate: -1 follows the display (vertical sync, paced to its refresh rate as
  // well, since a virtual display may not block on the swap); a positive rate turns vertical sync
  // off and paces to it; 0 neither syncs nor paces (fixed-step runs, which need no wall clock).
  void setFramerate(int framesPerSecond);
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
