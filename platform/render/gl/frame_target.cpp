/*
 * Provides off-screen buffers for colour and object ids and gets their contents out to memory, a
 * pixel buffer or a window. The order is bind(), drawing, resolve(), then a read or blit, which
 * take the resolved copies. With one sample both framebuffers are the same object, so drawing
 * lands in the resolved buffers directly. allocate() serves the constructor and resize() alike and
 * takes the size from the members. The methods change GL bindings without restoring the earlier
 * ones, so callers must set what they need afterwards.
 */
#include "platform/render/gl/frame_target.h"

#include <algorithm>
#include <string>

#include "platform/render/gl/gl.h"
#include "platform/render/gl/render_context.h"
#include "platform/render/image/image.h"

namespace kalimba {
namespace {

// The position in the list is the number of the shader output: output 0 goes to colour, output 1
// to ids.
constexpr GLenum bothDrawBuffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};

int integerParameter(GLenum name) {
  // Stays 0 if GL rejects the name, since a failed query writes nothing.
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

std::string sizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Tests whatever framebuffer is bound to target at the moment, so it has to be called before
// another is bound; the other arguments only word the message.
void checkComplete(GLenum target, const char* which, int width, int height) {
  const GLenum status = glCheckFramebufferStatus(target);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    throw RenderError("frame target " + sizeText(width, height) + ": the driver refuses its " +
                      which + " framebuffer (" + gl::framebufferStatusName(status) + ")");
}

// GL reads rows bottom-up; our pictures are top-down.
template <typename T> void flipRows(T* data, std::size_t stride, int height) {
  // The stride counts elements of T, not bytes: a picture 640 wide has 2560 for RGBA bytes but 640
  // for ids. With height 5, rows 0 and 4 swap, then 1 and 3, and row 2 stays.
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(data + static_cast<std::size_t>(top) * stride,
                     data + static_cast<std::size_t>(top + 1) * stride,
                     data + static_cast<std::size_t>(bottom) * stride);
}

// Sets the state glReadPixels depends on, whatever was left there before. A pack buffer still
// bound would turn the destination pointer into an offset, and a leftover row length or skip would
// write outside the tightly sized output. Alignment 4 adds no padding, as both formats read here
// take 4 bytes a pixel.
void bindForReading(GLuint framebuffer, GLenum attachment) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glReadBuffer(attachment);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

} // namespace

FrameTarget::FrameTarget(int width, int height, int samples)
    : width_(width), height_(height), requestedSamples_(samples) {
  // A throw from the constructor skips the destructor, so the names generated up to then are
  // deleted here.
  try {
    allocate();
  } catch (...) {
    release();
    throw;
  }
}

FrameTarget::~FrameTarget() {
  release();
}

void FrameTarget::resize(int width, int height) {
  if (width == width_ && height == height_)
    return;
  const int oldWidth = width_, oldHeight = height_;
  width_ = width;
  height_ = height;
  try {
    allocate();
  } catch (...) {
    // Keep a usable target of the old size rather than half-made buffers.
    width_ = oldWidth;
    height_ = oldHeight;
    // Some buffers may already have the new size, so all are specified again. The caller then gets
    // the first error, unless this call throws one of its own.
    allocate();
    throw;
  }
}

// Makes the GL objects the first time and (re)specifies their storage for the current size: the
// names stay the same over a resize.
void FrameTarget::allocate() {
  // Both limits apply, because the size is used for renderbuffers and for textures. The check
  // precedes any change to GL objects.
  const int maxSize =
      std::min(integerParameter(GL_MAX_RENDERBUFFER_SIZE), integerParameter(GL_MAX_TEXTURE_SIZE));
  if (width_ < 1 || height_ < 1 || width_ > maxSize || height_ > maxSize)
    throw RenderError("frame target " + sizeText(width_, height_) +
                      ": each side must be from 1 to " + std::to_string(maxSize) + " pixels");
    // Colour and ids need the same sample count, and integer formats may allow fewer.
#ifdef __EMSCRIPTEN__
  // WebGL2 multisamples no integer format.
  const int maxSamples = 1;
#else
  const int maxSamples =
      std::min(integerParameter(GL_MAX_SAMPLES), integerParameter(GL_MAX_INTEGER_SAMPLES));
#endif
  // Requests below 1 become 1 and those above the limit become the limit: with GL_MAX_SAMPLES at 8
  // and the integer limit at 4, asking for 8 gives 4. The inner max keeps the range valid should
  // the driver report 0.
  const int wantedSamples = std::clamp(requestedSamples_, 1, std::max(maxSamples, 1));

  // A nonzero resolvedFramebuffer_ means the names exist. Whether there are one or two
  // framebuffers is settled here once; a resize does not change it.
  if (resolvedFramebuffer_ == 0) {
    glGenFramebuffers(1, &resolvedFramebuffer_);
    glGenTextures(1, &resolvedColor_);
    glGenTextures(1, &resolvedIds_);
    glGenRenderbuffers(1, &depth_);
    if (wantedSamples > 1) {
      glGenFramebuffers(1, &drawFramebuffer_);
      glGenRenderbuffers(1, &msColor_);
      glGenRenderbuffers(1, &msIds_);
    } else {
      drawFramebuffer_ = resolvedFramebuffer_;
    }
  }
  const bool multisampled = drawFramebuffer_ != resolvedFramebuffer_;

  glBindTexture(GL_TEXTURE_2D, resolvedColor_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Only level 0 has storage. The default minifying filter wants mipmaps and would leave the
  // texture incomplete for sampling.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, resolvedIds_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, width_, height_, 0, GL_RED_INTEGER, GL_UNSIGNED_INT,
               nullptr);
  // Integer textures cannot be filtered: any other filter leaves them incomplete for sampling.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);

  // Depth belongs to the framebuffer that is drawn into and must have the sample count of its
  // colour buffers, or that framebuffer is incomplete.
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  if (multisampled) {
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, wantedSamples, GL_DEPTH24_STENCIL8, width_,
                                     height_);
    glBindRenderbuffer(GL_RENDERBUFFER, msColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, wantedSamples, GL_RGBA8, width_, height_);
    glBindRenderbuffer(GL_RENDERBUFFER, msIds_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, wantedSamples, GL_R32UI, width_, height_);
    // The query asks about the renderbuffer bound last, msIds_.
    samples_ = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples_);
  } else {
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    samples_ = 1;
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  // Checked before attaching anything, so that running out of memory is reported as such and not
  // as an incomplete framebuffer.
  gl::checkErrors(
      ("frame target " + sizeText(width_, height_) + ": allocating its buffers").c_str());

  glBindFramebuffer(GL_FRAMEBUFFER, resolvedFramebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolvedColor_, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, resolvedIds_, 0);
  if (!multisampled)
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
  // Draw buffers are part of each framebuffer's state and start as the first colour attachment
  // alone; without this the ids would not be written.
  glDrawBuffers(2, bothDrawBuffers);
  checkComplete(GL_FRAMEBUFFER, "resolved", width_, height_);
  if (multisampled) {
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, msIds_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    glDrawBuffers(2, bothDrawBuffers);
    checkComplete(GL_FRAMEBUFFER, "multisampled", width_, height_);
  }
  // Framebuffer 0 is bound after an allocation, so bind() is needed before drawing into the target
  // again.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Deleting the name 0 is ignored by GL, so this also works after an allocate() that stopped
// halfway. A shared framebuffer is deleted once, and the zeroed names make a second call harmless.
void FrameTarget::release() noexcept {
  if (drawFramebuffer_ != resolvedFramebuffer_)
    glDeleteFramebuffers(1, &drawFramebuffer_);
  glDeleteFramebuffers(1, &resolvedFramebuffer_);
  glDeleteRenderbuffers(1, &msColor_);
  glDeleteRenderbuffers(1, &msIds_);
  glDeleteRenderbuffers(1, &depth_);
  glDeleteTextures(1, &resolvedColor_);
  glDeleteTextures(1, &resolvedIds_);
  drawFramebuffer_ = resolvedFramebuffer_ = msColor_ = msIds_ = depth_ = 0;
  resolvedColor_ = resolvedIds_ = 0;
}

void FrameTarget::bind() {
  glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
  // Brings the id buffer back if the browser's glColorMaski in gl.h has taken it out of the draw
  // buffers.
  glDrawBuffers(2, bothDrawBuffers);
  glViewport(0, 0, width_, height_);
}

void FrameTarget::resolve() {
  if (drawFramebuffer_ == resolvedFramebuffer_)
    return;
  // A blit writes the read buffer into every draw buffer, so colour and ids go one at a time.
  // Integer samples cannot be averaged: with GL_NEAREST the blit takes one sample's id.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedFramebuffer_);
  const GLenum colorOnly[] = {GL_COLOR_ATTACHMENT0, GL_NONE};
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glDrawBuffers(2, colorOnly);
  // Source and destination rectangles are equal, as a blit from a multisampled framebuffer
  // requires.
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // OpenGL ES accepts attachment 1 only in the second place of the list, hence the GL_NONE before
  // it.
  const GLenum idsOnly[] = {GL_NONE, GL_COLOR_ATTACHMENT1};
  glReadBuffer(GL_COLOR_ATTACHMENT1);
  glDrawBuffers(2, idsOnly);
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Restores the resolved framebuffer's draw buffers and the multisampled one's read buffer, which
  // are the two still bound here.
  glDrawBuffers(2, bothDrawBuffers);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
}

void FrameTarget::readColor(Image& out) {
  out.resize(width_, height_);
  bindForReading(resolvedFramebuffer_, GL_COLOR_ATTACHMENT0);
  // With no pack buffer bound this returns once the pixels are in memory, so it waits for the
  // drawing to finish.
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  gl::checkErrors("frame target: reading colour");
  flipRows(out.rgba.data(), static_cast<std::size_t>(width_) * 4, height_);
}

void FrameTarget::readIds(std::vector<std::uint32_t>& out) {
  out.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  bindForReading(resolvedFramebuffer_, GL_COLOR_ATTACHMENT1);
  // An integer attachment must be read with an integer format; plain GL_RED would be a GL error.
  glReadPixels(0, 0, width_, height_, GL_RED_INTEGER, GL_UNSIGNED_INT, out.data());
  gl::checkErrors("frame target: reading ids");
  flipRows(out.data(), static_cast<std::size_t>(width_), height_);
}

void FrameTarget::readColorInto(unsigned packBuffer) {
  bindForReading(resolvedFramebuffer_, GL_COLOR_ATTACHMENT0);
  // Has to follow bindForReading(), which unbinds any pack buffer. While one is bound, the null
  // pointer below means offset 0 inside it.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Left bound, it would divert later reads meant for plain memory.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  gl::checkErrors("frame target: reading colour into a pixel buffer");
}

// Reads through the texture rather than resolvedFramebuffer_: contexts can share textures but not
// framebuffer objects, so readFramebuffer must belong to the context current here.
void FrameTarget::blitToWindow(unsigned& readFramebuffer, int width, int height) const {
  if (!readFramebuffer)
    glGenFramebuffers(1, &readFramebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         resolvedColorTexture(), 0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  // Both sides have their rows bottom-up, so nothing is flipped. Scaling is allowed because the
  // source has a single sample.
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

} // namespace kalimba
