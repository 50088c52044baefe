/*
 * Checks which tines a touch plays under rectangle and ray routing, and which conditions keep
 * touches from being routed. A typical test builds the fixture's three tines, queues a touch for
 * the next frame, steps the world and compares the played indices, whose order is the order of the
 * notes. A default tap stays down for three frames, so the number of steps after it decides
 * whether its release is seen. Other tests cover the rectangle edge rules, the active controller
 * and the touch size, which is shared by the world and not kept per controller.
 */
#include <gtest/gtest.h>

#include "platform/ui/ui_selection.h"
#include "tests/instrument/instrument_fixture.h"

namespace kalimba {
namespace {

using Played = std::vector<int>;

class NoteRouting : public testing::InstrumentFixture {};

TEST_F(NoteRouting, RectangleRoutingPressesEveryTineTheTouchSquareMeets) {
  build({});
  const Rect r0 = tines[0]->screenSpace();
  const Rect r1 = tines[1]->screenSpace();
  // The small-square case needs a real gap between the two rectangles.
  ASSERT_GT(r1.xMin(), r0.xMax());
  const float gapMid = (r0.xMax() + r1.xMin()) * 0.5f;
  struct Case {
    const char* what;
    float touchRadius;
    Vector2 at;
    Played expected;
  };
  // In world units the tines are 3 apart and 1 wide, so a neighbour's near edge is 2.5 from a
  // tine's centre. Radius 2.2 reaches about 2.2 * 1.5 = 3.3 and meets both neighbours, while
  // radius 0.5 reaches 0.75 and meets none. In the middle of the gap the nearest edge is 1 away,
  // far beyond the 0.15 of radius 0.1.
  const Case cases[] = {
      {"centre of one tine", 0.1f, onTine(1), {1}},
      {"between tines, small square", 0.1f, {gapMid, onTine(0).y}, {}},
      // TouchSize is half a spacing times the radius: radius 1 reaches from a tine's centre half
      // way to each neighbour, radius 2.2 past both neighbours' near edges.
      {"square over three tines", 2.2f, onTine(1), {0, 1, 2}},
      {"square over one tine", 0.5f, onTine(1), {1}},
  };
  for (const Case& c : cases) {
    controller->TouchRadius = c.touchRadius;
    // The touch size is worked out when a controller is enabled, so the new radius takes effect
    // through this off and on.
    controller->DisableController();
    controller->EnableController();
    played.clear();
    tap(c.at);
    // Long enough for the three-frame tap to lift before the next case, and for a wrongly repeated
    // note to show up.
    step(30);
    EXPECT_EQ(played, c.expected) << c.what;
  }
}

TEST_F(NoteRouting, TouchOnTheSharedEdgeOfTwoRectanglesPressesBoth) {
  build({});
  // Rectangles that share an edge: move tine 1's rectangle to start where tine 0's ends.
  step();
  Rect r0 = tines[0]->screenSpace();
  Rect r1 = tines[1]->screenSpace();
  const float edge = r0.xMax();
  // Only the left edge is set; the width is kept, so the whole rectangle shifts.
  r1.x = edge;
  // A touch square of zero size at the edge: overlap is closed, so both rectangles are met.
  NoteController::statics(world()).TouchSize = 0;
  tines[1]->setScreenSpace(r1);
  tines[0]->setScreenSpace(r0);
  touch({edge, r0.y + r0.height * 0.5f}, TouchPhase::Began);
  step(); // routed against the rectangles set above; refreshed only after the frame
  EXPECT_EQ(played, (Played{0, 1}));
}

TEST_F(NoteRouting, RectangleContainmentIsHalfOpen) {
  build({});
  const Rect r = tines[1]->screenSpace();
  // A point on the left or bottom edge is inside, and one on the right or top edge is outside, so
  // a point on an edge shared by two rectangles belongs to one of them.
  EXPECT_TRUE(tines[1]->IsContainPoint({r.xMin(), r.yMin()}));
  EXPECT_FALSE(tines[1]->IsContainPoint({r.xMax(), r.yMin()}));
  EXPECT_FALSE(tines[1]->IsContainPoint({r.xMin(), r.yMax()}));
  // Overlap of two rectangles is closed, unlike containment of a point: meeting at a single corner
  // counts, while a gap of 0.01 pixel doesn't.
  EXPECT_TRUE(tines[1]->IsContainRec(Rect{r.xMax(), r.yMax(), 5, 5}));
  EXPECT_FALSE(tines[1]->IsContainRec(Rect{r.xMax() + 0.01f, r.yMin(), 5, 5}));
}

TEST_F(NoteRouting, CentreRayConsidersOnlyItsFirstHitSideRaysPressWhatTheyMeet) {
  struct Case {
    const char* what;
    bool blocker;
    Played expected;
  };
  // The notes come in the order of the rays: the centre ray on tine 1, then the side ray towards
  // tine 2, then the one towards tine 0.
  const Case cases[] = {
      // TouchRadius 2: side rays are one spacing off, onto both neighbours; the up and down rays
      // pass above and below the 4-unit tines.
      {"no blocker", false, {1, 2, 0}},
      {"centre ray's first hit is not a tine", true, {2, 0}},
  };
  for (const Case& c : cases) {
    resetWorld();
    // Set again before the build, since the fixture's constructor set the screen size for the
    // first world only.
    world().state<Screen>() = Screen{800, 600};
    build({.touchRadius = 2, .useRaycast = true},
          [&](NoteController&, std::vector<NoteBehaviour*>& ts) {
            for (NoteBehaviour* t : ts) {
              // One proxy per tine, the tine's own volume left for measuring.
              SceneObject& p = world().createObject("proxy1", &t->object());
              p.addComponent<BoxVolume>().size = {1, 4, 0.5f};
              p.addComponent<NoteProxy>().behaviour = t;
              t->m_Collider->isTrigger = true; // ignored by the query, still measured
            }
            if (c.blocker) {
              SceneObject& b = world().createObject("blocker");
              // Half way to the tines on the centre ray. The side rays end 3 units off at depth
              // 90, so they pass here at 1.5 units, well clear of the blocker's half width of 0.1.
              b.transform().setLocalPosition({0, 0, 45});
              b.addComponent<BoxVolume>().size = {0.2f, 0.2f, 0.2f};
            }
          });
    tap(onTine(1));
    step(10);
    EXPECT_EQ(played, c.expected) << c.what;
  }
}

TEST_F(NoteRouting, BlockedInstrumentIgnoresTouchesButTinesKeepSounding) {
  SceneObject* block = nullptr;
  build({}, [&](NoteController& c, std::vector<NoteBehaviour*>&) {
    block = &world().createObject("block");
    // Inactive at first, so the first tap gets through and leaves a note sounding before the block
    // is switched on.
    block->setActive(false);
    c.m_BlockObject = block;
  });
  tap(onTine(0));
  step(3);
  ASSERT_EQ(played, (Played{0}));
  const float before = tines[0]->NormalizedTime();
  block->setActive(true);
  tap(onTine(1));
  step(5);
  EXPECT_EQ(played, (Played{0}));
  // The note goes on: play position advances, the envelope still sets its volume.
  EXPECT_GT(tines[0]->NormalizedTime(), before);
  // The fixture's volume curve is a constant 1, so the envelope leaves the volume equal to the
  // note's strength.
  EXPECT_NEAR(tines[0]->Volume(), tines[0]->strength(), 1e-6);
}

TEST_F(NoteRouting, UiSelectionTaggedIgnoreBlocksUntaggedDoesNot) {
  build({});
  SceneObject& button = world().createObject("button");
  world().state<UiSelection>().select(&button);
  tap(onTine(0));
  step(5);
  EXPECT_EQ(played, (Played{0}));
  // The selection stays the same object; the tag alone makes the difference between the two taps.
  button.setTag("ignore");
  tap(onTine(1));
  step(5);
  EXPECT_EQ(played, (Played{0}));
}

TEST_F(NoteRouting, SinglePointerIsRoutedOnlyWhileHeld) {
  // Set inside the load, so the controller already has the value when it wakes and switches off
  // the world's multi-touch input.
  build({}, [](NoteController& c, std::vector<NoteBehaviour*>&) { c.MultiTouch = false; });
  EXPECT_FALSE(world().state<Input>().multiTouchEnabled());
  tap(onTine(0)); // touches are not read with multi-touch off
  // A pointer that hovers over tine 1 without being held must play nothing, just like the touch on
  // tine 0.
  pointerNextFrame(onTine(1), false);
  step(5);
  EXPECT_EQ(played, Played{});
  pointerNextFrame(onTine(1), true);
  step(2);
  EXPECT_EQ(played, (Played{1}));
}

TEST_F(NoteRouting, TouchThatEndsThisFrameIsStillRouted) {
  build({});
  // The touch exists for this one frame, with Ended as its phase, as when a finger lands and lifts
  // between two frames. Skipping ended touches would lose the note.
  touch(onTine(2), TouchPhase::Ended);
  step();
  EXPECT_EQ(played, (Played{2}));
}

TEST_F(NoteRouting, EnablingAControllerMakesItActiveAndSetsTouchSize) {
  build({});
  std::vector<std::pair<NoteController*, bool>> activations;
  // Added after the build, so the first controller's own activation isn't in the list and the two
  // entries expected below both belong to the second.
  const ListenerId listener = NoteController::OnNoteActivate(world())->add(
      [&](NoteController* c, bool on) { activations.emplace_back(c, on); });
  const float spacingPx = onTine(1).x - onTine(0).x;
  EXPECT_EQ(NoteController::ActiveInstance(world()), controller);
  // Half the tine spacing in pixels times the fixture's touch radius of 0.1.
  EXPECT_NEAR(NoteController::TouchSize(world()), spacingPx * 0.5f * 0.1f, 1e-3);

  SceneObject& other = world().createObject("other");
  NoteController* second = nullptr;
  {
    // Holds back the waking of the new objects until the camera, the radius and both tines are in
    // place, because enabling the controller measures the tine spacing.
    World::LoadBatch batch(world());
    second = &other.addComponent<NoteController>();
    second->m_Camera = camera;
    second->TouchRadius = 1;
    for (float x : {0.0f, 6.0f}) {
      SceneObject& t = world().createObject("tine", &other);
      t.transform().setLocalPosition({x, 10, 90});
      t.addComponent<BoxVolume>();
      t.addComponent<NoteBehaviour>();
    }
  }
  EXPECT_EQ(NoteController::ActiveInstance(world()), second);
  EXPECT_NEAR(NoteController::TouchSize(world()),
              (screenOf({6, 10, 90}).x - screenOf({0, 10, 90}).x) * 0.5f, 1e-3);
  second->DisableController();
  // Disabling reports the change to listeners but leaves the controller as the active instance.
  EXPECT_EQ(NoteController::ActiveInstance(world()), second);
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[0], std::make_pair(second, true));
  EXPECT_EQ(activations[1], std::make_pair(second, false));
  // The listener refers to the local list, so it has to go before the test returns.
  NoteController::OnNoteActivate(world())->remove(listener);
}

TEST_F(NoteRouting, GetBehaviourWrapsAndGestureSettersChangeTheMode) {
  build({});
  // The index wraps at the three tines: 3 gives tine 0 and 4 gives tine 1.
  EXPECT_EQ(controller->GetBehaviour(3), tines[0]);
  EXPECT_EQ(controller->GetBehaviour(4), tines[1]);
  controller->SetGestureHybrid();
  tap(onTine(0), 3);
  // Two of the tap's three frames, so the finger is still down; the next three steps take in its
  // release.
  step(2);
  EXPECT_EQ(played, Played{}) << "hybrid plays nothing on contact";
  step(3);
  EXPECT_EQ(played, (Played{0})) << "and one note on release";
  controller->SetGesturePress();
  tap(onTine(1), 3);
  step(1);
  EXPECT_EQ(played, (Played{0, 1}));
  // These frames include the lift of the second tap, which must add no note in press mode.
  step(5);
  EXPECT_EQ(played, (Played{0, 1})) << "press plays nothing on release";
}

TEST_F(NoteRouting, ADisabledControllerNeitherRoutesNorUpdates) {
  build({});
  tap(onTine(0));
  // Stops while the first tap is still down and its note is under way, so a controller that went
  // on updating would have something to change.
  step(2);
  controller->DisableController();
  const float volume = tines[0]->Volume();
  const float angle = boneAngle(0);
  tap(onTine(1));
  step(5);
  EXPECT_EQ(played, (Played{0}));
  // Compared exactly, as a disabled controller must leave the volume and the bone's angle
  // untouched, not merely close.
  EXPECT_EQ(tines[0]->Volume(), volume);
  EXPECT_EQ(boneAngle(0), angle);
}

} // namespace
} // namespace kalimba
