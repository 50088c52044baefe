/*
 * Tracks running hand-overs in state kept by the world: constructing a Hold adds to it and
 * destroying it takes the same entry away. A Hold keeps a plain pointer, so the world must outlive
 * it.
 */
#include "recording/recording_handovers.h"

#include <set>
#include <utility>

#include "platform/scene/world.h"

namespace kalimba {

namespace {

struct HandoverCount {
  int count = 0;
  // Two holds may name one path; each has its own entry, so the path stays listed until both end.
  std::multiset<std::string> paths;
};

} // namespace

int RecordingHandovers::pending(const World& world) {
  const HandoverCount* count = world.findState<HandoverCount>();
  return count ? count->count : 0;
}

std::vector<std::string> RecordingHandovers::writing(const World& world) {
  std::vector<std::string> out;
  // The set is sorted, so equal paths are neighbours and checking the last one is enough.
  if (const HandoverCount* count = world.findState<HandoverCount>())
    for (const std::string& path : count->paths)
      if (out.empty() || out.back() != path)
        out.push_back(path);
  return out;
}

bool RecordingHandovers::waitAll(World& world, int maxFrames) {
  for (int i = 0; i < maxFrames && pending(world) > 0; ++i)
    world.step();
  return pending(world) == 0;
}

RecordingHandovers::Hold::Hold(World& world, std::string path)
    : world_(&world), path_(std::move(path)) {
  HandoverCount& count = world.state<HandoverCount>();
  ++count.count;
  if (!path_.empty())
    count.paths.insert(path_);
}

// The null world left behind stops the moved-from hold from being counted down too.
RecordingHandovers::Hold::Hold(Hold&& other) noexcept
    : world_(std::exchange(other.world_, {})), path_(std::move(other.path_)) {}

RecordingHandovers::Hold::~Hold() {
  if (!world_)
    return;
  HandoverCount& count = world_->state<HandoverCount>();
  --count.count;
  // Erasing by iterator removes one entry; erasing by value would drop other holds' too.
  if (auto it = count.paths.find(path_); !path_.empty() && it != count.paths.end())
    count.paths.erase(it);
}

} // namespace kalimba
