#pragma once

#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "shell/registered.h"

namespace kalimba {

// The registered instance of a component kind T in a world, with its object. The first T that
// offers itself (from its created hook) is registered; later ones do not replace it. A destroyed
// instance counts as unregistered (registered()), so the first of the next scene takes its place.
// The slot is the world's class-wide state, one per T. Main thread only.
template <class T> class WorldSingleton {
public:
  // The registered instance, or null; never makes one.
  static T* find(const World& world) {
    const Slot* s = world.findState<Slot>();
    return s ? registered(s->instance) : nullptr;
  }
  // The registered instance's object, or null.
  static SceneObject* object(const World& world) {
    const Slot* s = world.findState<Slot>();
    return s && registered(s->instance) ? s->object.get() : nullptr;
  }
  // The registered instance; without one, a new object `name` with a new T, registered at once
  // (inside a scene load its created hook waits for the load's end) and, with `keepAcrossScenes`,
  // moved to the scene that survives scene changes.
  static T& findOrMake(World& world, const char* name, bool keepAcrossScenes) {
    if (T* found = find(world))
      return *found;
    SceneObject& made = world.createObject(name);
    T& instance = made.addComponent<T>();
    put(world, instance);
    if (keepAcrossScenes)
      world.keepAcrossScenes(made);
    return instance;
  }
  // Registers `instance` unless one is registered (itself included); true when this call did.
  static bool offer(T& instance) {
    if (find(instance.world()))
      return false;
    put(instance.world(), instance);
    return true;
  }

private:
  struct Slot {
    Handle<T> instance;
    Handle<SceneObject> object;
  };
  static void put(World& world, T& instance) {
    Slot& s = world.state<Slot>();
    s.instance = &instance;
    s.object = &instance.object();
  }
};

} // namespace kalimba
