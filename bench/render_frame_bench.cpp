// The lesson scene drawn off-screen at 1280x720 with read-back, against a bare loop on the same
// context, size and triangle count (clear, one draw of a static buffer, read-back): the scene's
// frame should stay within 1.5x of the bare loop, and our own code's share of a frame (meshes
// built, text laid out: SceneFrameOurCode) under 1 ms. SceneFrame also counts the whole step's time
// outside GL calls (outside_gl_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "hosts/session/headless_picture.h"
#include "hosts/session/session.h"
#include "platform/input/screen.h"
#include "platform/render/camera.h"
#include "platform/render/gl/frame_target.h"
#include "platform/render/gl/gl.h"
#include "platform/render/gl/render_context.h"
#include "platform/render/gl/scene_renderer.h"
#include "platform/render/gl/shader_program.h"
#include "platform/render/image/image.h"
#include "platform/render/render_pass.h"
#include "platform/scene/world.h"

namespace kalimba {
namespace {

using host::HeadlessPicture;
using host::HeadlessSession;

// Frère Jacques on the 17-tine model, two seconds in: markers in flight, tab numbers on.
struct Lesson {
  HeadlessSession session;
  std::unique_ptr<HeadlessPicture> picture;
  Lesson() {
    session.world().state<Screen>() = Screen{1280, 720};
    session.loadLesson().playSong(3, true, false);
    session.world().find("Kalimba17/Numbers")->setActive(true);
    picture = std::make_unique<HeadlessPicture>(session.world());
    session.runUntil(2.0);
  }
};

std::size_t gSceneTriangles = 0;

void SceneFrame(benchmark::State& state) {
  Lesson lesson;
  World& world = lesson.session.world();
  SceneRenderer& renderer = lesson.picture->renderer();
  lesson.picture->setRendering(true);
  Image picture;
  // The step's time outside GL calls: our own code's whole frame, the world's work included.
  double outside = 0, worstOutside = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    world.step();
    const double ours =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() -
        renderer.glSeconds();
    outside += ours;
    worstOutside = std::max(worstOutside, ours);
    renderer.readPicture(picture);
    benchmark::DoNotOptimize(picture.rgba.data());
  }
  gSceneTriangles = renderer.trianglesDrawn();
  state.counters["triangles"] = static_cast<double>(gSceneTriangles);
  state.counters["outside_gl_ms"] = 1e3 * outside / static_cast<double>(state.iterations());
  state.counters["outside_gl_worst_ms"] = 1e3 * worstOutside;
}
BENCHMARK(SceneFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void SceneFrameOurCode(benchmark::State& state) {
  Lesson lesson;
  World& world = lesson.session.world();
  SceneRenderer& renderer = lesson.picture->renderer();
  Camera& camera = *mainCamera(world);
  for (auto _ : state)
    renderer.prepare(camera);
}
BENCHMARK(SceneFrameOurCode)->Unit(benchmark::kMicrosecond);

constexpr const char* kBareVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";
constexpr const char* kBareFragment = R"(#version 330 core
layout(location = 0) out vec4 oColor;
layout(location = 1) out uint oId;
void main() { oColor = vec4(0.8, 0.6, 0.4, 1.0); oId = 1u; }
)";

// The same number of triangles as the scene, in a static buffer: small ones tiled over the
// middle of the picture, about as much of it covered as the instrument covers.
void BareLoop(benchmark::State& state) {
  Lesson lesson; // the same context kind and size, made the same way
  RenderContext& context = lesson.picture->context();
  context.makeCurrent();
  const std::size_t triangles = gSceneTriangles ? gSceneTriangles : 6000;
  std::vector<float> vertices;
  const int columns = 100;
  const int rows = static_cast<int>((triangles / 2 + columns - 1) / columns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const float x0 = -0.6f + 1.2f * static_cast<float>(c) / columns;
      const float y0 = -0.7f + 1.4f * static_cast<float>(r) / static_cast<float>(rows);
      const float x1 = x0 + 1.2f / columns, y1 = y0 + 1.4f / static_cast<float>(rows);
      const float quad[18] = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y0, 0, x1, y1, 0, x0, y1, 0};
      vertices.insert(vertices.end(), std::begin(quad), std::end(quad));
    }
  }
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
               vertices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
  ShaderProgram program("bare", kBareVertex, kBareFragment);
  FrameTarget target(1280, 720, 4);
  Image picture;
  const float clear[4] = {0.1f, 0.1f, 0.1f, 1};
  for (auto _ : state) {
    target.bind();
    glClearBufferfv(GL_COLOR, 0, clear);
    glClear(GL_DEPTH_BUFFER_BIT);
    program.use();
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 3));
    target.resolve();
    target.readColor(picture);
    benchmark::DoNotOptimize(picture.rgba.data());
  }
  state.counters["triangles"] = static_cast<double>(vertices.size() / 9);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
}
BENCHMARK(BareLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace kalimba
