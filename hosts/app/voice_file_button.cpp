/*
 * Takes the voice typed into a field, has AppScreens choose it and writes the outcome to a label.
 * An empty error from chooseVoice means the voice was taken.
 */
#include "hosts/app/voice_file_button.h"

#include <filesystem>
#include <string>

#include "hosts/app/app_screens.h"
#include "hosts/session/kept_voice.h"
#include "platform/data/component_types.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"

namespace kalimba::app {

void VoiceFileButton::registerType() {
  ComponentTypes::add<VoiceFileButton>("VoiceFileButton")
      .field("input", &VoiceFileButton::input)
      .field("status", &VoiceFileButton::status);
}

void VoiceFileButton::onClick() {
  const UiInput* field = input.get();
  if (!field)
    return;
  std::string said;
  // An empty field asks for a path and leaves the voice alone.
  if (field->value().empty()) {
    said = "Type the path of a soundfont or of a folder of samples";
  } else {
    const host::KeptVoice voice = host::KeptVoice::Parse(field->value());
    std::string error = AppScreens::Of(world()).chooseVoice(voice);
    // The path is in the field already; the line keeps to the reason, so it fits.
    if (const std::string named = voice.file + ": "; error.starts_with(named))
      error.erase(0, named.size());
    // Just the last part of the path is shown: /music/harp.sf2 becomes harp.sf2.
    const std::string name = std::filesystem::path(voice.file).filename().string();
    // The error comes first, as the other two texts are true only when there is none; the preset
    // is named when one was typed.
    said = !error.empty()         ? "Not used: " + error
           : voice.preset.empty() ? "Playing " + name
                                  : "Playing " + name + ", " + voice.preset;
  }
  // The label is optional: the voice has been chosen by now either way.
  if (UiLabel* label = status.get())
    label->text = said;
}

} // namespace kalimba::app
