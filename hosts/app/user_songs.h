#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/state_machine/state_action.h"

namespace kalimba {
class SceneObject;
class TabsController;
} // namespace kalimba

namespace kalimba::app {

// On a song list's UI: reads the user's songs (AppScreens::readUserSongs) as the list opens
// and fills the list's inactive slots, children of `rows` (this object when unset) named
// `prefix` + 0, 1, ...: each shown slot's child "Label" gets the song's title and tine count, its
// child "Mark" (a SongMark) the song. The slots' buttons choose songs after the shipped ones, as
// AddUserSongs appends them: slot k the value of slot 0 plus k. More songs than the scene's slots
// get copies of the first (listRow). The child `title` shows only when there is a song.
class UserSongList : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  std::string prefix = "UserSong";
  std::int32_t slots = 0;
  Handle<SceneObject> rows;
  std::string title;

protected:
  void onStarted() override;
};

// Screen-flow action: puts the user's songs, as the song list last read them, after the songs
// the player was loaded with, so a song chosen by its index in the list plays. Entering it again
// replaces them.
class AddUserSongs : public StateAction {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  ObjectVar target;

  void onInit() override;
  void onReset() override;
  void onEnter() override;

private:
  Handle<TabsController> target_;
  std::size_t shipped_ = 0;
  bool counted_ = false;
};

} // namespace kalimba::app
