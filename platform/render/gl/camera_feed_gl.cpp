/*
 * Draws a camera off-screen and hands its pixels out one render late by alternating between two
 * buffers. Each call first unmaps the picture given out before, which also marks its buffer empty,
 * so a picture is handed out at most once. The feed works only while it has its renderer: detach()
 * frees the GL objects and clears that pointer, and the later calls then return early.
 */
#include "platform/render/gl/camera_feed_gl.h"

#include <chrono>

#include "platform/render/gl/frame_target.h"
#include "platform/render/gl/gl.h"
#include "platform/render/gl/render_context.h"
#include "platform/render/gl/scene_renderer.h"

namespace kalimba {

GlCameraFeed::GlCameraFeed(SceneRenderer& renderer, int width, int height)
    : renderer_(&renderer), width_(width), height_(height),
      target_(std::make_unique<FrameTarget>(width, height, 4)) {
  glGenBuffers(2, buffers_.data());
  const auto bytes = static_cast<GLsizeiptr>(width) * height * 4;
  // Only storage is reserved here. The binding is cleared afterwards because, while a pack buffer
  // is bound, GL writes pixel reads into it instead of into client memory.
  for (const unsigned buffer : buffers_) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  gl::checkErrors("camera feed: pixel buffers");
}

GlCameraFeed::~GlCameraFeed() {
  if (!renderer_)
    return;
  // The renderer is told first, since detach() clears renderer_.
  renderer_->feedClosed(*this);
  detach();
}

void GlCameraFeed::detach() noexcept {
  if (!renderer_)
    return;
  unmap();
  glDeleteBuffers(2, buffers_.data());
  target_.reset();
  renderer_ = nullptr;
}

void GlCameraFeed::unmap() {
  if (mapped_ < 0)
    return;
  // The reader must finish before the unmap, which makes its pointer invalid.
  takingBack();
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[static_cast<std::size_t>(mapped_)]);
  glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  filled_[static_cast<std::size_t>(mapped_)] = false;
  mapped_ = -1;
}

CameraFeed::Picture GlCameraFeed::map(int buffer) {
  const auto i = static_cast<std::size_t>(buffer);
  if (!filled_[i])
    return {};
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[i]);
  const auto bytes = static_cast<GLsizeiptr>(width_) * height_ * 4;
  const auto* data = static_cast<const std::uint8_t*>(
      glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  if (!data) {
    filled_[i] = false;
    return {};
  }
  mapped_ = buffer;
  // GL's rows run bottom-up: the top row is the last one.
  const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width_) * 4;
  // With 3 rows of 16 bytes the picture starts at byte 32 and its stride is -16.
  return Picture{data + row * (height_ - 1), width_, height_, -row, stamps_[i]};
}

CameraFeed::Picture GlCameraFeed::render(Camera& camera, double stamp) {
  if (!renderer_)
    return {};
  // The read-back's GL calls (mapping waits for the driver) count as the renderer's GL time.
  const auto began = std::chrono::steady_clock::now();
  unmap();
  const int into = next_;
  const auto i = static_cast<std::size_t>(into);
  const auto drawn = std::chrono::steady_clock::now();
  renderer_->renderCameraAlone(camera, *target_);
  const auto copying = std::chrono::steady_clock::now();
  target_->readColorInto(buffers_[i]);
  stamps_[i] = stamp;
  filled_[i] = true;
  // The first render fills buffer 0 and maps the still empty buffer 1, giving no picture; the
  // second fills 1 and maps 0, the first picture. A render straight after last() gives none, as
  // last() has already handed that picture out.
  next_ = 1 - into;
  Picture picture = map(next_);
  // Adds the time before and after the drawing; renderCameraAlone() itself is left out of this
  // sum.
  renderer_->addGlSeconds(
      std::chrono::duration<double>(drawn - began).count() +
      std::chrono::duration<double>(std::chrono::steady_clock::now() - copying).count());
  return picture;
}

CameraFeed::Picture GlCameraFeed::last() {
  if (!renderer_)
    return {};
  unmap();
  // The newest copy is in the buffer before next_.
  return map(1 - next_);
}

} // namespace kalimba
