#pragma once

// The yardstick the render and video benches measure our drawing against: a frame of the same
// size and about the same triangles with none of our code, a clear, one draw of a static buffer
// and a read-back. Needs a current GL context.

#include <cstddef>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/render/gl/frame_target.h"
#include "platform/render/gl/gl.h"
#include "platform/render/gl/shader_program.h"
#include "platform/render/image/image.h"

namespace kalimba::bench {

class BareGlFrame {
public:
  // Small triangles tiled over the middle of the picture, about as much of it covered as the
  // instrument covers.
  explicit BareGlFrame(std::size_t triangles) {
    const int columns = 100;
    const int rows = static_cast<int>((triangles / 2 + columns - 1) / columns);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const float x0 = -0.6f + 1.2f * static_cast<float>(c) / columns;
        const float y0 = -0.7f + 1.4f * static_cast<float>(r) / static_cast<float>(rows);
        const float x1 = x0 + 1.2f / columns, y1 = y0 + 1.4f / static_cast<float>(rows);
        const float quad[18] = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y0, 0, x1, y1, 0, x0, y1, 0};
        vertices_.insert(vertices_.end(), std::begin(quad), std::end(quad));
      }
    }
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(float)),
                 vertices_.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
  }
  ~BareGlFrame() {
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
  }
  BareGlFrame(const BareGlFrame&) = delete;
  BareGlFrame& operator=(const BareGlFrame&) = delete;

  std::size_t triangles() const { return vertices_.size() / 9; }

  void draw() {
    const float clear[4] = {0.1f, 0.1f, 0.1f, 1};
    target_.bind();
    glClearBufferfv(GL_COLOR, 0, clear);
    glClear(GL_DEPTH_BUFFER_BIT);
    program_.use();
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size() / 3));
    target_.resolve();
    target_.readColor(picture_);
    benchmark::DoNotOptimize(picture_.rgba.data());
  }

private:
  static constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";
  static constexpr const char* kFragment = R"(#version 330 core
layout(location = 0) out vec4 oColor;
layout(location = 1) out uint oId;
void main() { oColor = vec4(0.8, 0.6, 0.4, 1.0); oId = 1u; }
)";

  std::vector<float> vertices_;
  GLuint vao_ = 0, vbo_ = 0;
  ShaderProgram program_{"bare", kVertex, kFragment};
  FrameTarget target_{1280, 720, 4};
  Image picture_;
};

} // namespace kalimba::bench
