#pragma once

// The GL and EGL entry points, dispatched through epoxy. Private to platform/render/gl/*.cpp:
// everything else reaches GL through the classes of this folder.

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <string>

namespace kalimba::gl {

// Throws RenderError "<what>: GL error 0x<code>" if GL has recorded an error since the last check
// (clearing every recorded one), so a failure is reported where it happened.
void checkErrors(const char* what);

// A GL_*_FRAMEBUFFER_* completeness status in words.
std::string framebufferStatusName(GLenum status);

} // namespace kalimba::gl
