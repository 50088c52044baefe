/*
 * Keeps two hint children under a model, found by name, and switches them so that at most one is
 * active. The same name constants serve creation and lookup. A model without the children has to
 * go through AddTineHints before ShowTineHints has anything to switch. The state action resolves
 * its target at init and applies the setting on entry.
 */
#include "instrument/tine_hints.h"

#include <string>

#include "instrument/note_controller.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {

constexpr const char* kNumbers = "Numbers";
constexpr const char* kLabels = "Labels";

// Accepts null because a model may lack the child, and leaves an object alone when its flag
// already matches.
void setActive(SceneObject* o, bool active) {
  if (o && o->activeSelf() != active)
    o->setActive(active);
}

void addHint(NoteController& model, const char* name, const std::string& mesh) {
  SceneObject& owner = model.object();
  if (owner.findChild(name))
    return;
  SceneObject& hint = owner.world().createObject(name, &owner);
  // Hidden before the renderer is added, so the new mesh stays unseen until a mode asks for it.
  hint.setActive(false);
  hint.addComponent<MeshRenderer>().mesh = mesh;
}

} // namespace

void ShowTineHints(SceneObject& model, HintsMode mode) {
  setActive(model.findChild(kNumbers), mode == HintsMode::Numbers);
  setActive(model.findChild(kLabels), mode == HintsMode::Letters);
}

void AddTineHints(NoteController& model) {
  // The tine count picks the mesh: 17 tines give "numbers17" and "labels17".
  const std::string tines = std::to_string(model.NoteNums);
  addHint(model, kNumbers, "numbers" + tines);
  addHint(model, kLabels, "labels" + tines);
}

void TineHints::registerType() {
  StateActions::add<TineHints>("TineHints")
      .field("target", &TineHints::target)
      .field("hints", &TineHints::hints);
}

void TineHints::onInit() {
  target_ = value(target);
}

void TineHints::onReset() {
  target.clear();
  hints.clear();
  target_ = nullptr;
}

void TineHints::onEnter() {
  if (SceneObject* model = target_.get()) {
    // Read on each entry, so a changed setting shows the next time the state is entered.
    const int mode = value(hints);
    // As the lesson reads it: any other value than off or letters shows the numbers.
    ShowTineHints(*model, mode == 0   ? HintsMode::Off
                          : mode == 1 ? HintsMode::Letters
                                      : HintsMode::Numbers);
  }
  // Reached without a target too, so a missing model can't hold up the flow.
  finish();
}

} // namespace kalimba
