#pragma once

// The GL and EGL entry points, dispatched through epoxy (WebGL2 in the browser). Private to
// platform/render/gl/*.cpp: everything else reaches GL through the classes of this folder.

#ifdef __EMSCRIPTEN__
// The browser's WebGL2: OpenGL ES 3.0, entry points linked directly.
#include <GLES3/gl3.h>
#else
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#endif

#include <string>
#include <string_view>

#ifdef __EMSCRIPTEN__
// WebGL2 masks no single draw buffer. The renderer only ever masks the object ids (buffer 1) of
// its frame target, so leaving that buffer out of the draw buffers does the same.
inline void glColorMaski(GLuint buffer, GLboolean red, GLboolean, GLboolean, GLboolean) {
  if (buffer != 1)
    return;
  static constexpr GLenum kBoth[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  static constexpr GLenum kColourOnly[2] = {GL_COLOR_ATTACHMENT0, GL_NONE};
  glDrawBuffers(2, red ? kBoth : kColourOnly);
}
// WebGL2 maps no buffer into memory. A camera feed (the video recorder's) gets no picture, and
// the page records no video.
inline void* glMapBufferRange(GLenum, GLintptr, GLsizeiptr, GLbitfield) {
  return nullptr;
}
inline GLboolean glUnmapBuffer(GLenum) {
  return GL_FALSE;
}
#endif

namespace kalimba::gl {

// The shader language's version line for this GL: "#version 330 core", or for WebGL2 the ES 3.0
// one with the precisions ES asks for.
std::string_view shaderHeader();

// Throws RenderError "<what>: GL error 0x<code>" if GL has recorded an error since the last check
// (clearing every recorded one), so a failure is reported where it happened.
void checkErrors(const char* what);

// A GL_*_FRAMEBUFFER_* completeness status in words.
std::string framebufferStatusName(GLenum status);

} // namespace kalimba::gl
