// Counts allocations (tests/support/alloc/counting_new.cpp): lives in its own binary.
#include <gtest/gtest.h>

#include "platform/core/event.h"
#include "platform/render/render_pass.h"
#include "tests/support/allocation_count.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

// Toggles a pooled object every frame and raises an event, as a note start does.
class Busy : public Component {
public:
  static constexpr int kExecutionOrder = -10;
  SceneObject* pooled = nullptr;
  Event<int>* played = nullptr;
  int heard = 0;

protected:
  void onFrame() override {
    // The object starts active and flips each frame, so its listener is enabled once at load and
    // then every second frame: 210 frames give 1 + 105, which is above the 100 the test asks for.
    pooled->setActive(!pooled->activeSelf());
    played->raise(3);
    // The angle follows game time, so the rotation changes from frame to frame and the position
    // read in onAfterFrame follows a real change.
    transform().setLocalEulerAngles({static_cast<float>(world().time().time), 0, 0});
  }
  void onAfterFrame() override { (void)transform().position(); }
};

class Listener : public Component {
public:
  int enabledCount = 0;

protected:
  void onEnabled() override { ++enabledCount; }
};

class FrameLoopAllocations : public testing::WorldFixture {};

TEST_F(FrameLoopAllocations, SteadyStateFramesAllocateNothing) {
  Event<int> played;
  Busy* busy = nullptr;
  Listener* listener = nullptr;
  world().loadScene("steady", [&](Scene&) {
    auto& root = world().createObject("root");
    for (int i = 0; i < 17; ++i)
      world().createObject("tine", &root).addComponent<Listener>();
    auto& pooled = world().createObject("marker", &root);
    listener = &pooled.addComponent<Listener>();
    busy = &root.addComponent<Busy>();
    busy->pooled = &pooled;
    busy->played = &played;
  });
  played.add([busy](int n) { busy->heard += n; });
  // The endless loop keeps one coroutine frame alive, allocated by the call here and so before
  // counting starts. Its two waits put both the next-frame and the timed path into the measured
  // frames.
  busy->startRoutine([]() -> Routine {
    for (;;) {
      co_await nextFrame();
      co_await waitSeconds(0.05);
    }
  }());
  int hookRuns = 0;
  world().addPhaseHook(FramePhase::Audio, [&hookRuns] { ++hookRuns; });
  // Warm-up frames let containers reach their working size before the count; with the 200 measured
  // ones they make the 210 hook runs.
  step(10);

  long before = testing::allocationCount();
  step(200);
  // Both counts are read before the first EXPECT, so whatever the assertions allocate stays out of
  // the difference.
  long after = testing::allocationCount();
  EXPECT_EQ(after - before, 0);
  EXPECT_GT(listener->enabledCount, 100);
  EXPECT_EQ(hookRuns, 210);
}

// Records a screen of line batches after its camera renders.
class Outline : public Component {
protected:
  void onAfterRender() override {
    ImmediateLines& lines = world().state<ImmediateLines>();
    lines.PushMatrix();
    lines.LoadOrtho();
    // 20 batches of 8 vertices make the 160 vertices per camera and frame that the test multiplies
    // by.
    for (int i = 0; i < 20; ++i) {
      lines.Begin();
      for (int k = 0; k < 8; ++k)
        lines.Vertex3(static_cast<float>(k), static_cast<float>(i), 0);
      lines.End();
    }
    lines.PopMatrix();
  }
};

class CountingRenderer : public CameraRenderer {
public:
  void renderCamera(Camera&) override { ++cameras; }
  void drawImmediate(Camera&, const ImmediateLines& lines) override {
    vertices += lines.vertices().size();
  }
  int cameras = 0;
  std::size_t vertices = 0;
};

TEST_F(FrameLoopAllocations, CamerasAndTheirLinesAllocateNothingOnceWarm) {
  CountingRenderer renderer;
  world().state<RenderPass>().renderer = &renderer;
  world().loadScene("cameras", [&](Scene&) {
    for (int i = 0; i < 3; ++i) {
      auto& camera = world().createObject("camera").addComponent<Camera>();
      // Depths run 2, 1, 0, against the order of creation, so ordering by depth has to rearrange
      // the cameras.
      camera.depth = static_cast<float>(2 - i);
      camera.object().addComponent<Outline>();
    }
    // This object has no camera, so its lines are recorded but not drawn, and they must not appear
    // in the vertex total.
    world().createObject("loose").addComponent<Outline>();
  });
  step(2);

  long before = testing::allocationCount();
  step(100);
  long after = testing::allocationCount();
  EXPECT_EQ(after - before, 0);
  EXPECT_EQ(renderer.cameras, 3 * 102);
  // The 2 warm-up frames count here too: 3 cameras, 102 frames and 160 vertices give 48960. A
  // higher total would mean lines leaked from one camera or frame into another.
  EXPECT_EQ(renderer.vertices, 3u * 102u * 160u);
}

} // namespace
} // namespace kalimba
