#pragma once

#include <vector>

#include "platform/scene/render_step.h"

namespace kalimba {

class Camera;
class CameraRenderer;
class World;

// The world's render step once it has cameras, immediate lines or a renderer (those states set
// it up when first made): for each camera in depth order, the renderer (if the host set one in
// RenderPass) renders the camera, then the after-render hooks of the components on the camera's
// object run, then the renderer draws the immediate lines those hooks recorded and the lines are
// cleared. The after-render hooks of every other component follow, and lines they record are
// dropped. Without a renderer the hooks run the same way. World state; main thread only.
class CameraRenderStep final : public RenderStep {
public:
  // Makes the world's step and sets it as the world's render step (once).
  static void install(World& world);

  void run(AfterRenderHooks& hooks) override;
  // Drops the lines no camera drew (also those of the frame in which the first lines were made)
  // and ends the renderer's frame.
  void finish() override;

private:
  World* world_ = nullptr;
  CameraRenderer* begun_ = nullptr; // the renderer whose frame run() began
  std::vector<Camera*> cameras_;
};

} // namespace kalimba
