#pragma once

#include <memory>

#include "platform/render/gl/render_context.h"

namespace kalimba {

// An OpenGL 3.3 core context through EGL with no window and no display server: Mesa's
// surfaceless platform, or else a software device of the EGL device platform. It draws only into
// framebuffer objects (FrameTarget). Current on the calling thread once made; destroy it on the
// thread where it is current, after every GL object made on it. The contexts share the process's
// one EGL display: the last context to go terminates it and so stops the driver's threads, which
// a program must not leave running when it ends (destroy every context before main returns).
// Throws RenderError ("no EGL surfaceless display: ...") when neither platform can be had.
std::unique_ptr<RenderContext> makeSurfacelessContext();

} // namespace kalimba
