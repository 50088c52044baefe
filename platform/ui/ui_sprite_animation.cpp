/*
 * Turns summed game time into a cell number and writes it to the sprite on the same object.
 */
#include "platform/ui/ui_sprite_animation.h"

#include <cmath>

#include "platform/data/component_types.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace kalimba {

void UiSpriteAnimation::registerType() {
  ComponentTypes::add<UiSpriteAnimation>("UiSpriteAnimation")
      .field("framesPerSecond", &UiSpriteAnimation::framesPerSecond)
      .field("loop", &UiSpriteAnimation::loop);
}

void UiSpriteAnimation::onFrame() {
  UiSprite* sprite = object().getComponent<UiSprite>();
  if (!playing_ || !sprite || sprite->frames <= 1 || framesPerSecond <= 0)
    return;
  // Time adds up only past the checks above, so a paused animation goes on from where it stood.
  time_ += world().time().deltaTime;
  // At 10 cells a second, 0.75 s gives step 7, which a looping sheet of 4 shows as cell 3.
  const auto step = static_cast<long long>(std::floor(time_ * framesPerSecond));
  if (loop) {
    sprite->frame = static_cast<int>(step % sprite->frames);
  } else if (step >= sprite->frames - 1) {
    sprite->frame = sprite->frames - 1;
    playing_ = false;
  } else {
    sprite->frame = static_cast<int>(step);
  }
}

} // namespace kalimba
