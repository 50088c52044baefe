#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/input/scripted_input.h"
#include "platform/scene/world.h"

namespace kalimba::testing {

// A world on a fixed-step clock, with the log captured. Frames are stepped by the test.
class WorldFixture : public ::testing::Test {
protected:
  explicit WorldFixture(double step = 1.0 / 64.0, std::uint64_t seed = 1);
  ~WorldFixture() override;
  // Tears the world down before the test's own members go, as teardown hooks may use them.
  void TearDown() override { world_.reset(); }

  World& world() { return *world_; }
  FixedStepClock& clock() { return *clock_; }
  const LogCapture& log() const { return log_; }

  void step(int frames = 1) { world_->step(frames); }
  // Steps whole frames until at least `seconds` of game time have passed.
  void stepSeconds(double seconds);
  // Delivered in the next frame's input phase.
  void postHostEvent(std::function<void()> event) { world_->postHostEvent(std::move(event)); }
  // Tears the world down now (hooks run) and makes a fresh one.
  void resetWorld();
  // Hands the world over to the test and makes a fresh one beside it, which the fixture drives
  // from then on (worlds side by side in one process).
  std::unique_ptr<World> takeWorld();

  // The world's input, read from a script installed on first use.
  ScriptedInput& input();
  // The frame the next step() makes (the world's frame counter after it).
  std::uint64_t nextFrameNumber() const { return world_->time().frameCount + 1; }
  // Reported in the next frame only.
  void touchNextFrame(const Touch& touch) { input().addTouch(nextFrameNumber(), touch); }
  // From the next frame on.
  void pointerNextFrame(Vector2 position, bool held) {
    input().setPointer(nextFrameNumber(), position, held);
  }
  void keyNextFrame(Key key, bool held) { input().setKey(nextFrameNumber(), key, held); }

private:
  LogCapture log_;
  double step_;
  std::uint64_t seed_;
  FixedStepClock* clock_ = nullptr;
  ScriptedInput* input_ = nullptr; // owned by the world's Input
  std::unique_ptr<World> world_;
};

} // namespace kalimba::testing
