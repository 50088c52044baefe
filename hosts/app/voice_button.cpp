/*
 * Ties one button to one entry of the list of voices. show copies the entry into voice_, opens_
 * and the label; onClick either stores the voice or opens the picker, and onFrame colours the
 * button from the settings. The buttons share no state but the settings and AppScreens, so a new
 * entry is made visible by calling show on each of them.
 */
#include "hosts/app/voice_button.h"

#include <cstddef>

#include "hosts/app/app_screens.h"
#include "platform/data/component_types.h"
#include "platform/scene/handle.h"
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
  show();
}

void VoiceButton::show() {
  const std::vector<VoiceChoice> choices = AppScreens::Of(world()).voiceChoices();
  const auto index = static_cast<std::size_t>(slot);
  // A negative slot turns into a huge index in the cast, so slot itself is tested too.
  if (slot < 0 || index >= choices.size()) {
    voice_.reset();
    object().setActive(false);
    return;
  }
  voice_ = choices[index].voice;
  opens_ = choices[index].opens;
  if (SceneObject* text = object().findChild("Label"))
    if (auto* label = text->getComponent<UiLabel>())
      label->text = choices[index].name;
  // Brings back a button hidden earlier: slot 4 is hidden with four choices and appears with five.
  object().setActive(true);
}

void VoiceButton::onClick() {
  if (!opens_) {
    if (SettingsStore* settings = AppScreens::Of(world()).settings(); settings && voice_)
      voice_->keepIn(*settings);
    return;
  }
  // The panel may have closed by the time the picker answers.
  Handle<VoiceButton> self = this;
  AppScreens::Of(world()).openVoice([self](const std::string& said) {
    VoiceButton* button = self.get();
    SceneObject* panel = button ? button->object().parent() : nullptr;
    if (!panel)
      return;
    if (SceneObject* line = panel->findChild("FileStatus"))
      if (auto* label = line->getComponent<UiLabel>())
        label->text = said;
    // Goes through all the children, this button and hidden ones included, as the new choice may
    // move any entry.
    for (std::size_t i = 0; i < panel->childCount(); ++i)
      if (auto* sibling = panel->child(i)->getComponent<VoiceButton>())
        sibling->show();
  });
}

void VoiceButton::onFrame() {
  const SettingsStore* settings = AppScreens::Of(world()).settings();
  // Read from the settings each frame, so a button loses its highlight when another one's voice is
  // kept.
  if (auto* sprite = object().getComponent<UiSprite>(); sprite && settings && voice_ && !opens_)
    sprite->color = host::KeptVoice::From(*settings) == *voice_ ? chosenColor : color;
}

} // namespace kalimba::app
