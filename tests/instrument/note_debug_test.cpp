/*
 * Checks the lines that the touch overlay draws, using a renderer that records them in place of
 * drawing. The drawing tests load the model, step a frame so that the overlay hands over its
 * lines, and compare the recorded vertices with outlines worked out from the tines' rectangles or
 * the touches. Tine outlines come first in index order and touch squares follow, so batch numbers
 * identify what was drawn. The last test instead reads an overlay from scene text and looks at its
 * fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "instrument/note_debug.h"
#include "platform/render/render_pass.h"
#include "tests/instrument/shipped_model.h"

namespace kalimba {
namespace {

// Keeps what the overlay's camera was given to draw in the last frame.
class CapturingRenderer : public CameraRenderer {
public:
  void renderCamera(Camera&) override {}
  // Copies the lines, replacing those of the previous call. A frame in which this isn't called
  // leaves the old batches in place, so a test that expects zero batches also needs the overlay to
  // hand over an empty set.
  void drawImmediate(Camera& camera, const ImmediateLines& lines) override {
    drawnBy = &camera;
    batches = lines.batches();
    vertices = lines.vertices();
  }
  Camera* drawnBy = nullptr;
  std::vector<ImmediateLines::Batch> batches;
  std::vector<Vector3> vertices;
};

class NoteDebugTest : public testing::ShippedModelFixture {
protected:
  static constexpr float kW = static_cast<float>(kScreen.width);
  static constexpr float kH = static_cast<float>(kScreen.height);

  // Attaches both the overlay and the recording renderer, so a test that calls resetWorld must
  // call this again before it steps.
  void load(bool raycast = false) {
    loadModel(17, raycast, /*keepOutput=*/false);
    overlay = &NoteDebug::AddTo(*camera, *controller);
    overlay->lineMat = LineMaterial{Color::green(), 2};
    world().state<RenderPass>().renderer = &renderer;
  }

  // The left, bottom and right edges of a pixel rectangle on the 0-to-1 screen.
  static std::vector<Vector3> outline(float x1, float y1, float x2, float y2) {
    x1 /= kW, x2 /= kW, y1 /= kH, y2 /= kH;
    // Two points make a segment, giving left, bottom and right, with no top edge. The vertices are
    // compared exactly, so the order of the points matters too.
    return {{x1, y1, 0}, {x1, y2, 0}, {x1, y1, 0}, {x2, y1, 0}, {x2, y1, 0}, {x2, y2, 0}};
  }
  static std::vector<Vector3> outline(const Rect& r) {
    return outline(r.xMin(), r.yMin(), r.xMax(), r.yMax());
  }
  std::vector<Vector3> drawn(std::size_t batch) const {
    // The batches share one vertex list, and first and count mark out a batch's part of it. The
    // at() throws if the batch is absent.
    const ImmediateLines::Batch& b = renderer.batches.at(batch);
    return {renderer.vertices.begin() + b.first, renderer.vertices.begin() + b.first + b.count};
  }
  std::vector<Rect> rects() const {
    std::vector<Rect> out;
    for (const NoteBehaviour* t : tines)
      out.push_back(t->screenSpace());
    return out;
  }
  void expectTineOutlines(const std::vector<Rect>& expected, const char* what) const {
    // At least as many batches, not exactly as many, since touch squares may follow the tines.
    ASSERT_GE(renderer.batches.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(drawn(i), outline(expected[i])) << what << ", tine " << i;
  }

  CapturingRenderer renderer;
  NoteDebug* overlay = nullptr;
};

TEST_F(NoteDebugTest, OutlinesEveryTineRectangleOnTheScreenInIndexOrder) {
  load();
  step();
  EXPECT_EQ(renderer.drawnBy, camera);
  ASSERT_EQ(renderer.batches.size(), tines.size()) << "no touch, no square";
  for (const ImmediateLines::Batch& b : renderer.batches) {
    EXPECT_TRUE(b.ortho);
    EXPECT_EQ(b.material, (LineMaterial{Color::green(), 2}));
  }
  expectTineOutlines(rects(), "after one frame");
  // The outlines lie on the screen and run left to right as the tines do.
  const Rect r0 = tines[0]->screenSpace();
  EXPECT_GT(r0.width, 1.0f);
  EXPECT_GT(r0.xMin(), 0.0f);
  EXPECT_LT(r0.yMax(), kH);
  // The first point of an outline is its left bottom corner, so this compares the left edges of
  // the two tines.
  EXPECT_LT(drawn(1)[0].x, drawn(0)[0].x) << "tine 1 stands left of tine 0";
}

