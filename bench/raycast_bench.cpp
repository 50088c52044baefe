#include <benchmark/benchmark.h>

#include <array>
#include <optional>

#include "platform/input/screen.h"
#include "platform/physics/box_volume.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/scene/world.h"

namespace kalimba {
namespace {

// Ray routing of one frame with ten touches on a 17-tine model: five rays per touch against two
// proxy volumes per tine plus the tines' own (disabled) volumes; each query reading the
// transforms, or the frame's queries in one batch.
void BM_RayRoutingFrame(benchmark::State& state) {
  World world;
  world.state<Screen>() = Screen{1920, 1080};
  SceneObject& eye = world.createObject("camera");
  Camera& camera = eye.addComponent<Camera>();
  SceneObject& model = world.createObject("model");
  model.transform().setLocalPosition({0, 0, 90});
  for (int i = 0; i < 17; ++i) {
    SceneObject& tine = world.createObject("tine", &model);
    tine.transform().setLocalPosition({static_cast<float>(i - 8) * 3.2f, 0, 0});
    tine.addComponent<BoxVolume>().setEnabled(false);
    for (int p = 0; p < 2; ++p) {
      SceneObject& proxy = world.createObject(p == 0 ? "proxy1" : "proxy2", &tine);
      proxy.transform().setLocalPosition({0, p == 0 ? 0.0f : -4.5f, 0});
      proxy.transform().setLocalEulerAngles({p == 0 ? -90.0f : -82.0f, 0, 0});
      BoxVolume& b = proxy.addComponent<BoxVolume>();
      b.size = {3, 1, p == 0 ? 20.0f : 9.0f};
      b.center = {0, p == 0 ? -0.5f : 1.0f, 0};
    }
  }
  Physics& physics = world.state<Physics>();
  std::array<RaycastHit, 4> hits{};
  const float touchSize = 20;
  const bool batched = state.range(0) != 0;
  for (auto _ : state) {
    std::optional<Physics::Batch> batch;
    if (batched)
      batch.emplace(physics);
    int n = 0;
    for (int t = 0; t < 10; ++t) {
      const float x = 500 + 90.0f * static_cast<float>(t), y = 540;
      const Vector2 points[5] = {
          {x, y}, {x + touchSize, y}, {x - touchSize, y}, {x, y - touchSize}, {x, y + touchSize}};
      for (Vector2 p : points)
        n += physics.Raycast(camera.ScreenPointToRay(p), hits, 800, kAllLayers,
                             QueryTriggers::Ignore);
    }
    benchmark::DoNotOptimize(n);
    state.counters["hits"] = static_cast<double>(n);
  }
}
BENCHMARK(BM_RayRoutingFrame)->ArgName("batched")->Arg(0)->Arg(1);

} // namespace
} // namespace kalimba
