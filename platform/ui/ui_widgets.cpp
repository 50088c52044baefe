// The scene-file tables of the UI's simple kinds.

#include "platform/data/component_types.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_event_trigger.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_sprite.h"

namespace kalimba {

// The table is a named variable so that UiRect can add its fields to it; the panel adds none of
// its own.
void UiPanel::registerType() {
  auto table = ComponentTypes::add<UiPanel>("UiPanel");
  UiRect::declareFields(table);
}

void UiLabel::registerType() {
  auto table = ComponentTypes::add<UiLabel>("UiLabel");
  // The call's result is chained, so the label's own fields follow the rectangle's.
  UiRect::declareFields(table)
      .field("text", &UiLabel::text)
      .field("fontSize", &UiLabel::fontSize)
      .field("color", &UiLabel::color)
      .field("alignment", &UiLabel::alignment)
      .field("visible", &UiLabel::visible);
}

void UiSprite::registerType() {
  auto table = ComponentTypes::add<UiSprite>("UiSprite");
  // A playing UiSpriteAnimation overwrites frame when frames is above 1, so the frame declared
  // here then serves only until its first step.
  UiRect::declareFields(table)
      .field("image", &UiSprite::image)
      .field("color", &UiSprite::color)
      .field("frame", &UiSprite::frame)
      .field("frames", &UiSprite::frames);
}

void UiButton::registerType() {
  // Only the type name is registered here, with no rectangle fields.
  ComponentTypes::add<UiButton>("UiButton");
}

void UiEventTrigger::registerType() {
  ComponentTypes::add<UiEventTrigger>("UiEventTrigger");
}

} // namespace kalimba
