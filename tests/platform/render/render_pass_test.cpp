#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/render_pass.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

using Trace = std::vector<std::string>;

// Records the render calls, and for each drawImmediate the x of every batch's first vertex.
class RecordingRenderer : public CameraRenderer {
public:
  explicit RecordingRenderer(Trace& trace) : trace_(&trace) {}
  void beginFrame(World&) override { trace_->push_back("begin"); }
  void renderCamera(Camera& camera) override {
    std::string line = "render ";
    line += camera.object().name();
    trace_->push_back(line);
  }
  void drawImmediate(Camera& camera, const ImmediateLines& lines) override {
    std::string line = "lines ";
    line += camera.object().name();
    line += ':';
    for (const ImmediateLines::Batch& b : lines.batches()) {
      // Appended piece by piece: g++'s Release build misreads "literal" + string chains here.
      line += ' ';
      line += std::to_string(static_cast<int>(lines.vertices()[b.first].x));
    }
    trace_->push_back(line);
  }
  void endFrame(World&) override { trace_->push_back("end"); }

private:
  Trace* trace_;
};

// After rendering, notes how many vertices were already recorded and draws one segment at x =
// `id`, so the trace shows whose lines each camera got.
class LineProbe : public Component {
public:
  LineProbe(Trace& trace, int id) : trace_(&trace), id_(id) {}

protected:
  void onAfterRender() override {
    // The count is taken before this hook adds its own two vertices, so 0 means the lines of
    // earlier hooks are already cleared and 2 means one earlier segment is still there.
    ImmediateLines& lines = world().state<ImmediateLines>();
    std::string seen = "hook ";
    seen += object().name();
    seen += " sees ";
    seen += std::to_string(lines.vertices().size());
    trace_->push_back(seen);
    lines.Begin();
    lines.Vertex3(static_cast<float>(id_), 0, 0);
    lines.Vertex3(static_cast<float>(id_), 1, 0);
    lines.End();
  }

private:
  Trace* trace_;
  int id_;
};

class RenderPassTest : public testing::WorldFixture {
protected:
  Camera& camera(const char* name, float depth) {
    Camera& c = world().createObject(name).addComponent<Camera>();
    c.depth = depth;
    return c;
  }
  Trace trace;
};

TEST_F(RenderPassTest, EachCameraDrawsByDepthWithItsOwnHooksAndLines) {
  int id = 0;
  // Ids follow the order of these calls: far gets 1, a gets 2, b gets 3 and off gets 4. That is
  // why the trace has "lines a: 2" ahead of "lines far: 1".
  auto probe = [&](Component& on) { on.object().addComponent<LineProbe>(trace, ++id); };
  probe(camera("far", 2));
  probe(camera("a", 0));
  probe(camera("b", 0)); // same depth as a, created later
  Camera& off = camera("off", -1);
  off.setEnabled(false);
  probe(off); // a disabled camera does not draw: its object's hooks run with the others
  Camera& hidden = camera("hidden", -2);
  hidden.object().setActive(false);
  world().createObject("other").addComponent<LineProbe>(trace, 9);

  std::vector<Camera*> order;
  camerasInDepthOrder(world(), order);
  // off and hidden have the lowest depths and would come first if disabled cameras or inactive
  // objects were listed.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0]->object().name(), "a");
  EXPECT_EQ(order[1]->object().name(), "b");
  EXPECT_EQ(order[2]->object().name(), "far");

  struct Case {
    bool withRenderer;
    Trace expected;
  };
  // The hook of off runs after the drawing cameras and sees 0, but no camera draws or clears its
  // segment, so other still finds those 2 vertices.
  const Case cases[] = {
      {true,
       {"begin", "render a", "hook a sees 0", "lines a: 2", "render b", "hook b sees 0",
        "lines b: 3", "render far", "hook far sees 0", "lines far: 1", "hook off sees 0",
        "hook other sees 2", "end"}},
      // No renderer: the same hooks in the same order, the lines still cleared after each camera.
      {false,
       {"hook a sees 0", "hook b sees 0", "hook far sees 0", "hook off sees 0",
        "hook other sees 2"}},
  };
  RecordingRenderer renderer(trace);
  for (const Case& c : cases) {
    world().state<RenderPass>().renderer = c.withRenderer ? &renderer : nullptr;
    // The second frame must give the same trace as the first: vertices left over from one frame
    // would change the "sees" counts of the next.
    for (int frame = 0; frame < 2; ++frame) {
      trace.clear();
      step();
      EXPECT_EQ(trace, c.expected) << "renderer " << c.withRenderer << ", frame " << frame;
      EXPECT_TRUE(world().state<ImmediateLines>().empty())
          << "lines no camera draws are dropped, not carried into the next frame";
    }
  }
}

// The world knows no renderer: the cameras' pass sets itself up when a world first makes lines
// or a renderer slot, so a world without cameras still drops its lines and frames its renderer.
TEST_F(RenderPassTest, AWorldWithoutCamerasDropsItsLinesAndStillFramesItsRenderer) {
  world().createObject("other").addComponent<LineProbe>(trace, 9);
  for (int frame = 0; frame < 2; ++frame) {
    trace.clear();
    step();
    EXPECT_EQ(trace, (Trace{"hook other sees 0"})) << "frame " << frame;
    EXPECT_TRUE(world().state<ImmediateLines>().empty()) << "frame " << frame;
  }
  resetWorld();
  RecordingRenderer renderer(trace);
  world().state<RenderPass>().renderer = &renderer;
  trace.clear();
  step();
  EXPECT_EQ(trace, (Trace{"begin", "end"}));
  world().state<RenderPass>().renderer = nullptr;
}

TEST_F(RenderPassTest, HookThatTurnsALaterCameraOffSkipsItThisFrame) {
  class Switch : public Component {
  public:
    Camera* target = nullptr;

  protected:
    void onAfterRender() override { target->object().setActive(false); }
  };
  // The right side of the assignment is evaluated first, so second is created before first. The
  // depths 0 and 1, not the order of creation, put first ahead.
  camera("first", 0).object().addComponent<Switch>().target = &camera("second", 1);
  RecordingRenderer renderer(trace);
  world().state<RenderPass>().renderer = &renderer;
  step();
  // first records no vertices, so its drawImmediate entry ends at the colon with no batch after
  // it.
  EXPECT_EQ(trace, (Trace{"begin", "render first", "lines first:", "end"}));
}

TEST_F(RenderPassTest, MainCameraIsTheTaggedOneElseTheFirstByDepth) {
  Camera& back = camera("back", 1);
  Camera& front = camera("front", 0);
  EXPECT_EQ(mainCamera(world()), &front);
  back.object().setTag("MainCamera");
  EXPECT_EQ(mainCamera(world()), &back) << "the tag wins over depth";
  back.setEnabled(false);
  EXPECT_EQ(mainCamera(world()), &front) << "a disabled tagged camera is passed over";
  front.object().setActive(false);
  EXPECT_EQ(mainCamera(world()), nullptr);
  back.setEnabled(true);
  EXPECT_EQ(mainCamera(world()), &back);
  // The camera is looked up again only after a step, so this test says nothing about the result
  // between destroy and that step.
  world().destroy(back.object());
  step();
  EXPECT_EQ(mainCamera(world()), nullptr) << "a destroyed camera is gone from the list";
}

} // namespace
} // namespace kalimba
