#include "hosts/app/voice_button.h"

#include <cstddef>

#include "hosts/app/app_screens.h"
#include "platform/data/component_types.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"

namespace kalimba::app {

void VoiceButton::registerType() {
  ComponentTypes::add<VoiceButton>("VoiceButton")
      .field("slot", &VoiceButton::slot)
      .field("color", &VoiceButton::color)
      .field("chosenColor", &VoiceButton::chosenColor);
}

void VoiceButton::onStarted() {
  const std::vector<VoiceChoice> choices = AppScreens::Of(world()).voiceChoices();
  const auto index = static_cast<std::size_t>(slot);
  if (slot < 0 || index >= choices.size()) {
    object().setActive(false);
    return;
  }
  voice_ = choices[index].voice;
  if (SceneObject* text = object().findChild("Label"))
    if (auto* label = text->getComponent<UiLabel>())
      label->text = choices[index].name;
}

void VoiceButton::onClick() {
  if (SettingsStore* settings = AppScreens::Of(world()).settings(); settings && voice_)
    voice_->keepIn(*settings);
}

void VoiceButton::onFrame() {
  const SettingsStore* settings = AppScreens::Of(world()).settings();
  if (auto* sprite = object().getComponent<UiSprite>(); sprite && settings && voice_)
    sprite->color = host::KeptVoice::From(*settings) == *voice_ ? chosenColor : color;
}

} // namespace kalimba::app
