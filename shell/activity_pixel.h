#pragma once

#include <functional>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {

class SceneObject;
class UiPanel;
class UiSpriteAnimation;
class World;

// The busy indicator: an animated sprite on its own panel, faded in to kShownAlpha while work is
// pending and out again when it ends. It starts hidden, its animation paused.
class ActivityPixel : public Component {
public:
  static void registerType();

  // Never fully opaque: the screen behind stays readable.
  static constexpr float kShownAlpha = 0.7f;
  static constexpr float kFadeSeconds = 0.4f;

  Handle<UiSpriteAnimation> spriteAnimation;
  Handle<UiPanel> pixel;

  struct Statics {
    // Shared by every indicator of the world, registered or not.
    bool isOpen = false;
  };

  // The registered indicator; without one, a new object "ActivityPixel" with a new indicator,
  // registered. That one has no panel and no animation, so it only calls back. It does not
  // survive scene changes.
  static ActivityPixel& Instance(World& world);
  // The registered indicator's object, or null.
  static SceneObject* instanceGo(const World& world);
  // True from a Show that fades in until the next Hide that fades out.
  static bool& isOpen(World& world) { return statics(world).isOpen; }
  static bool isOpen(const World& world);

  // Plays the animation and fades the panel in from 0, even when already shown, then runs
  // `onComplete`. Without a panel or an animation, only runs `onComplete`.
  void Show(std::function<void()> onComplete = nullptr);
  // When shown, pauses the animation and fades the panel out, then runs `onComplete`. When not
  // shown, or without a panel or an animation, only runs `onComplete`.
  void Hide(std::function<void()> onComplete = nullptr);

protected:
  void onCreated() override;

private:
  static Statics& statics(World& world);
  bool complete() const;
  void fade(float from, float to, std::function<void()> onComplete);
};

} // namespace kalimba
