#pragma once

#include <cstdint>
#include <optional>

#include "hosts/session/kept_voice.h"
#include "platform/math/color.h"
#include "platform/scene/component.h"

namespace kalimba::app {

// Beside a UiButton of the sound panel: shows the voice of AppScreens::voiceChoices() at `slot`
// in its child "Label" (the button hides when there is none), and a click keeps that voice in the
// settings; the models take it as the panel closes (TuneModel). Its sprite shows `chosenColor`
// while it is the kept voice. The choice that opens the host's file picker adds the soundfont
// picked, says in the panel's "FileStatus" line what plays or why not, and shows the panel's
// choices again with the new one. Main thread only.
class VoiceButton : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  std::int32_t slot = 0;
  Color color = Color::white();
  Color chosenColor = Color::white();

  void onClick() override;

protected:
  void onStarted() override;
  void onFrame() override;

private:
  // Takes the choice at `slot` as it is now.
  void show();

  std::optional<host::KeptVoice> voice_;
  bool opens_ = false;
};

} // namespace kalimba::app
