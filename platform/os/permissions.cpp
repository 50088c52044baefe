/*
 * Records a request at once but decides it in a job posted to the main-thread queue, which updates
 * the granted set before calling back.
 */
#include "platform/os/permissions.h"

#include <utility>

#include "platform/async/main_thread_queue.h"
#include "platform/scene/world.h"

namespace kalimba {

Permissions& Permissions::Of(World& world) {
  Permissions& permissions = world.state<Permissions>();
  permissions.world_ = &world;
  return permissions;
}

bool Permissions::isGranted(std::string_view name) const {
  return granted_.contains(name);
}

void Permissions::request(std::string_view name, std::function<void(bool)> answered) {
  requests_.emplace_back(name);
  world_->mainThread().post([this, n = std::string(name), answered = std::move(answered)] {
    bool grant = n == kWriteExternalStorage && !refuseStorage_;
    if (grant)
      granted_.insert(n);
    // Read from the set, not `grant`: storage granted earlier still answers true while refusals
    // are on.
    if (answered)
      answered(isGranted(n));
  });
}

} // namespace kalimba
