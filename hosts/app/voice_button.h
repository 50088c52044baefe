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
// while it is the kept voice. Main thread only.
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
  std::optional<host::KeptVoice> voice_;
};

} // namespace kalimba::app
