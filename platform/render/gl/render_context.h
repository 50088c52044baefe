#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace kalimba {

// A failure of the graphics driver or of the GL objects made on it: no context, a shader that
// does not compile, a framebuffer the driver refuses. The message is the line the user reads.
struct RenderError : std::runtime_error {
  using runtime_error::runtime_error;
};

// What the renderer draws through: an OpenGL 3.3 core context and, for a window, its default
// framebuffer. Every call is made on the thread that draws, with the context current there (GL
// state belongs to one thread at a time).
class RenderContext {
public:
  virtual ~RenderContext() = default;
  // Makes the context current on the calling thread.
  virtual void makeCurrent() = 0;
  // Pixels of the default framebuffer: the window's; {0, 0} for a context without a surface.
  virtual std::pair<int, int> drawableSize() const = 0;
  // Shows what was drawn into the default framebuffer (a window's buffer swap); nothing when
  // there is no surface.
  virtual void present() = 0;
  // The kind of context and the driver, for logs: "<kind>: <GL_RENDERER> <GL_VERSION>".
  virtual std::string description() const = 0;
};

} // namespace kalimba
