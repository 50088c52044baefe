/*
 * Edits a tuning tine by tine and keeps the settings, the model and the screen's labels in step.
 * Clicks come in through act, keys through onFrame and played notes through onNotePlayed; they end
 * in choose, change or step, which check the tine's index. tuning_ is the copy the labels are
 * drawn from, and chosen_ is the tine the keys work on. Whoever changes either has to call show
 * afterwards, as nothing redraws by itself.
 */
#include "hosts/app/tuning_screen.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "hosts/app/app_screens.h"
#include "hosts/session/kept_tuning.h"
#include "instrument/instrument_types.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/core/log.h"
#include "platform/data/component_types.h"
#include "platform/input/input.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"

namespace kalimba::app {

namespace {

// A tine is moved along the bridge to retune it, not swapped: an octave each way is its reach.
constexpr int kReach = 12;

// Where tine k sits on the instrument, in tine spacings from the middle: the longest in the
// middle, then odd indices to the left and even ones to the right.
int placeOf(int k) {
  if (k == 0)
    return 0;
  // k = 1, 2, 3, 4 give -1, 1, -2, 2. For odd k, k + 1 is even, so the division is exact.
  return k % 2 == 1 ? -(k + 1) / 2 : k / 2;
}

} // namespace

void TuningScreen::registerType() {
  ComponentTypes::add<TuningScreen>("TuningScreen")
      .field("prefix", &TuningScreen::prefix)
      .field("model", &TuningScreen::model)
      .field("statusLabel", &TuningScreen::statusLabel)
      .field("color", &TuningScreen::color)
      .field("chosenColor", &TuningScreen::chosenColor);
}

int TuningScreen::tines() const {
  const NoteController* m = model.get();
  // With no model there are 0 tines, so the range checks refuse every index and the loops do
  // nothing.
  return m ? m->NoteNums : 0;
}

void TuningScreen::onStarted() {
  const SettingsStore* settings = AppScreens::Of(world()).settings();
  tuning_ = settings ? host::KeptTuning::From(*settings) : Tuning::CMajor();
  show();
}

void TuningScreen::onEnabled() {
  NoteController::Statics& notes = NoteController::statics(world());
  // The event may not exist yet, so the first listener makes it.
  if (!notes.OnNotePlayed)
    notes.OnNotePlayed = std::make_unique<OnNotePlay>();
  notes.OnNotePlayed->add(*this, &TuningScreen::onNotePlayed);
}

void TuningScreen::onDisabled() {
  // Takes back what onEnabled added, so a disabled screen no longer follows the notes played.
  if (OnNotePlay* e = NoteController::OnNotePlayed(world()))
    e->remove(*this, &TuningScreen::onNotePlayed);
}

void TuningScreen::onNotePlayed(int index) {
  // A tine already chosen is skipped, so playing it again does not redraw the rows.
  if (index != chosen_ && index >= 0 && index < tines()) {
    chosen_ = index;
    show();
  }
}

void TuningScreen::onFrame() {
  const Input& input = world().state<Input>();
  if (input.keyDown(Key::UpArrow))
    change(chosen_, 1);
  if (input.keyDown(Key::DownArrow))
    change(chosen_, -1);
  if (input.keyDown(Key::LeftArrow))
    step(-1);
  if (input.keyDown(Key::RightArrow))
    step(1);
}

void TuningScreen::act(const std::string& action, std::int32_t row) {
  if (action == "up") {
    change(row, 1);
  } else if (action == "down") {
    change(row, -1);
  } else if (action == "select") {
    choose(row);
  } else if (action == "reset") {
    // Without a store the model and the labels are still reset, just nothing is kept.
    if (SettingsStore* settings = AppScreens::Of(world()).settings())
      host::KeptTuning::Reset(*settings);
    tuning_ = Tuning::CMajor();
    if (NoteController* m = model.get())
      ApplyTuning(*m, tuning_);
    if (UiLabel* status = statusLabel.get())
      status->text = "Every tine plays its own note again: C major";
    show();
  }
}

void TuningScreen::choose(int tine) {
  if (tine < 0 || tine >= tines())
    return;
  chosen_ = tine;
  show();
}

void TuningScreen::step(int direction) {
  // The neighbour is the tine whose place is one spacing over; none past the ends.
  const int wanted = placeOf(chosen_) + direction;
  // From tine 1 (place -1) a step left wants -2, which is tine 3. With five tines the places run
  // from -2 to 2, so a step right from tine 4 finds none and the choice stays.
  for (int k = 0; k < tines(); ++k)
    if (placeOf(k) == wanted) {
      choose(k);
      return;
    }
}

void TuningScreen::change(int tine, int semitones) {
  NoteController* m = model.get();
  if (!m || tine < 0 || tine >= tines())
    return;
  const auto at = static_cast<std::size_t>(tine);
  // Chosen before the reach is tested, so a refused change still moves the choice to this tine.
  choose(tine);
  // Measured from C major's note, not the current one, so repeated steps cannot carry the tine
  // further than its reach.
  const int own = NoteNumber(Tuning::CMajor().notes[at]);
  const int wanted = NoteNumber(tuning_.notes[at]) + semitones;
  UiLabel* status = statusLabel.get();
  // If own is 60, then 48 to 72 pass and 73 is refused, before tuning_ or the settings are
  // touched.
  if (std::abs(wanted - own) > kReach) {
    if (status)
      status->text = "Tab " + std::to_string(tine + 1) + " reaches an octave from " +
                     NoteName(own) + ", no further";
    return;
  }
  tuning_.notes[at] = NoteName(wanted);
  if (SettingsStore* settings = AppScreens::Of(world()).settings())
    host::KeptTuning::KeepOwn(*settings, tuning_);
  // The tuning is already kept at this point, so a model that cannot be retuned costs a log line
  // and not the user's change.
  try {
    RetuneTine(*m, tine, tuning_.notes[at]);
  } catch (const std::invalid_argument& e) {
    Log::error(std::string("the tuning screen's model is not retuned: ") + e.what());
  }
  // Played after the retuning, so that the new note is the one heard.
  if (NoteBehaviour* t = m->GetBehaviour(tine))
    t->PlayNote(true);
  if (status)
    status->text = "Tab " + std::to_string(tine + 1) + " plays " + tuning_.notes[at];
  // Needed although choose has drawn the rows: that was before the note changed.
  show();
}

void TuningScreen::show() {
  for (int k = 0; k < tines(); ++k) {
    SceneObject* note = object().findChild(prefix + std::to_string(k) + "Note");
    if (!note)
      continue;
    if (auto* sprite = note->getComponent<UiSprite>())
      sprite->color = k == chosen_ ? chosenColor : color;
    SceneObject* text = note->findChild("Label");
    if (auto* label = text ? text->getComponent<UiLabel>() : nullptr)
      label->text = tuning_.notes[static_cast<std::size_t>(k)];
  }
}

} // namespace kalimba::app
