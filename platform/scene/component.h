#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/scene/handle.h"
#include "platform/scene/routine.h"

namespace kalimba {

class SceneObject;
class Transform;
class World;
struct HookCaller;

// Declares the component types a component needs on its object: adding it adds them first.
//   using RequiredComponents = Requires<Voice, BoxVolume>;
template <class... Ts> struct Requires {};

// Behaviour attached to a scene object. Every hook runs on the main thread unless it says
// otherwise. The execution order is a static value of the type:
//   static constexpr int kExecutionOrder = -20;
// Lower values get their activation hooks and their frame work first.
class Component : public Trackable {
public:
  Component() = default;
  ~Component() override = default;

  SceneObject& object() const { return *object_; }
  Transform& transform() const;
  World& world() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Enabled, on an object active in the hierarchy, and its enabled hook has run.
  bool isActiveAndEnabled() const { return live_; }
  bool isDestroyed() const { return destroyed_; }
  int executionOrder() const { return order_; }

  // Starts a stepwise routine owned by this component; its first step runs before this returns.
  // It keeps running while the component is disabled and stops when it is destroyed.
  RoutineId startRoutine(Routine routine);
  void stopRoutine(RoutineId id);
  void stopAllRoutines();

  // UI input delivered in the frame's input phase.
  virtual void onPointerDown() {}
  virtual void onClick() {}

protected:
  // Once, the first time the object is active in the hierarchy (even if the component itself is
  // disabled).
  virtual void onCreated() {}
  // Each time the component becomes enabled on an active object.
  virtual void onEnabled() {}
  // Once, at the start of the first frame in which the component is enabled, before its first
  // frame work.
  virtual void onStarted() {}
  // The per-frame hooks: a component that leaves one to this base is not called for it again,
  // so overrides need not (and must not) call the base hook.
  virtual void onFrame() { noFrame_ = true; }
  virtual void onAfterFrame() { noAfterFrame_ = true; }
  virtual void onAfterRender() { noAfterRender_ = true; }
  virtual void onDisabled() {}
  // When the component is freed, if its created hook ran.
  virtual void onDestroyed() {}

private:
  friend class SceneObject;
  friend class World;
  friend struct HookCaller;

  SceneObject* object_ = nullptr;
  int order_ = 0;
  std::uint64_t sequence_ = 0;
  bool enabled_ = true;
  bool created_ = false;
  bool live_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  bool pendingActivation_ = false; // made or activated while a load batch was open
  bool noFrame_ = false, noAfterFrame_ = false, noAfterRender_ = false;
};

template <class T> constexpr int executionOrderOf() {
  if constexpr (requires { T::kExecutionOrder; })
    return T::kExecutionOrder;
  else
    return 0;
}

} // namespace kalimba
