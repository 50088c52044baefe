/*
 * Draws a world without a window by placing its own renderer in the world's RenderPass, then
 * stepping the world. The pass holds a plain pointer, while this object owns the renderer and the
 * context beneath it.
 */
#include "hosts/session/headless_picture.h"

#include <cmath>

#include "platform/render/gl/egl_context.h"
#include "platform/render/gl/render_context.h"
#include "platform/render/gl/scene_renderer.h"
#include "platform/render/render_pass.h"
#include "platform/scene/world.h"

namespace kalimba::host {

HeadlessPicture::HeadlessPicture(World& world, const std::filesystem::path& contentFolder)
    : world_(world) {
  context_ = makeSurfacelessContext();
  SceneRenderer::Options options;
  options.contentFolder = contentFolder;
  renderer_ = std::make_unique<SceneRenderer>(world_, *context_, options);
  setRendering(false);
}

HeadlessPicture::~HeadlessPicture() {
  // The renderer was built on the context, so it is destroyed while the context still exists.
  renderer_.reset();
}

void HeadlessPicture::setRendering(bool on) {
  world_.state<RenderPass>().renderer = on ? renderer_.get() : nullptr;
}

void HeadlessPicture::stepAndRead() {
  RenderPass& pass = world_.state<RenderPass>();
  // Remembered so that one picture does not change what setRendering chose.
  CameraRenderer* before = pass.renderer;
  pass.renderer = renderer_.get();
  context_->makeCurrent();
  world_.step();
  renderer_->readPicture(picture_);
  renderer_->readObjectIds(ids_);
  pass.renderer = before;
}

std::uint32_t HeadlessPicture::idAt(float x, float y) const {
  const int px = static_cast<int>(std::floor(x));
  // Flips y to the top-down rows: with height 600, y 0.5 gives row 599. Using floor sends -0.5 to
  // -1, outside the picture, where a plain cast would give 0.
  const int row = picture_.height - 1 - static_cast<int>(std::floor(y));
  if (px < 0 || px >= picture_.width || row < 0 || row >= picture_.height)
    return 0;
  return ids_[static_cast<std::size_t>(row) * static_cast<std::size_t>(picture_.width) +
              static_cast<std::size_t>(px)];
}

} // namespace kalimba::host
