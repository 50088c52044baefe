/*
 * Drives the busy indicator: Show and Hide switch the sprite animation and hand the panel's alpha
 * to a tween, which also receives the completion callback. The open flag lives in the world's
 * state, not in the component, so a Hide on one indicator sees a Show made on another.
 */
#include "shell/activity_pixel.h"

#include <utility>

#include "platform/data/component_types.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/tween.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_sprite_animation.h"
#include "shell/world_singleton.h"

namespace kalimba {

void ActivityPixel::registerType() {
  ComponentTypes::add<ActivityPixel>("ActivityPixel")
      .field("spriteAnimation", &ActivityPixel::spriteAnimation)
      .field("pixel", &ActivityPixel::pixel);
}

ActivityPixel::Statics& ActivityPixel::statics(World& world) {
  return world.state<Statics>();
}

bool ActivityPixel::isOpen(const World& world) {
  // A world whose state was never made counts as closed; this lookup works on a const world.
  const Statics* s = world.findState<Statics>();
  return s && s->isOpen;
}

ActivityPixel& ActivityPixel::Instance(World& world) {
  return WorldSingleton<ActivityPixel>::findOrMake(world, "ActivityPixel", false);
}

SceneObject* ActivityPixel::instanceGo(const World& world) {
  return WorldSingleton<ActivityPixel>::object(world);
}

void ActivityPixel::onCreated() {
  if (complete()) {
    spriteAnimation->Pause();
    pixel->alpha = 0;
  }
  WorldSingleton<ActivityPixel>::offer(*this);
}

bool ActivityPixel::complete() const {
  return spriteAnimation && pixel;
}

void ActivityPixel::Show(std::function<void()> onComplete) {
  // The flag stays untouched here, so a Show that displays nothing does not count as open.
  if (!complete()) {
    if (onComplete)
      onComplete();
    return;
  }
  statics(world()).isOpen = true;
  spriteAnimation->Play();
  fade(0, kShownAlpha, std::move(onComplete));
}

void ActivityPixel::Hide(std::function<void()> onComplete) {
  Statics& s = statics(world());
  if (!complete() || !s.isOpen) {
    if (onComplete)
      onComplete();
    return;
  }
  // Cleared before the fade ends: a second Hide during those 0.4 seconds only calls back.
  s.isOpen = false;
  spriteAnimation->Pause();
  fade(kShownAlpha, 0, std::move(onComplete));
}

void ActivityPixel::fade(float from, float to, std::function<void()> onComplete) {
  // The tween's setter holds a copy of the handle rather than `this`, and checks it at each step
  // because the panel may be destroyed during the fade.
  Handle<UiPanel> faded = pixel;
  Tweens::Value(
      pixel->object(), from, to, kFadeSeconds,
      [faded](float value) {
        if (faded)
          faded->alpha = value;
      },
      std::move(onComplete));
}

} // namespace kalimba
