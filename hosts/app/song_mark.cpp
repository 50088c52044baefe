/*
 * Compares a song's tuning with the chosen one and shows or hides the tag to match. onFrame()
 * loads the song and writes its text once, compares again only when the setting differs from the
 * last one seen, and then applies the result to the text, the sprite and the button's title.
 * setSong() resets both steps.
 */
#include "hosts/app/song_mark.h"

#include <algorithm>
#include <string>
#include <utility>

#include "hosts/app/app_screens.h"
#include "hosts/app/tune_model.h"
#include "hosts/session/kept_tuning.h"
#include "instrument/tuning.h"
#include "platform/data/assets.h"
#include "platform/data/component_types.h"
#include "platform/data/data_error.h"
#include "platform/data/settings_store.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"
#include "tabs/song_tuning.h"
#include "tabs/tabs.h"

namespace kalimba::app {

void SongMark::registerType() {
  ComponentTypes::add<SongMark>("SongMark").field("song", &SongMark::song);
}

std::string SongMark::TuningTitle(const std::string& tuningName) {
  // A song that names no tuning counts as C major.
  if (tuningName.empty() || tuningName == Tuning::CMajor().name)
    return "C major";
  if (tuningName == Tuning::GMajor().name)
    return "G major";
  if (tuningName == Tuning::AMinorPentatonic().name)
    return "A minor pent.";
  return "own tuning";
}

void SongMark::setSong(std::shared_ptr<Tabs> tabs) {
  tabs_ = std::move(tabs);
  // Clearing both makes the next frame write the text and compare the tunings again. With null
  // `tabs`, that frame loads `song` instead.
  loaded_ = false;
  shownFor_ = -1;
}

void SongMark::onFrame() {
  SceneObject* text = object().findChild("Text");
  auto* label = text ? text->getComponent<UiLabel>() : nullptr;
  if (!label)
    return;
  auto* tag = object().getComponent<UiSprite>();
  // Kept before the first hiding clears the alpha, or the tag's own colour would be lost.
  if (tag && !colorKept_) {
    color_ = tag->color;
    colorKept_ = true;
  }
  AppScreens& screens = AppScreens::Of(world());
  if (!loaded_) {
    // Set before the attempt, so a song that fails to load is not tried again on every frame.
    loaded_ = true;
    try {
      if (Assets* assets = screens.assets(); assets && !tabs_ && !song.empty())
        tabs_ = assets->load<Tabs>(song);
    } catch (const DataError&) {
      tabs_ = nullptr; // a song that does not load has no tuning to mark
    }
    if (tabs_) {
      std::string markText = "(";
      markText += TuningTitle(SongTuning(*tabs_).name);
      markText += ")";
      label->text = std::move(markText);
    }
  }
  const SettingsStore* settings = screens.settings();
  const int setting = settings ? settings->get(kTuningSetting, 0) : 0;
  if (setting != shownFor_) {
    shownFor_ = setting;
    // Own notes change only on the tuning screen, and a song list is loaded again after it.
    marked_ = tabs_ && WrittenForOtherTuning(*tabs_, host::KeptTuning::Of(setting, settings));
  }
  label->visible = marked_;
  if (tag) {
    tag->color = color_;
    if (!marked_)
      tag->color.a = 0;
  }
  // The tag is a child of the song's button, so the title is found through the parent.
  SceneObject* button = object().parent();
  SceneObject* title = button ? button->findChild("Label") : nullptr;
  clearTitle(title ? title->getComponent<UiLabel>() : nullptr, tag);
}

void SongMark::clearTitle(UiLabel* title, const UiSprite* tag) {
  if (!title || !tag)
    return;
  if (!titleKept_) {
    titleRight_ = title->offsetMax.x;
    titleKept_ = true;
  }
  // The tag is anchored to the button's right edge: its left offset is how far it reaches in.
  const float right = marked_ ? std::min(titleRight_, tag->offsetMin.x - 4) : titleRight_;
  if (title->offsetMax.x != right) {
    title->offsetMax.x = right;
    title->updateAnchors();
  }
}

} // namespace kalimba::app
