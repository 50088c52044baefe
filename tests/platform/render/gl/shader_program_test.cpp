/*
 * Checks how ShaderProgram reports sources it cannot build and how it looks up uniforms. Bad
 * sources must end in a RenderError whose text leads to the program and the failing step; the
 * FlatShape sources serve as the working counterpart. Both tests need the GL context that the
 * GlTest fixture makes current.
 */
#include "platform/render/gl/shader_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/render/gl/render_context.h"
#include "tests/platform/render/gl/flat_shape.h"
#include "tests/platform/render/gl/gl_test_context.h"

namespace kalimba {
namespace {

using ::testing::AllOf;
using testing::FlatShape;
using ::testing::HasSubstr;

using ShaderProgramTest = testing::GlTest;

TEST_F(ShaderProgramTest, FailureNamesTheProgramTheStageAndTheDriversReason) {
  const std::string vertex = FlatShape::vertexSource;
  const std::string fragment = FlatShape::fragmentSource;
  struct Case {
    const char* name;
    std::string vertex, fragment;
    const char* stage;
  };
  // The first two cases break one stage and take the other from FlatShape: nope is never declared,
  // and vec4(1) lacks its semicolon.
  const Case cases[] = {
      {"tines", "#version 330 core\nvoid main() { gl_Position = nope; }\n", fragment,
       "vertex shader does not compile"},
      {"markers", vertex, "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1) }\n",
       "fragment shader does not compile"},
      // Each stage compiles; the function the fragment stage calls is defined in neither.
      {"labels", vertex,
       "#version 330 core\nvec4 shade();\nout vec4 c;\nvoid main() { c = shade(); }\n",
       "does not link"},
  };
  for (const Case& c : cases) {
    try {
      ShaderProgram program(c.name, c.vertex, c.fragment);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const RenderError& e) {
      const std::string message = e.what();
      EXPECT_THAT(message, AllOf(HasSubstr(std::string("'") + c.name + "'"), HasSubstr(c.stage)));
      // The 2 allows for two characters of separator after the stage text, so at least one
      // character of the log has to follow them.
      EXPECT_GT(message.size(), message.find(c.stage) + std::string(c.stage).size() + 2)
          << "the driver's log follows: " << message;
    }
  }
}

TEST_F(ShaderProgramTest, UniformLocationsAreFoundOrMinusOne) {
  const ShaderProgram program("flat", FlatShape::vertexSource, FlatShape::fragmentSource);
  EXPECT_NE(program.id(), 0u);
  const int color = program.uniform("color");
  EXPECT_GE(color, 0);
  EXPECT_NE(program.uniform("id"), color);
  // GL itself answers -1 for a name that is no active uniform, and glUniform calls ignore that
  // location.
  EXPECT_EQ(program.uniform("absent"), -1);
  EXPECT_EQ(program.uniform("color"), color) << "asked again, from the cache";
  EXPECT_EQ(program.uniform("absent"), -1) << "a miss is cached too";
}

} // namespace
} // namespace kalimba
