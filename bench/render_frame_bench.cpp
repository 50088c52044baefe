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

#include "bench/bare_gl_frame.h"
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

// The same number of triangles as the scene, with none of our code.
void BareLoop(benchmark::State& state) {
  Lesson lesson; // the same context kind and size, made the same way
  lesson.picture->context().makeCurrent();
  bench::BareGlFrame frame(gSceneTriangles ? gSceneTriangles : 6000);
  for (auto _ : state)
    frame.draw();
  state.counters["triangles"] = static_cast<double>(frame.triangles());
}
BENCHMARK(BareLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace kalimba
