/*
 * Checks that two kinds of repeated work stop allocating once their storage has grown: ray queries
 * into a fixed array, and input frames with ten scripted touches. Each test does the work once to
 * warm up, notes the allocation count, repeats the work many times and expects the count to stand
 * still. The sums kept in the loops prove that the measured work really found hits and touches.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "platform/input/input.h"
#include "platform/input/scripted_input.h"
#include "platform/physics/box_volume.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "tests/support/allocation_count.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

class RaycastAlloc : public testing::WorldFixture {};

TEST_F(RaycastAlloc, WarmQueryIntoTheCallersBufferAllocatesNothing) {
  // A row of turned tines, each under a parent, some on another layer and some triggers.
  SceneObject& row = world().createObject("row");
  for (int i = 0; i < 34; ++i) {
    SceneObject& tine = world().createObject("tine", &row);
    // x runs from -8 to 8 twice, so tines 17 apart stand in the same place. Tines 0 and 17 do so
    // on layers 8 and 0.
    tine.transform().setLocalPosition({static_cast<float>(i % 17) - 8, 0, 90});
    tine.transform().setLocalEulerAngles({-82, 0, 0});
    tine.setLayer(i % 3 == 0 ? 8 : 0);
    BoxVolume& b = tine.addComponent<BoxVolume>();
    b.size = {0.8f, 1, 20};
    b.isTrigger = i % 5 == 0;
  }
  SceneObject& eye = world().createObject("camera");
  Camera& camera = eye.addComponent<Camera>();
  std::array<RaycastHit, 4> hits{};
  Physics& physics = world().state<Physics>();
  // The loop below reads hits[0].volume, so the test stops here if nothing was hit.
  ASSERT_GT(physics.Raycast(camera.ScreenPointToRay(Vector2{960, 540}), hits), 0);

  {
    Physics::Batch warm(physics); // sizes the batch's arrays
    physics.Raycast(camera.ScreenPointToRay(Vector2{960, 540}), hits);
  }
  int total = 0;
  const long before = testing::allocationCount();
  for (int i = 0; i < 200; ++i) {
    // Even rounds query inside a batch that ends with the round, odd rounds query without one, so
    // both ways are counted.
    std::optional<Physics::Batch> batch;
    if (i % 2 == 0)
      batch.emplace(physics);
    const Ray ray = camera.ScreenPointToRay(Vector2{static_cast<float>(600 + i * 4), 540});
    // The two queries differ in layers and triggers: tine 5 is a trigger on layer 0, which only
    // the second may report.
    total += physics.Raycast(ray, hits, 800, 1u << 0, QueryTriggers::Ignore);
    total += physics.Raycast(ray, hits, 800, kAllLayers, QueryTriggers::Collide);
    total += static_cast<int>(eye.transform().position().x + hits[0].volume->bounds().size().x);
  }
  EXPECT_EQ(testing::allocationCount() - before, 0);
  EXPECT_GT(total, 0);
}

TEST_F(RaycastAlloc, FramesWithTenScriptedTouchesAllocateNothing) {
  constexpr int kFrames = 50;
  // The strokes start at first - 1, the warm-up frame, and last kFrames + 1 = 51 frames, so all
  // ten fingers are still down in each of the 50 measured frames.
  const std::uint64_t first = nextFrameNumber() + 1; // the first frame warms up
  for (int finger = 0; finger < 10; ++finger)
    input().addStroke(first - 1, finger, {100.0f * static_cast<float>(finger), 100},
                      {100.0f * static_cast<float>(finger), 400}, kFrames + 1);
  keyNextFrame(Key::Space, true);
  step();

  Input& in = world().state<Input>();
  int seen = 0;
  const long before = testing::allocationCount();
  for (int i = 0; i < kFrames; ++i) {
    step();
    seen += in.touchCount();
  }
  EXPECT_EQ(testing::allocationCount() - before, 0);
  EXPECT_EQ(seen, 10 * kFrames);
}

} // namespace
} // namespace kalimba
