/*
 * Passes a component's requests on to its object's world, which holds the routines and records
 * this component as their owner; object_ must be set before these calls.
 */
#include "platform/scene/component.h"

#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace kalimba {

Transform& Component::transform() const {
  return object_->transform();
}

World& Component::world() const {
  return object_->world();
}

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled)
    return;
  // Stored first, so the new value is in place when the world is told.
  enabled_ = enabled;
  world().componentEnabledChanged(*this);
}

RoutineId Component::startRoutine(Routine routine) {
  return world().routines_.start(std::move(routine), this);
}

void Component::stopRoutine(RoutineId id) {
  world().routines_.stop(id);
}

void Component::stopAllRoutines() {
  world().routines_.stopOwnedBy(this);
}

} // namespace kalimba
