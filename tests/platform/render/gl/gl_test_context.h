#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/render/gl/egl_context.h"
#include "platform/render/gl/gl.h"

namespace kalimba::testing {

// A test with a surfaceless GL context current for its whole body. Mesa's shader cache would
// write into the home folder: a test keeps to its build tree.
class GlTest : public ::testing::Test {
protected:
  GlTest() {
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    context_ = makeSurfacelessContext();
  }
  RenderContext& context() { return *context_; }

private:
  std::unique_ptr<RenderContext> context_;
};

} // namespace kalimba::testing
