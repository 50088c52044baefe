#include "platform/render/render_pass.h"

#include <algorithm>

#include "platform/render/camera_render_step.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {

bool draws(const Camera& camera) {
  return camera.isActiveAndEnabled() && !camera.isDestroyed() && !camera.object().isDestroyed();
}

// The world's cameras in creation order, without the destroyed ones.
std::vector<Handle<Camera>>& liveList(World& world) {
  std::vector<Handle<Camera>>& all = world.state<Camera::Statics>().all;
  std::erase_if(all, [](const Handle<Camera>& h) { return !h; });
  return all;
}

} // namespace

void RenderPass::madeIn(World& world) {
  CameraRenderStep::install(world);
}

void camerasInDepthOrder(World& world, std::vector<Camera*>& out) {
  out.clear();
  // An insertion sort: stable without the buffer std::stable_sort may take, and a world has a
  // handful of cameras.
  for (const Handle<Camera>& h : liveList(world)) {
    Camera* camera = h.get();
    if (!draws(*camera))
      continue;
    auto at = std::find_if(out.begin(), out.end(),
                           [&](const Camera* c) { return c->depth > camera->depth; });
    out.insert(at, camera);
  }
}

Camera* mainCamera(World& world) {
  Camera* first = nullptr;
  Camera* tagged = nullptr;
  // The first of equal depths is the one created first, as in camerasInDepthOrder.
  auto before = [](const Camera* a, const Camera* b) { return !b || a->depth < b->depth; };
  for (const Handle<Camera>& h : liveList(world)) {
    Camera* camera = h.get();
    if (!draws(*camera))
      continue;
    if (before(camera, first))
      first = camera;
    if (camera->object().compareTag("MainCamera") && before(camera, tagged))
      tagged = camera;
  }
  return tagged ? tagged : first;
}

} // namespace kalimba
