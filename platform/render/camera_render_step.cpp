#include "platform/render/camera_render_step.h"

#include <exception>
#include <string>
#include <utility>

#include "platform/core/log.h"
#include "platform/render/render_pass.h"
#include "platform/scene/after_render_hooks.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {

// A failing renderer call is logged and the frame goes on, as a hook's failure is.
template <class F> void guarded(F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::error(std::string("render hook failed: ") + e.what());
  } catch (...) {
    Log::error("render hook failed");
  }
}

} // namespace

void CameraRenderStep::install(World& world) {
  CameraRenderStep& step = world.state<CameraRenderStep>();
  if (step.world_)
    return;
  step.world_ = &world;
  world.setRenderStep(&step);
}

void CameraRenderStep::run(AfterRenderHooks& hooks) {
  World& world = *world_;
  const RenderPass* pass = world.findState<RenderPass>();
  CameraRenderer* renderer = pass ? pass->renderer : nullptr;
  ImmediateLines& lines = world.state<ImmediateLines>();
  begun_ = renderer;
  if (renderer)
    guarded([&] { renderer->beginFrame(world); });

  camerasInDepthOrder(world, cameras_);
  for (Camera* c : cameras_) {
    Camera& camera = *c;
    // A hook of an earlier camera may have turned this one off.
    if (!camera.isActiveAndEnabled() || camera.isDestroyed())
      continue;
    lines.clear();
    if (renderer)
      guarded([&] { renderer->renderCamera(camera); });
    hooks.runOn(camera.object());
    if (renderer)
      guarded([&] { renderer->drawImmediate(camera, lines); });
    lines.clear();
  }
  hooks.runRest();
}

void CameraRenderStep::finish() {
  // No camera draws what the last hooks recorded.
  if (ImmediateLines* lines = world_->findState<ImmediateLines>())
    lines->clear();
  if (CameraRenderer* renderer = std::exchange(begun_, nullptr))
    guarded([&] { renderer->endFrame(*world_); });
}

} // namespace kalimba
