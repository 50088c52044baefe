#pragma once

#include "platform/scene/world.h"

namespace kalimba {

// The clock of one recording, shared by its picture and its sound: seconds of the world's real
// time since the recording began. It reads the frame's real time, so every input of a frame sees
// the same time, and headless (a fixed step) the same lesson gives the same file. Main thread.
class RealtimeClock {
public:
  explicit RealtimeClock(const World& world) : world_(&world), start_(world.time().realtime) {}
  double now() const { return world_->time().realtime - start_; }

private:
  const World* world_;
  double start_;
};

} // namespace kalimba
