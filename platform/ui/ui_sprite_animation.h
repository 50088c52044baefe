#pragma once

#include "platform/scene/component.h"
#include "platform/ui/ui_sprite.h"

namespace kalimba {

// Steps the frame of the sprite on its object at `framesPerSecond` of game time while playing,
// from frame 0 through the sheet's last, then again from 0 when `loop` is on, else it stops on
// the last. A new animation plays from its first frame work on.
class UiSpriteAnimation : public Component {
public:
  using RequiredComponents = Requires<UiSprite>;
  static void registerType();

  float framesPerSecond = 10;
  bool loop = true;

  void Play() { playing_ = true; }
  void Pause() { playing_ = false; }
  bool isPlaying() const { return playing_; }

protected:
  void onFrame() override;

private:
  bool playing_ = true;
  double time_ = 0;
};

} // namespace kalimba
