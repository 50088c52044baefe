/*
 * Small helpers for GL code: the opening lines of a shader, the turning of recorded GL errors into
 * a RenderError, and words for a framebuffer's status.
 */
#include "platform/render/gl/gl.h"

#include <cstdio>

#include "platform/render/gl/render_context.h"

namespace kalimba::gl {

// GLSL wants the version line ahead of all other code, so this text goes first in a shader's
// source.
std::string_view shaderHeader() {
#ifdef __EMSCRIPTEN__
  return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp "
         "usampler2D;\n";
#else
  return "#version 330 core\n";
#endif
}

void checkErrors(const char* what) {
  // The first error is the one reported. Draining is capped at 16 because glGetError may keep
  // failing when no context is current.
  GLenum first = glGetError();
  if (first == GL_NO_ERROR)
    return;
  // Drain the rest, so the next check reports only its own.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", first);
  throw RenderError(std::string(what) + ": GL error " + code);
}

std::string framebufferStatusName(GLenum status) {
  switch (status) {
  case GL_FRAMEBUFFER_COMPLETE:
    return "complete";
  case GL_FRAMEBUFFER_UNDEFINED:
    return "undefined";
  case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
    return "incomplete attachment";
  case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
    return "missing attachment";
  case GL_FRAMEBUFFER_UNSUPPORTED:
    return "unsupported combination of formats";
  case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
    return "attachments differ in sample count";
  default: {
    // A failed status query returns 0, which reads "status 0x0000".
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", status);
    return std::string("status ") + code;
  }
  }
}

} // namespace kalimba::gl
