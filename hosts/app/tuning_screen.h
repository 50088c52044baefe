#pragma once

#include <cstdint>
#include <string>

#include "instrument/tuning.h"
#include "platform/math/color.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {
class NoteController;
class UiLabel;
} // namespace kalimba

namespace kalimba::app {

// The tuning screen: the tines of `model` tuned note by note. Tine k (tab k + 1) has the children
// `prefix` + k + "Note", a button whose child "Label" shows its note (in `chosenColor` while it
// is the chosen tine), and + "Up" and + "Down", which raise and lower it a semitone, at most an
// octave from the note the model is made for (C major's). A change sounds the tine in its new note,
// and the whole tuning is kept at once as the tines' own notes (KeptTuning), which every model
// screen opened after plays; "reset" gives the models back their own tuning. The Up and Down
// keys change the chosen tine, Left and Right choose its neighbour on the instrument, and a tine
// played (touched, or by its digit key) becomes the chosen one. `statusLabel` says what the last
// change did. Main thread only.
class TuningScreen : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  std::string prefix = "Tine";
  Handle<NoteController> model;
  Handle<UiLabel> statusLabel;
  Color color;
  Color chosenColor;

  // What a TuningButton asks for: "up" and "down" (the tine of index `row` by a semitone),
  // "select" (chooses it) and "reset". Unknown actions and tines do nothing.
  void act(const std::string& action, std::int32_t row);
  // The chosen tine's index.
  int chosen() const { return chosen_; }
  // The notes the tines play, as kept.
  const Tuning& tuning() const { return tuning_; }

protected:
  void onStarted() override;
  void onEnabled() override;
  void onDisabled() override;
  void onFrame() override;

private:
  void change(int tine, int semitones);
  void choose(int tine);
  // Moves the choice to the next tine to the left (-1) or right (+1) on the instrument.
  void step(int direction);
  void show();
  void onNotePlayed(int index);
  int tines() const;

  Tuning tuning_;
  int chosen_ = 0;
};

} // namespace kalimba::app
