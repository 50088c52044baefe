/*
 * Times SceneFile reading and writing on scene JSON generated in memory. One builder makes many
 * small root objects and the other a single object with many components, so the cost of growing
 * each way shows separately. The texts are built before the timed loop starts and are not part of
 * the result. The save benchmark reads its scene once and times only the writing.
 */
#include <string>

#include <benchmark/benchmark.h>

#include "platform/data/assets.h"
#include "platform/data/component_types.h"
#include "platform/data/scene_file.h"
#include "platform/scene/world.h"

namespace kalimba {
namespace {

struct BenchTag : Component {
  int value = 0;
};

// Runs during static initialization, so the type name is known before a benchmark reads a scene
// that uses it.
const bool registered = [] {
  ComponentTypes::add<BenchTag>("BenchTag").field("value", &BenchTag::value);
  return true;
}();

// n root objects, a tenth of them sharing one name so the loader has to index them.
std::string siblingScene(int n) {
  std::string text = R"({"objects": [)";
  for (int i = 0; i < n; ++i) {
    if (i)
      text += ',';
    text += R"({"name": ")";
    // With n = 20, objects 0 and 10 are both "shared", while the other 18 get distinct names such
    // as o1 and o19.
    if (i % 10 == 0) {
      text += "shared";
    } else {
      text += 'o';
      text += std::to_string(i);
    }
    text += R"(", "components": [{"type": "BenchTag", "fields": {"value": )";
    text += std::to_string(i);
    text += "}}]}";
  }
  return text + "]}";
}

// One object carrying n components of one type.
std::string componentScene(int n) {
  std::string text = R"({"objects": [{"name": "o", "components": [)";
  for (int i = 0; i < n; ++i) {
    if (i)
      text += ',';
    text += R"({"type": "BenchTag"})";
  }
  return text + "]}]}";
}

void load(benchmark::State& state, const std::string& text) {
  Assets assets;
  for (auto _ : state) {
    // A fresh world per pass keeps objects from piling up; building and destroying it happens
    // inside the timed loop, so both count.
    World world;
    benchmark::DoNotOptimize(SceneFile::readText(world, assets, text, "bench.json").size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadSiblings(benchmark::State& state) {
  benchmark::DoNotOptimize(registered);
  load(state, siblingScene(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LoadSiblings)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_LoadComponents(benchmark::State& state) {
  load(state, componentScene(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LoadComponents)->Arg(500)->Arg(2'000)->Arg(8'000)->Unit(benchmark::kMillisecond);

void BM_SaveSiblings(benchmark::State& state) {
  Assets assets;
  World world;
  const auto roots = SceneFile::readText(
      world, assets, siblingScene(static_cast<int>(state.range(0))), "bench.json");
  for (auto _ : state)
    benchmark::DoNotOptimize(SceneFile::write(roots, assets, "bench.json").size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveSiblings)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kalimba
