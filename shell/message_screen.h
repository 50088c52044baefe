#pragma once

#include "platform/scene/handle.h"
#include "platform/ui/ui_panel.h"
#include "shell/screen_base.h"
#include "shell/world_singleton.h"

namespace kalimba {

// A message screen of one kind (Self): the whole screen on `mainPanel`, opened and closed at
// once. The first screen of a kind created in a world registers itself as the kind's instance;
// later ones do not replace it. A destroyed screen counts as unregistered, so the first screen
// of the next scene takes its place.
template <class Self> class MessageScreen : public ScreenBase {
public:
  Handle<UiPanel> mainPanel;

  // The registered screen, or null; never makes one.
  static Self* Instance(const World& world) { return WorldSingleton<Self>::find(world); }
  // The registered screen's object, or null.
  static SceneObject* instanceGo(const World& world) { return WorldSingleton<Self>::object(world); }

  void Open() override { this->HideShowPanel(mainPanel.get(), true, 0); }
  void Close() override { this->HideShowPanel(mainPanel.get(), false, 0); }

  template <class Builder> static Builder& declareFields(Builder& builder) {
    return builder.field("mainPanel", &MessageScreen::mainPanel);
  }

protected:
  void onCreated() override { WorldSingleton<Self>::offer(static_cast<Self&>(*this)); }
};

} // namespace kalimba
