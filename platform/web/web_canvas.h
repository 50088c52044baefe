#pragma once

#include <string>
#include <utility>

#include "platform/render/gl/render_context.h"

namespace kalimba {

class FrameTarget;

// The page's canvas with a WebGL2 context: the browser's window. Its drawing buffer follows the
// canvas's size on the page times the device's pixel ratio (syncSize). What is drawn shows when
// the browser composites the page after the animation frame, so present() has nothing to do.
// Main thread only.
class WebCanvas final : public RenderContext {
public:
  // `selector` names the canvas ("#canvas"). Throws RenderError when the browser gives no
  // WebGL2.
  explicit WebCanvas(const std::string& selector);
  ~WebCanvas() override;
  WebCanvas(const WebCanvas&) = delete;
  WebCanvas& operator=(const WebCanvas&) = delete;

  void makeCurrent() override;
  std::pair<int, int> drawableSize() const override;
  void present() override {}
  std::string description() const override;

  // Sets the drawing buffer to the canvas's size on the page in device pixels; true when it
  // changed.
  bool syncSize();
  // CSS pixels per drawing-buffer pixel, for input positions.
  double pixelRatio() const { return ratio_; }
  // Copies the target's colour into the canvas.
  void show(const FrameTarget& target);

private:
  std::string selector_;
  int context_ = 0;
  unsigned readFramebuffer_ = 0;
  int width_ = 1, height_ = 1;
  double ratio_ = 1;
};

} // namespace kalimba
