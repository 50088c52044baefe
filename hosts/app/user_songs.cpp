/*
 * Shows the user's songs in a list and puts the same songs into the player. UserSongList reads
 * them through AppScreens when it starts and numbers its buttons; AddUserSongs later appends what
 * was read, in the same order. The two agree just as long as slot 0's button value equals the
 * number of songs the player was loaded with.
 */
#include "hosts/app/user_songs.h"

#include <algorithm>

#include "hosts/app/app_screens.h"
#include "hosts/app/list_row.h"
#include "hosts/app/screen_button.h"
#include "hosts/app/song_mark.h"
#include "platform/data/component_types.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/state_machine/state_machine.h"
#include "platform/ui/ui_label.h"
#include "tabs/tabs.h"
#include "tabs/tabs_controller.h"

namespace kalimba::app {

void UserSongList::registerType() {
  ComponentTypes::add<UserSongList>("UserSongList")
      .field("prefix", &UserSongList::prefix)
      .field("slots", &UserSongList::slots)
      .field("rows", &UserSongList::rows)
      .field("title", &UserSongList::title);
}

void UserSongList::onStarted() {
  AppScreens& screens = AppScreens::Of(world());
  // Must come before userSongs(), which hands out what was read last.
  screens.readUserSongs();
  const auto& songs = screens.userSongs();
  SceneObject& holder = rows ? *rows.get() : object();
  const SceneObject* model = holder.findChild(prefix + "0");
  const ScreenButton* first = model ? model->getComponent<ScreenButton>() : nullptr;
  // Slot 0's value is the base for all the slots: with 12 there, slot 2 gets 14. Slot 0 itself
  // gets its own value back, so filling the list again does not shift the numbers.
  const std::int32_t firstSong = first ? first->value : 0;
  // Covers every slot and every song: 8 slots and 3 songs fill 3 and hide 5, while 10 songs make
  // 10 rounds. A negative slots counts as 0.
  const std::size_t count = std::max(static_cast<std::size_t>(std::max(slots, 0)), songs.size());
  for (std::size_t index = 0; index < count; ++index) {
    SceneObject* slot = listRow(holder, prefix, index);
    if (!slot)
      continue;
    if (auto* button = slot->getComponent<ScreenButton>())
      button->value = firstSong + static_cast<std::int32_t>(index);
    if (index >= songs.size()) {
      slot->setActive(false);
      continue;
    }
    const Tabs& song = *songs[index];
    if (SceneObject* text = slot->findChild("Label"))
      if (auto* label = text->getComponent<UiLabel>())
        label->text = song.Name + " (" + std::to_string(song.totalNotes) + ")";
    if (SceneObject* mark = slot->findChild("Mark"))
      if (auto* songMark = mark->getComponent<SongMark>())
        songMark->setSong(songs[index]);
    slot->setActive(true);
  }
  if (SceneObject* heading = title.empty() ? nullptr : object().findChild(title))
    heading->setActive(!songs.empty());
}

void AddUserSongs::registerType() {
  StateActions::add<AddUserSongs>("AddUserSongs").field("target", &AddUserSongs::target);
}

void AddUserSongs::onInit() {
  SceneObject* o = value(target);
  target_ = o ? o->getComponent<TabsController>() : nullptr;
}

void AddUserSongs::onReset() {
  target.clear();
  target_ = nullptr;
  shipped_ = 0;
  counted_ = false;
}

void AddUserSongs::onEnter() {
  TabsController* player = target_.get();
  if (player && machine()) {
    if (!counted_) {
      // Counted on the first entry only, while the list holds no user songs yet; a later count
      // would include them.
      shipped_ = player->tabs.size();
      counted_ = true;
    }
    // Cuts off the songs of the last entry: 20 loaded and 3 added make 23, and entering again with
    // 2 gives 22.
    player->tabs.resize(shipped_);
    const auto& songs = AppScreens::Of(machine()->world()).userSongs();
    player->tabs.insert(player->tabs.end(), songs.begin(), songs.end());
  }
  finish();
}

} // namespace kalimba::app
