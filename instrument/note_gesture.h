#pragma once

#include "instrument/instrument_types.h"
#include "platform/scene/handle.h"
#include "platform/state_machine/state_action.h"

namespace kalimba {

class NoteController;

// Screen-flow action: sets the gesture mode of an instrument when its state is entered. PRESS
// stays PRESS; every other mode becomes SWIPE.
class NoteGesture : public StateAction {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerInstrumentTypes()
  // calls it once.
  static void registerType();

  static constexpr const char* kTooltip = "Note Controller Gesture Changer.";
  static constexpr const char* kTargetHint = "NoteController target.";
  static constexpr const char* kNoteEnumHint = "NoteController Gesture Type.";

  ObjectVar target;
  EnumVar<GestureType> noteEnum;

  void onInit() override;
  void onReset() override;
  void onEnter() override;

  NoteController* controller() const { return _target.get(); }

private:
  Handle<NoteController> _target;
};

} // namespace kalimba
