#pragma once

#include <memory>

#include "platform/render/gl/render_context.h"

namespace kalimba {

// An OpenGL 3.3 core context through EGL with no window and no display server: Mesa's
// surfaceless platform, or else a software device of the EGL device platform. It draws only into
// framebuffer objects (FrameTarget). Current on the calling thread once made; destroy it on the
// thread where it is current, after every GL object made on it.
// Throws RenderError ("no EGL surfaceless display: ...") when neither platform can be had.
std::unique_ptr<RenderContext> makeSurfacelessContext();

} // namespace kalimba
