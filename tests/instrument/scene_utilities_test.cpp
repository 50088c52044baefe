/*
 * Tests the small components and actions that scenes use to configure the app: the gesture mode
 * set from a state graph, the multi-touch switch, frame pacing and the camera that follows the
 * device's tilt. Each group has its own fixture, which builds just the objects it needs in a fresh
 * world, sets their public fields, and then reads the effect from the controller, the played
 * notes, the world's FramePacing state or the camera's rotation. Tests that loop over cases
 * without sharing a flow call resetWorld() first, so that nothing carries over from the case
 * before.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "instrument/camera_rotator.h"
#include "instrument/muli_touch_on.h"
#include "instrument/note_gesture.h"
#include "instrument/set_framerate.h"
#include "platform/data/assets.h"
#include "platform/math/quaternion.h"
#include "platform/render/frame_pacing.h"
#include "platform/state_machine/state_graph.h"
#include "platform/state_machine/state_machine.h"
#include "platform/state_machine/state_machine_runner.h"
#include "tests/instrument/instrument_fixture.h"
#include "tests/instrument/shipped_model.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

// A flow whose "gesture" event enters a state that sets the instrument's gesture mode.
const char* const kGestureFlow = R"({"type": "StateGraph", "fields": {"start": "idle",
  "variables": [
    {"name": "instrument", "type": "object"},
    {"name": "mode", "type": "enumeration", "enum": "GestureType", "value": 0}],
  "states": [
    {"name": "idle", "transitions": [{"event": "gesture", "to": "gesture"}]},
    {"name": "gesture", "actions": [
      {"type": "NoteGesture", "fields": {"target": "instrument", "noteEnum": "mode"}}],
     "transitions": [{"event": "FINISHED", "to": "idle"}]}]}})";

class NoteGestureAction : public testing::InstrumentFixture {
protected:
  // The flow bound to `target`, started in the first frame.
  StateMachineRunner& flowOn(SceneObject& target) {
    // The graph goes through a real file because Assets loads by path below its root folder.
    std::filesystem::create_directories(scratch_.path() / "graphs");
    std::ofstream(scratch_.path() / "graphs" / "gesture.json", std::ios::binary) << kGestureFlow;
    Assets assets(scratch_.path());
    auto& r = world().createObject("flow").addComponent<StateMachineRunner>();
    r.graph = assets.load<StateGraph>("graphs/gesture.json");
    // The binding must be in place before the step below, since that frame starts the machine.
    r.objects.push_back({"instrument", &target});
    step();
    return r;
  }
  void send(StateMachineRunner& flow, GestureType mode) {
    StateMachine& m = *flow.machine();
    // The mode is set before the event because the action reads it on entering the state, and
    // SendEvent enters that state at once. The later update() follows the FINISHED transition back
    // to idle, so the same flow can be sent to again.
    m.setEnumeration("mode", static_cast<std::int32_t>(mode));
    flow.SendEvent("gesture");
    ASSERT_EQ(m.currentState(), "gesture");
    EXPECT_TRUE(m.actionsOf(m.currentIndex())[0]->finished()) << "finishes on entry";
    m.update();
    ASSERT_EQ(m.currentState(), "idle");
  }

  testing::TempFolder scratch_{"kalimba-note-gesture"};
};

TEST_F(NoteGestureAction, PressStaysPressAndEveryOtherModeBecomesSwipe) {
  registerInstrumentTypes();
  build({});
  StateMachineRunner& flow = flowOn(controller->object());
  struct Case {
    GestureType before, sent, after;
  };
  // In each row the mode before differs from the one expected after, so an action that did nothing
  // would fail.
  const Case cases[] = {
      {GestureType::HYBRID, GestureType::PRESS, GestureType::PRESS},
      {GestureType::PRESS, GestureType::SWIPE, GestureType::SWIPE},
      {GestureType::PRESS, GestureType::HYBRID, GestureType::SWIPE},
  };
  for (const Case& c : cases) {
    controller->m_GestureType = c.before;
    send(flow, c.sent);
    EXPECT_EQ(controller->m_GestureType, c.after) << "sent " << static_cast<int>(c.sent);
  }
}

TEST_F(NoteGestureAction, ATargetWithoutAControllerFinishesWithoutEffect) {
  registerInstrumentTypes();
  build({.gesture = GestureType::HYBRID});
  StateMachineRunner& flow = flowOn(camera->object());
  // PRESS is sent because it would visibly replace HYBRID if the action reached the controller by
  // some other way than its target.
  send(flow, GestureType::PRESS);
  EXPECT_EQ(controller->m_GestureType, GestureType::HYBRID);
}

// Ten fingers land at once on ten tines of the shipped 17-tine model, in press mode, where
// every landing contact sounds.
class MultiTouchSwitch : public testing::ShippedModelFixture {};

TEST_F(MultiTouchSwitch, WithMultiTouchOffOnlyTheFirstFingerPlaysUntilTheSceneSwitchesItOn) {
  for (const bool switchOn : {false, true}) {
    SCOPED_TRACE(switchOn ? "with MuliTouchOn" : "without");
    resetWorld();
    loadModel(17, false, /*keepOutput=*/false);
    // As a host whose platform starts with one finger, after the instrument set it up.
    world().state<Input>().setMultiTouchEnabled(false);
    // Added after the flag is cleared above; the other way round, the clearing could undo the
    // switch.
    if (switchOn)
      world().createObject("multi touch").addComponent<MuliTouchOn>();
    // Fingers 1 to 10 go to tines 3 to 12. No frame is stepped between the tap calls, so all of
    // them start in the same frame, and tine 3 belongs to the first finger.
    const int first = 3;
    for (int f = 0; f < 10; ++f)
      tap(onTine(first + f), 3, f + 1);
    step(4);
    if (switchOn) {
      EXPECT_EQ(played.size(), 10u);
    } else {
      ASSERT_EQ(played.size(), 1u);
      EXPECT_EQ(played[0], first);
    }
  }
}

