#pragma once

#include <string_view>

#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"

namespace kalimba {

// The UI element that currently has the focus, set by the host's UI toolkit (or a test). World
// state: world.state<UiSelection>(). Held weakly: a destroyed selection reads as none. Main thread
// only.
class UiSelection {
public:
  SceneObject* selected() const { return selected_.get(); }
  // Sets the selection without telling anyone.
  void select(SceneObject* object) { selected_ = object; }
  // Moves the selection as the UI does: when it really moves, the object that lost it gets
  // onDeselect and then the new one onSelect, on their UiInteractive components.
  void change(SceneObject* object);
  void clear() { selected_.reset(); }
  // Something is selected and it carries `tag`.
  bool selectedHasTag(std::string_view tag) const {
    const SceneObject* o = selected_.get();
    return o && o->compareTag(tag);
  }

private:
  Handle<SceneObject> selected_;
};

} // namespace kalimba
