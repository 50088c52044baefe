#pragma once

#include <vector>

#include "platform/render/camera.h"
#include "platform/render/immediate_lines.h"

namespace kalimba {

class World;

// Draws the world's pictures: the render step (CameraRenderStep) calls it in every frame, on the
// main thread, after the Render phase hooks:
//   beginFrame; for each camera in depth order: renderCamera, that camera's object's
//   after-render hooks, drawImmediate; the other after-render hooks; endFrame.
// A renderer serves the one world whose RenderPass holds it.
class CameraRenderer {
public:
  virtual ~CameraRenderer() = default;
  virtual void beginFrame(World&) {}
  // The camera's picture into its target.
  virtual void renderCamera(Camera&) = 0;
  // The lines that the camera's after-render hooks recorded, over its picture; the world clears
  // them when this returns.
  virtual void drawImmediate(Camera&, const ImmediateLines&) = 0;
  virtual void endFrame(World&) {}
};

// Which renderer draws the world's frames (none: headless, the hooks still run). World state:
// world.state<RenderPass>(), set by the host. Main thread only.
struct RenderPass {
  CameraRenderer* renderer = nullptr;
  // Sets the cameras' pass as the world's render step.
  static void madeIn(World& world);
};

// The cameras that draw this frame: enabled, on active objects, by depth (lower first), equal
// depths in the order the cameras were created. Allocates nothing once `out` has the capacity.
void camerasInDepthOrder(World& world, std::vector<Camera*>& out);

// The enabled camera whose object is tagged "MainCamera" (the first such in depth order), else
// the first camera in depth order, else null.
Camera* mainCamera(World& world);

} // namespace kalimba
