#include "platform/tween.h"

#include <algorithm>
#include <utility>

#include "platform/scene/world.h"

namespace kalimba {

float ease(Easing easing, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (easing) {
  case Easing::Linear:
    return t;
  case Easing::SmoothStep:
    return t * t * (3.0f - 2.0f * t);
  }
  return t;
}

TweenId Tweens::Value(SceneObject& target, float from, float to, float duration, Update onUpdate,
                      Complete onComplete, Easing easing) {
  auto entry = std::make_unique<Entry>();
  entry->target = &target;
  entry->from = from;
  entry->to = to;
  entry->duration = duration;
  entry->easing = easing;
  entry->onUpdate = std::move(onUpdate);
  entry->onComplete = std::move(onComplete);
  World& world = target.world();
  return world.state<Tweens>().add(world, std::move(entry));
}

TweenId Tweens::add(World& world, std::unique_ptr<Entry> entry) {
  if (!hooked_) {
    hooked_ = true;
    // Hooks go before the world's state, so the hook never outlives this.
    world.addPhaseHook(FramePhase::Tweens, [this, &world] { step(world.time().deltaTime); });
  }
  entry->id = TweenId{nextId_++};
  const TweenId id = entry->id;
  entries_.push_back(std::move(entry));
  return id;
}

bool Tweens::stop(TweenId id) {
  for (auto& e : entries_)
    if (e->id == id && !e->done) {
      e->done = true;
      return true;
    }
  return false;
}

void Tweens::stopAll(const SceneObject& target) {
  for (auto& e : entries_)
    if (e->target.get() == &target)
      e->done = true;
}

bool Tweens::running(TweenId id) const {
  return std::any_of(entries_.begin(), entries_.end(), [id](const auto& e) {
    return e->id == id && !e->done && e->target && !e->target->isDestroyed();
  });
}

std::size_t Tweens::count() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const auto& e) {
        return !e->done && e->target && !e->target->isDestroyed();
      }));
}

void Tweens::step(float deltaTime) {
  if (stepping_)
    return;
  stepping_ = true;
  // By index: tweens started from a callback are appended and get their first update here too.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = *entries_[i];
    if (e.done)
      continue;
    if (!e.target || e.target->isDestroyed()) {
      e.done = true; // its object is gone or going: no more callbacks
      continue;
    }
    if (e.fresh)
      e.fresh = false;
    else
      e.elapsed += deltaTime;
    const bool finished = e.elapsed >= e.duration;
    const float value =
        finished ? e.to : e.from + (e.to - e.from) * ease(e.easing, e.elapsed / e.duration);
    if (e.onUpdate)
      e.onUpdate(value);
    // The update may have stopped it, or destroyed its object (which drops it at the frame's end).
    if (finished && !e.done) {
      e.done = true;
      if (e.onComplete)
        e.onComplete();
    }
  }
  std::erase_if(entries_, [](const auto& e) { return e->done; });
  stepping_ = false;
}

} // namespace kalimba
