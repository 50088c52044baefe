#pragma once

#include <cstdint>
#include <vector>

namespace kalimba {

struct Image;

// An off-screen picture to draw into: a colour attachment (RGBA8, draw buffer 0) and an
// object-id attachment (R32UI, draw buffer 1; 0 means nothing) with a depth-stencil buffer, all
// multisampled with `samples` samples (1: no multisampling), and single-sample copies of colour
// and ids that resolve() fills for reading back or showing. An id resolves to the id of one of
// its samples, never to a blend of several. Made, used and destroyed with its context current
// on the calling thread. Throws RenderError when the driver refuses the size or the sample count.
class FrameTarget {
public:
  FrameTarget(int width, int height, int samples = 4);
  ~FrameTarget();
  FrameTarget(const FrameTarget&) = delete;
  FrameTarget& operator=(const FrameTarget&) = delete;

  // Reallocates every buffer for the new size (their contents are then undefined); nothing
  // when the size is the same.
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  // The sample count the driver gave (it may round a request up).
  int samples() const { return samples_; }

  // Binds the multisampled framebuffer for drawing with both draw buffers (colour 0, id 1) and
  // sets the viewport to the whole target.
  void bind();
  // Copies the multisampled colour and ids into the single-sample buffers: colour averaged over
  // the samples, ids by picking one sample. Leaves the multisampled framebuffer bound for
  // drawing.
  void resolve();

  // Read-backs of what the last resolve() produced, rows top-down (row 0 is the top of the
  // picture). They reuse the caller's storage: no allocation once it has the size.
  void readColor(Image& out);
  void readIds(std::vector<std::uint32_t>& out);

  // Starts a copy of the resolved colour into the pixel-pack buffer `packBuffer` (GL name, at
  // least width x height x 4 bytes) without waiting for it: RGBA rows bottom-up.
  void readColorInto(unsigned packBuffer);
  // Copies the resolved colour into the default framebuffer (a window's), scaled to width x
  // height, through `readFramebuffer`: made on first use, kept by the caller for the next.
  void blitToWindow(unsigned& readFramebuffer, int width, int height) const;

  // GL name of the resolved colour texture (RGBA8), for a later copy to a window.
  unsigned resolvedColorTexture() const { return resolvedColor_; }
  // GL name of the framebuffer bind() draws into.
  unsigned framebuffer() const { return drawFramebuffer_; }

private:
  void allocate();
  void release() noexcept;

  int width_ = 0;
  int height_ = 0;
  int requestedSamples_ = 1;
  int samples_ = 1;
  // With one sample the draw framebuffer is the resolved one and resolve() has nothing to copy.
  unsigned drawFramebuffer_ = 0;
  unsigned msColor_ = 0, msIds_ = 0; // renderbuffers, when multisampled
  unsigned depth_ = 0;               // renderbuffer of the draw framebuffer
  unsigned resolvedFramebuffer_ = 0;
  unsigned resolvedColor_ = 0, resolvedIds_ = 0; // textures
};

} // namespace kalimba
