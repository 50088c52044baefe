#pragma once

#include "platform/scene/handle.h"
#include "platform/state_machine/state_action.h"

namespace kalimba {

class NoteController;
class SceneObject;

// What the hints setting ("NotesHints") shows under the tines: 0 nothing, 1 the note letters,
// 2 the tab numbers. The lesson's player keeps its own copy of this choice; a model played
// freely has this one.
enum class HintsMode { Off = 0, Letters = 1, Numbers = 2 };

// Shows a model's "Numbers" or "Labels" child (the "numbers<N>" and "labels<N>" meshes) as the
// mode says, the other hidden. A model without them shows nothing.
void ShowTineHints(SceneObject& model, HintsMode mode);
// Gives a model scene that has none the two hint children, both hidden; existing ones are kept.
void AddTineHints(NoteController& model);

// Screen-flow action: shows a freely played model's hints from the setting when its state is
// entered (0 off, 1 letters, any other value numbers), then finishes.
class TineHints : public StateAction {
public:
  // Declares the type and its fields; registerInstrumentTypes() calls it once.
  static void registerType();

  ObjectVar target;
  IntVar hints;

  void onInit() override;
  void onReset() override;
  void onEnter() override;

private:
  Handle<SceneObject> target_;
};

} // namespace kalimba
