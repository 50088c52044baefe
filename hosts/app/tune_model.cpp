/*
 * Gives a model its voice and tuning when a state is entered. onInit finds the NoteController
 * once, onEnter compares what the model has with what the settings ask for and rebuilds its clips
 * just when they differ, and onReset drops both variables and the handle.
 */
#include "hosts/app/tune_model.h"

#include <cstddef>
#include <memory>
#include <utility>

#include "hosts/app/app_screens.h"
#include "hosts/session/kept_tuning.h"
#include "instrument/instrument_types.h"
#include "instrument/note_controller.h"
#include "instrument/tuning.h"
#include "platform/audio/clip_asset.h"
#include "platform/scene/scene_object.h"
#include "platform/state_machine/state_machine.h"

namespace kalimba::app {

namespace {

// The model's clips already sound the tuning's notes.
bool soundsTuning(const NoteController& model, const Tuning& tuning) {
  const auto tines = static_cast<std::size_t>(model.NoteNums);
  // Both lists must cover all the tines before the loop indexes them; a shorter one counts as not
  // matching.
  if (!model.noteList || model.noteList->notes.size() < tines || tuning.notes.size() < tines)
    return false;
  for (std::size_t i = 0; i < tines; ++i) {
    const ClipAsset* clip = model.noteList->notes[i].get();
    // Compares note numbers, not the spelling of the names.
    if (!clip || NoteNumber(clip->note) != NoteNumber(tuning.notes[i]))
      return false;
  }
  return true;
}

} // namespace

void TuneModel::registerType() {
  StateActions::add<TuneModel>("TuneModel")
      .field("target", &TuneModel::target)
      .field("tuning", &TuneModel::tuning);
}

void TuneModel::onInit() {
  SceneObject* o = value(target);
  target_ = o ? o->getComponent<NoteController>() : nullptr;
}

void TuneModel::onReset() {
  target.clear();
  tuning.clear();
  target_ = nullptr;
}

void TuneModel::onEnter() {
  if (NoteController* model = target_.get()) {
    StateMachine* m = machine();
    const Tuning wanted =
        host::KeptTuning::Of(value(tuning), m ? AppScreens::Of(m->world()).settings() : nullptr);
    std::shared_ptr<const SampleBank> voice = m ? AppScreens::Of(m->world()).voice() : nullptr;
    // Compares the pointers, so a different bank object counts as a new voice.
    if (model->samples != voice) {
      // The new voice's clips, in the tuning wanted, in one pass.
      model->samples = std::move(voice);
      ApplyTuning(*model, wanted);
    } else if (!soundsTuning(*model, wanted)) {
      ApplyTuning(*model, wanted);
    }
  }
  // Also reached without a model, so a missing target does not hold up the flow.
  finish();
}

} // namespace kalimba::app
