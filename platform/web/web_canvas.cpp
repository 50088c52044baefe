/*
 * Creates a WebGL2 context on the canvas a selector names and keeps the canvas's drawing buffer
 * matched to its size on the page. The constructor makes the context current and takes the first
 * size. After that, drawableSize() and show() use the size the last syncSize() stored, so a resize
 * on the page takes effect here only at the next call.
 */
#include "platform/web/web_canvas.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "platform/render/gl/frame_target.h"
#include "platform/render/gl/gl.h"

namespace kalimba {

WebCanvas::WebCanvas(const std::string& selector) : selector_(selector) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  // The renderer draws into its own frame target and copies it here: the canvas needs neither.
  attributes.depth = false;
  attributes.stencil = false;
  attributes.antialias = false;
  attributes.alpha = false;
  context_ = static_cast<int>(emscripten_webgl_create_context(selector_.c_str(), &attributes));
  // A valid context handle is positive; zero or a negative result code means failure.
  if (context_ <= 0)
    throw RenderError("the browser gives no WebGL2 context for " + selector_);
  makeCurrent();
  syncSize();
}

WebCanvas::~WebCanvas() {
  if (context_ > 0)
    emscripten_webgl_destroy_context(context_);
}

void WebCanvas::makeCurrent() {
  emscripten_webgl_make_context_current(context_);
}

std::pair<int, int> WebCanvas::drawableSize() const {
  return {width_, height_};
}

std::string WebCanvas::description() const {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return std::string("WebGL2 canvas: ") + (renderer ? renderer : "?") + " " +
         (version ? version : "?");
}

bool WebCanvas::syncSize() {
  double cssWidth = 1, cssHeight = 1;
  emscripten_get_element_css_size(selector_.c_str(), &cssWidth, &cssHeight);
  ratio_ = std::max(0.5, emscripten_get_device_pixel_ratio());
  // Rounded to whole pixels and at least 1, so a canvas laid out at zero size still gets a buffer:
  // 360.5 CSS pixels at ratio 1.5 are 540.75, giving 541.
  const int w = std::max(1, static_cast<int>(std::lround(cssWidth * ratio_)));
  const int h = std::max(1, static_cast<int>(std::lround(cssHeight * ratio_)));
  // Setting a canvas's size clears it even when the numbers are the same, so an unchanged size is
  // left alone.
  if (w == width_ && h == height_)
    return false;
  width_ = w;
  height_ = h;
  emscripten_set_canvas_element_size(selector_.c_str(), w, h);
  return true;
}

void WebCanvas::show(const FrameTarget& target) {
  target.blitToWindow(readFramebuffer_, width_, height_);
}

} // namespace kalimba
