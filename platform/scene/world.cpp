#include "platform/scene/world.h"

#include <atomic>
#include <memory>
#include <utility>

#include "platform/async/job_system.h"
#include "platform/async/main_thread_queue.h"

namespace kalimba {

World::World(WorldOptions options)
    : clock_(options.clock ? std::move(options.clock) : std::make_unique<FixedStepClock>()),
      random_(options.seed), routines_(time_.time),
      mainThread_(std::make_unique<MainThreadQueue>()), workerThreads_(options.workerThreads) {
  scenes_.push_back(std::make_unique<Scene>(*this, "Persistent"));
  persistent_ = scenes_.back().get();
  scenes_.push_back(std::make_unique<Scene>(*this, "Main"));
  active_ = scenes_.back().get();
  graveyard_ = std::make_unique<Scene>(*this, "Unloaded");
}

World::~World() {
  stepping_ = false;
  // Hooks run while the class-wide state still exists, so they can unsubscribe from it.
  std::vector<SceneObject*> roots;
  for (auto& s : scenes_)
    for (auto& r : s->roots_)
      roots.push_back(r.get());
  for (auto& r : graveyard_->roots_)
    roots.push_back(r.get());
  for (auto* r : roots)
    markDestroyed(*r);
  for (auto* r : roots)
    teardownSubtreeHooks(*r);
  routines_.stopAll();
  // Pending jobs finish before anything they may point at goes.
  jobs_.reset();
  graveyard_.reset();
  scenes_.clear();
  components_.clear();
  hooks_.clear();
  hostEvents_.clear();
  while (!states_.empty()) {
    // A state's destructor may still look up states made before it.
    for (auto& slot : stateBySlot_)
      if (slot == states_.back().value)
        slot = nullptr;
    states_.pop_back();
  }
}

std::size_t detail::nextStateSlot() {
  static std::atomic<std::size_t> next{0};
  return next++;
}

JobSystem& World::jobs() {
  if (!jobs_)
    jobs_ = std::make_unique<JobSystem>(*mainThread_, workerThreads_);
  return *jobs_;
}

} // namespace kalimba