class FramePacingSetting : public testing::WorldFixture {};

TEST_F(FramePacingSetting, SixtyFramesOrTheDisplaysRateAndTheVsyncCountEitherWay) {
  struct Case {
    bool IsEnabled;
    int Vsync;
    int rate, vSync;
  };
  const Case cases[] = {{true, 0, 60, 0}, {true, 1, 60, 1}, {false, 2, -1, 2}, {false, 0, -1, 0}};
  for (const Case& c : cases) {
    resetWorld();
    // The fields are set inside the callback, and the pacing is read without stepping a frame: the
    // settings have to be applied by the time loadScene returns.
    world().loadScene("pacing", [&](Scene&) {
      auto& s = world().createObject("pacing").addComponent<SetFramerate>();
      s.IsEnabled = c.IsEnabled;
      s.Vsync = c.Vsync;
    });
    const FramePacing& pacing = world().state<FramePacing>();
    EXPECT_EQ(pacing.targetFrameRate, c.rate) << c.IsEnabled << " " << c.Vsync;
    EXPECT_EQ(pacing.vSyncCount, c.vSync) << c.IsEnabled << " " << c.Vsync;
  }
}

class CameraTilt : public testing::WorldFixture {
protected:
  // A camera node turned away from straight ahead, and the rotator on an object of its own.
  void build(bool enabled) {
    cam = &world().createObject("camera");
    cam->transform().setRotation(Quaternion::Euler(20, -10, 0));
    rotator = &world().createObject("tilt").addComponent<CameraRotator>();
    rotator->cameraTransform = cam;
    rotator->IsEnabled = enabled;
  }
  // The angle of the single turn that separates the two rotations, so one number covers x, y and z
  // together.
  float degreesFrom(Quaternion q) const {
    return Quaternion::Angle(cam->transform().rotation(), q);
  }

  SceneObject* cam = nullptr;
  CameraRotator* rotator = nullptr;
};

TEST_F(CameraTilt, AFlatDeviceEasesTheCameraTowardsIdentityAtTwiceTheStepPerFrame) {
  build(true);
  // Euler(20, -10, 0) is about 22.3 degrees from identity, so the first frame should leave about
  // 21.6.
  const float start = degreesFrom(Quaternion::identity());
  input().setAcceleration(1, {0, 0, -1});
  step();
  // One frame covers 2/64 of the way.
  EXPECT_NEAR(degreesFrom(Quaternion::identity()), start * (1 - 2.0f / 64), 0.05f);
  // Each frame closes 1/32 of what remains, so 256 more leave about 0.0003 of the start, below the
  // 0.001 allowed. The added 0.01 degree absorbs rounding.
  stepSeconds(4);
  EXPECT_LT(degreesFrom(Quaternion::identity()), start * 0.001f + 0.01f);
  EXPECT_EQ(rotator->accelerator, (Vector3{0, 0, -1}));
}

TEST_F(CameraTilt, ATiltOfSixHundredthsOfGravityTurnsOneDegree) {
  build(true);
  input().setAcceleration(1, {0.06f, -0.12f, -0.99f});
  // About 25 degrees separate the start from the target; 320 frames of easing bring that down to
  // roughly 0.001 degree.
  stepSeconds(5);
  // y over 0.06 about x, x over 0.06 about y.
  EXPECT_LT(degreesFrom(Quaternion::Euler(-2, 1, 0)), 0.01f);
}

TEST_F(CameraTilt, ARotatorNotEnabledLeavesTheCameraAndDisablingItStraightensIt) {
  build(false);
  const Quaternion before = cam->transform().rotation();
  input().setAcceleration(1, {0, 0, -1});
  step(10);
  EXPECT_LT(degreesFrom(before), 1e-3f);
  EXPECT_EQ(rotator->accelerator, Vector3{}) << "nothing read while not enabled";
  // setEnabled is the component's own switch, separate from the IsEnabled field. Turning it off
  // resets the rotation at once, with no frame stepped and even though IsEnabled was already
  // false.
  rotator->setEnabled(false);
  EXPECT_LT(degreesFrom(Quaternion::identity()), 1e-3f);
}

} // namespace
} // namespace kalimba
