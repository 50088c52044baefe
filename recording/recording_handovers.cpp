/*
 * Counts running hand-overs in world state: each live Hold adds one, and waitAll steps the world
 * until the count is zero.
 */
#include "recording/recording_handovers.h"

#include <utility>

#include "platform/scene/world.h"

namespace kalimba {

namespace {

struct HandoverCount {
  int count = 0;
};

} // namespace

int RecordingHandovers::pending(const World& world) {
  // findState leaves a const world unchanged; no counter yet means nothing is pending.
  const HandoverCount* count = world.findState<HandoverCount>();
  return count ? count->count : 0;
}

bool RecordingHandovers::waitAll(World& world, int maxFrames) {
  for (int i = 0; i < maxFrames && pending(world) > 0; ++i)
    world.step();
  return pending(world) == 0;
}

RecordingHandovers::Hold::Hold(World& world) : world_(&world) {
  ++world.state<HandoverCount>().count;
}

// The moved-from Hold gets a null world, so its destructor does not count down a second time.
RecordingHandovers::Hold::Hold(Hold&& other) noexcept : world_(std::exchange(other.world_, {})) {}

RecordingHandovers::Hold::~Hold() {
  if (world_)
    --world_->state<HandoverCount>().count;
}

} // namespace kalimba
