#pragma once

#include "platform/scene/handle.h"

namespace kalimba {

class SceneObject;
class UiEventTrigger;
class UiInput;

// One input field of the account screen, set up in the scene: the text, the trigger whose
// deselect list tells that the field lost the focus, and the two markers beside it.
struct DataField {
  Handle<UiInput> input;
  Handle<UiEventTrigger> eventTrigger;
  Handle<SceneObject> goodMarker;
  Handle<SceneObject> wrongMarker;
};

} // namespace kalimba