TEST_F(NoteDebugTest, HiddenInstrumentIsSkippedAndADisabledOneStillDrawn) {
  struct Case {
    const char* what;
    void (*change)(NoteController&);
    std::size_t batches;
  };
  const Case cases[] = {
      {"object inactive", [](NoteController& c) { c.DeactiveController(); }, 0},
      {"component disabled", [](NoteController& c) { c.DisableController(); }, 17},
  };
  for (const Case& c : cases) {
    resetWorld();
    load();
    // A frame before the change fills the renderer with outlines, so the zero expected for the
    // hidden instrument can't come from an empty start.
    step();
    c.change(*controller);
    step();
    EXPECT_EQ(renderer.batches.size(), c.batches) << c.what;
    if (c.batches > 0)
      expectTineOutlines(rects(), c.what);
  }
}

TEST_F(NoteDebugTest, TouchSquareIsTheLargerOfTouchSizeAndTheReportedRadius) {
  load();
  step();
  const float touchSize = NoteController::TouchSize(world());
  // The first touch below reports a radius of 1, which must be the smaller value for the touch
  // size to win.
  ASSERT_GT(touchSize, 2.0f);
  const Vector2 a{100, 200}, b{900, 500};
  touchNextFrame(Touch{1, a, TouchPhase::Began, 1});
  touchNextFrame(Touch{2, b, TouchPhase::Began, touchSize * 3});
  step();
  ASSERT_EQ(renderer.batches.size(), tines.size() + 2);
  // Batches 0 to 16 are the tines, so 17 is the first touch. The size is half the square's side:
  // with a touch size of 10, this square would run from 90 to 110 in x and from 190 to 210 in y,
  // and the second, with its reported radius of 30, from 870 to 930 in x.
  EXPECT_EQ(drawn(17), outline(a.x - touchSize, a.y - touchSize, a.x + touchSize, a.y + touchSize));
  const float r = touchSize * 3;
  EXPECT_EQ(drawn(18), outline(b.x - r, b.y - r, b.x + r, b.y + r));
}

TEST_F(NoteDebugTest, RayRoutingKeepsTheOutlinesOfCreationWhenTheCameraMoves) {
  struct Case {
    bool raycast;
    bool outlinesStay;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    resetWorld();
    load(c.raycast);
    // Taken before the first frame and before the camera moves; ray routing must still draw these
    // rectangles afterwards.
    const std::vector<Rect> atCreation = rects();
    step();
    camera->transform().setLocalPosition(camera->transform().localPosition() + Vector3{5, 3, 0});
    step();
    const char* what = c.raycast ? "rays" : "rectangles";
    if (c.outlinesStay) {
      expectTineOutlines(atCreation, what);
    } else {
      // Shows that the camera's move really shifted the outline. Without it, the comparison with
      // the current rectangles would also hold if nothing had moved.
      EXPECT_NE(drawn(0), outline(atCreation[0])) << what << ": the outlines follow the camera";
      expectTineOutlines(rects(), what);
    }
  }
}

TEST_F(NoteDebugTest, SceneFileSetsTheCameraDepthAndTheOverlayMaterial) {
  load();
  // The controller list is empty because this test reads back fields and draws no frame.
  const std::vector<SceneObject*> roots = SceneFile::readText(world(), *assets, R"({"objects": [
    {"name": "Overlay camera", "components": [
      {"type": "Camera", "fields": {"depth": 2}},
      {"type": "NoteDebug", "fields": {"controllers": [], "lineMat": {"color": [1, 0, 0, 0.5],
                                                                      "width": 3}}}]}]})",
                                                              "overlay.json");
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0]->getComponent<Camera>()->depth, 2.0f);
  EXPECT_EQ(roots[0]->getComponent<NoteDebug>()->lineMat, (LineMaterial{Color(1, 0, 0, 0.5f), 3}));
}

} // namespace
} // namespace kalimba
