#pragma once

#include "platform/scene/handle.h"
#include "platform/state_machine/state_action.h"

namespace kalimba {
class NoteController;
} // namespace kalimba

namespace kalimba::app {

// The setting that holds the tuning the app's models play.
inline constexpr const char* kTuningSetting = "Tuning";

// Screen-flow action: tunes a model to the tuning of the app's "Tuning" setting (0 C major,
// 1 G major, 2 A minor pentatonic, 3 the tines' own notes: host::KeptTuning) in the voice the
// settings keep when its state is entered, then finishes. A model already sounding those notes in
// that voice keeps its clips, so opening a screen as it is costs nothing.
class TuneModel : public StateAction {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  ObjectVar target;
  IntVar tuning;

  void onInit() override;
  void onReset() override;
  void onEnter() override;

private:
  Handle<NoteController> target_;
};

} // namespace kalimba::app
