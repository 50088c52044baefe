#pragma once

#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"
#include "platform/state_machine/state_action.h"

namespace kalimba {

// A flow action that works on the component of kind T on its `target` object: the component is
// looked up once, when the machine starts, and a reset clears both. Declare `target` among the
// action's fields (`.field("target", &Action::target)`).
template <class T> class ComponentAction : public StateAction {
public:
  ObjectVar target;

  void onInit() override {
    SceneObject* o = value(target);
    component_ = o ? o->template getComponent<T>() : nullptr;
  }
  void onReset() override {
    target.clear();
    component_ = nullptr;
  }

  // The target's component, or null (no target, none on it, or destroyed since).
  T* component() const { return component_.get(); }

private:
  Handle<T> component_;
};

} // namespace kalimba
