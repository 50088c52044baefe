#pragma once

#include <array>
#include <memory>

#include "platform/render/camera_feed.h"

namespace kalimba {

class FrameTarget;
class SceneRenderer;

// A camera feed of the scene renderer: each render draws the camera alone into a multisampled
// target of the feed's size and starts copying it into one of two pixel-pack buffers; the
// copy started the frame before is mapped and handed out by then, so the driver has had a
// whole frame to finish it. Made by SceneRenderer::openFeed; main thread.
class GlCameraFeed final : public CameraFeed {
public:
  GlCameraFeed(SceneRenderer& renderer, int width, int height);
  ~GlCameraFeed() override;
  GlCameraFeed(const GlCameraFeed&) = delete;
  GlCameraFeed& operator=(const GlCameraFeed&) = delete;

  Picture render(Camera& camera, double stamp) override;
  Picture last() override;

  // Called by the renderer as it goes: frees the GL objects; later renders give no picture.
  void detach() noexcept;

private:
  void unmap();
  Picture map(int buffer);

  SceneRenderer* renderer_;
  int width_, height_;
  std::unique_ptr<FrameTarget> target_;
  std::array<unsigned, 2> buffers_{};
  std::array<double, 2> stamps_{};
  std::array<bool, 2> filled_{};
  int next_ = 0;    // the buffer the next render copies into
  int mapped_ = -1; // the buffer handed out, mapped until the next call
};

} // namespace kalimba
