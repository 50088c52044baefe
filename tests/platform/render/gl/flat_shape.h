#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/render/gl/gl.h"
#include "platform/render/gl/shader_program.h"

namespace kalimba::testing {

// Triangles in clip space (x right, y up, both -1..1) filled with one colour and one object id:
// the smallest drawing that writes both attachments of a FrameTarget.
class FlatShape {
public:
  explicit FlatShape(std::initializer_list<float> xy)
      : vertexCount_(static_cast<int>(xy.size() / 2)) {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const std::vector<float> data(xy);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindVertexArray(0);
  }
  ~FlatShape() {
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
  }
  FlatShape(const FlatShape&) = delete;
  FlatShape& operator=(const FlatShape&) = delete;

  void draw(float r, float g, float b, std::uint32_t id) const {
    program().use();
    glUniform4f(program().uniform("color"), r, g, b, 1.0f);
    glUniform1ui(program().uniform("id"), id);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, vertexCount_);
    glBindVertexArray(0);
  }

  static constexpr const char* vertexSource = R"(#version 330 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
  static constexpr const char* fragmentSource = R"(#version 330 core
uniform vec4 color;
uniform uint id;
layout(location = 0) out vec4 outColor;
layout(location = 1) out uint outId;
void main() { outColor = color; outId = id; }
)";

private:
  // One per shape keeps the helper simple; a test draws a handful.
  const ShaderProgram& program() const { return program_; }

  ShaderProgram program_{"flat", vertexSource, fragmentSource};
  GLuint vao_ = 0, vbo_ = 0;
  int vertexCount_ = 0;
};

} // namespace kalimba::testing
