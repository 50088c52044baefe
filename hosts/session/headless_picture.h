#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/render/image/image.h"

namespace kalimba {
class RenderContext;
class SceneRenderer;
class World;
} // namespace kalimba

namespace kalimba::host {

// Pictures of a headless world: an OpenGL context without a window (EGL surfaceless) and the
// scene renderer on it. Frames are drawn by stepAndRead, and by every step while rendering is
// on (off at first), so a long run can reach the moment to picture without drawing every frame
// on the way. It must go before the world does. Main thread.
class HeadlessPicture {
public:
  // Throws std::runtime_error with one line when no headless OpenGL context can be made. The
  // UI's sprite sheets are read from `contentFolder`.
  explicit HeadlessPicture(World& world, const std::filesystem::path& contentFolder = {});
  ~HeadlessPicture();
  HeadlessPicture(const HeadlessPicture&) = delete;
  HeadlessPicture& operator=(const HeadlessPicture&) = delete;

  void setRendering(bool on);
  // Steps the world one frame with rendering on and reads back its picture and object ids.
  void stepAndRead();
  // After stepAndRead: rows top-down, row 0 the top of the screen.
  const Image& picture() const { return picture_; }
  const std::vector<std::uint32_t>& ids() const { return ids_; }
  // The object id at a screen point (pixels, origin bottom left, as Camera projects); 0 outside.
  std::uint32_t idAt(float x, float y) const;

  SceneRenderer& renderer() { return *renderer_; }
  RenderContext& context() { return *context_; }

private:
  World& world_;
  std::unique_ptr<RenderContext> context_;
  std::unique_ptr<SceneRenderer> renderer_;
  Image picture_;
  std::vector<std::uint32_t> ids_;
};

} // namespace kalimba::host
