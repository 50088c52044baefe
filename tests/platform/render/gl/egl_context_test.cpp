/*
 * Checks that a surfaceless GL context can be made without a display server, and that destroying
 * one context leaves another able to clear, resolve and read back a target.
 */
#include "platform/render/gl/egl_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/render/gl/frame_target.h"
#include "platform/render/gl/gl.h"
#include "platform/render/image/image.h"

namespace kalimba {
namespace {

TEST(EglContext, SurfacelessCoreContextNeedsNoDisplayServer) {
  // What a build machine has: no X and no Wayland to reach.
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  const auto context = makeSurfacelessContext();
  EXPECT_THAT(context->description(), ::testing::StartsWith("EGL surfaceless: "));
  EXPECT_EQ(context->drawableSize(), (std::pair{0, 0}));
  context->present();

  GLint major = 0, minor = 0, profile = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  // Version 3.3 becomes 33 and 4.1 becomes 41, so one comparison covers both numbers.
  EXPECT_GE(major * 10 + minor, 33);
  EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
}

TEST(EglContext, OneContextGoingLeavesAnotherWorking) {
  ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  auto first = makeSurfacelessContext();
  const auto second = makeSurfacelessContext();
  first.reset();

  // GL calls act on the thread's current context, so second has to be current before FrameTarget
  // creates its objects.
  second->makeCurrent();
  FrameTarget target(2, 2, 1);
  target.bind();
  const GLfloat white[4] = {1, 1, 1, 1};
  glClearBufferfv(GL_COLOR, 0, white);
  target.resolve();
  Image image;
  target.readColor(image);
  // White with full alpha is 255 in all four channels, so one matcher covers every byte.
  EXPECT_THAT(image.rgba, ::testing::Each(255));
}

} // namespace
} // namespace kalimba
