#pragma once

#include <array>

#include "platform/math/color.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {
class Tabs;
class TabsController;
class UiLabel;
class UiSprite;
} // namespace kalimba

namespace kalimba::app {

// On the lesson screen: names the player's song in `title`, tells in `progress` where the song
// is (its time and its steps) and whether it plays, previews, waits for the player or waits to be
// started, and gives the Play or Preview button of the mode that plays `chosenColor` (the other
// `color`). After the frame's work, so it shows what the player did in it. Main thread only.
class LessonStatus : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  Handle<TabsController> player;
  Handle<UiLabel> title;
  Handle<UiLabel> progress;
  Handle<UiSprite> playButton;
  Handle<UiSprite> previewButton;
  Color color = Color::white();
  Color chosenColor = Color::white();

  // "Ode to Joy  0:07 / 0:25  step 12 of 62", the words `progress` shows for the player's state.
  static void Describe(const TabsController& player, std::array<char, 128>& out);

protected:
  void onAfterFrame() override;

private:
  const Tabs* shownSong_ = nullptr;
  std::array<char, 128> line_{};
};

} // namespace kalimba::app
