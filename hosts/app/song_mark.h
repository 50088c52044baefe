#pragma once

#include <memory>
#include <string>

#include "platform/math/color.h"
#include "platform/scene/component.h"

namespace kalimba {
class Tabs;
class UiLabel;
class UiSprite;
} // namespace kalimba

namespace kalimba::app {

// A tag on a song's button of the song list, on the tag's UiSprite with its text in the child
// "Text" (a UiLabel): shows "(C major)", the tuning the song was written for, while the "Tuning"
// setting gives its model other notes, and hides both (the sprite's colour made clear) otherwise.
// While it shows, the button's title (the UiLabel of the button's child "Label") ends before the
// tag, so neither is drawn over the other. The song plays by tab number either way; the mark says
// it will not sound as written. Follows the setting as it changes. Main thread only.
class SongMark : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  std::string song; // the song's asset path, "songs/frere_jacques.json"
  // A song loaded elsewhere (one of the user's), in place of `song`.
  void setSong(std::shared_ptr<Tabs> tabs);

  // Whether the tag shows, as of the last frame.
  bool marked() const { return marked_; }
  // "C major", "G major", "A minor pent." or "own tuning".
  static std::string TuningTitle(const std::string& tuningName);

protected:
  void onFrame() override;

private:
  // Ends the button's title before the tag while it shows, and gives it back its place after.
  void clearTitle(UiLabel* title, const UiSprite* tag);

  std::shared_ptr<Tabs> tabs_;
  bool loaded_ = false;
  int shownFor_ = -1;
  bool marked_ = false;
  bool colorKept_ = false;
  Color color_;
  // The title's right offset as the scene placed it, and whether it is known.
  float titleRight_ = 0;
  bool titleKept_ = false;
};

} // namespace kalimba::app
