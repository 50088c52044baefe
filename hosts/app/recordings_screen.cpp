/*
 * Lists the recorded takes in the scene's rows and carries out the actions asked of them. act()
 * handles an action itself or hands it to a method, which works on the take chosen() finds and
 * answers in one line through say(). refresh() rebuilds takes_ from the folders, finds the
 * selection again by path and calls show() to fill the rows. Deleting needs two actions:
 * askDelete() opens the confirmation, and remove() works only while it is open.
 */
#include "hosts/app/recordings_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>

#include "hosts/app/list_row.h"
#include "hosts/app/recording_download.h"
#include "hosts/app/recordings_button.h"
#include "platform/audio/clip.h"
#include "platform/audio/voice.h"
#include "platform/core/log.h"
#include "platform/data/app_folders.h"
#include "platform/data/component_types.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"
#include "platform/video/media_file.h"
#include "recording/record_status.h"
#include "recording/recording_handovers.h"
#include "recording/video_recorder.h"

namespace kalimba::app {

namespace {

// A path too long for the screen loses its middle, so its start and the file's name still show.
std::string shortened(const std::string& text, std::size_t most) {
  // Lengths count bytes. With `most` at 110, keep is 107: 53 from the start, three dots and 54
  // from the end make 110 again. `most` must be at least 3, as the subtraction is unsigned.
  if (text.size() <= most)
    return text;
  const std::size_t keep = most - 3;
  return text.substr(0, keep / 2) + "..." + text.substr(text.size() - (keep - keep / 2));
}

constexpr std::size_t kMostPathChars = 110;

} // namespace

void RecordingsScreen::registerType() {
  ComponentTypes::add<RecordingsScreen>("RecordingsScreen")
      .field("prefix", &RecordingsScreen::prefix)
      .field("slots", &RecordingsScreen::slots)
      .field("rows", &RecordingsScreen::rows)
      .field("MOutputDir", &RecordingsScreen::MOutputDir)
      .field("whereLabel", &RecordingsScreen::whereLabel)
      .field("statusLabel", &RecordingsScreen::statusLabel)
      .field("confirmLabel", &RecordingsScreen::confirmLabel)
      .field("nameInput", &RecordingsScreen::nameInput)
      .field("confirm", &RecordingsScreen::confirm)
      .field("empty", &RecordingsScreen::empty)
      .field("player", &RecordingsScreen::player)
      .field("color", &RecordingsScreen::color)
      .field("chosenColor", &RecordingsScreen::chosenColor)
      .field("downloadButton", &RecordingsScreen::downloadButton);
}

std::string RecordingsScreen::rowText(const RecordingList::Take& take) {
  std::string text = take.name + "  \xC2\xB7  " + take.date + "  \xC2\xB7  ";
  // A negative length shows as dashes; any other is rounded to whole seconds first, so 59.6 is
  // shown as 60.
  text +=
      take.seconds < 0 ? std::string("-:--") : RecordStatus::elapsedText(std::round(take.seconds));
  text += take.video ? "  \xC2\xB7  video" : "  \xC2\xB7  audio";
  if (take.writing)
    text += "  \xC2\xB7  being written";
  return text;
}

void RecordingsScreen::onStarted() {
  if (SceneObject* box = confirm.get())
    box->setActive(false);
  // An empty `save` converts to false, so the button hides on a host without downloads.
  if (SceneObject* button = downloadButton.get())
    button->setActive(static_cast<bool>(world().state<RecordingDownload>().save));
  refresh();
}

// A hand-over that ends (a WAV written, a video saved into the gallery) changes the list.
void RecordingsScreen::onFrame() {
  if (const int now = RecordingHandovers::pending(world()); now != handovers_)
    refresh();
}

void RecordingsScreen::refresh() {
  // Stored before the scan, so a hand-over that ends while the folders are read still differs from
  // this count on the next frame and brings another refresh. Without storing it, onFrame() would
  // refresh on every frame after a change.
  handovers_ = RecordingHandovers::pending(world());
  const std::filesystem::path gallery =
      AppFolders::current().data() / "gallery" / VideoRecorder::kAlbum;
  takes_ = RecordingList::Scan(
      {MOutputDir.GetFullPath(), gallery}, RecordingHandovers::writing(world()),
      [](const std::filesystem::path& file) { return MediaFile::seconds(file); });
  // Indexes shift when takes come or go, so the selection is looked up again by path.
  selected_ = -1;
  for (std::size_t i = 0; i < takes_.size(); ++i)
    if (takes_[i].path == selectedPath_)
      selected_ = static_cast<int>(i);
  // The selected file is gone; forgetting its path keeps a later file of the same path from being
  // selected by itself.
  if (selected_ < 0)
    selectedPath_.clear();
  show();
}

void RecordingsScreen::show() {
  SceneObject& holder = rows ? *rows.get() : object();
  // A negative `slots` is raised to 0 before the cast, which would otherwise make it huge. With 6
  // slots and 2 takes, rows 0 to 5 are visited and 2 to 5 are hidden.
  const std::size_t count = std::max(static_cast<std::size_t>(std::max(slots, 0)), takes_.size());
  for (std::size_t index = 0; index < count; ++index) {
    SceneObject* row = listRow(holder, prefix, index);
    if (!row)
      continue;
    const auto k = static_cast<int>(index);
    // The click brings this index back through act(), so it has to match the take's place in
    // takes_.
    if (auto* button = row->getComponent<RecordingsButton>())
      button->row = k;
    row->setActive(index < takes_.size());
    if (index >= takes_.size())
      continue;
    if (SceneObject* text = row->findChild("Label"))
      if (auto* label = text->getComponent<UiLabel>())
        label->text = rowText(takes_[index]);
    if (auto* sprite = row->getComponent<UiSprite>())
      sprite->color = k == selected_ ? chosenColor : color;
  }
  if (SceneObject* none = empty.get())
    none->setActive(takes_.empty());
  if (UiLabel* where = whereLabel.get()) {
    const RecordingList::Take* take = chosen();
    where->text = take ? "File: " + shortened(take->path, kMostPathChars) : std::string();
  }
}

void RecordingsScreen::say(const std::string& text) {
  if (UiLabel* label = statusLabel.get())
    label->text = text;
}

// Points into takes_, so the result must not be used after refresh(), which replaces the list.
const RecordingList::Take* RecordingsScreen::chosen() const {
  return selected_ >= 0 && static_cast<std::size_t>(selected_) < takes_.size()
             ? &takes_[static_cast<std::size_t>(selected_)]
             : nullptr;
}

void RecordingsScreen::act(const std::string& action, std::int32_t row) {
  if (action == "select") {
    // The row comes from a button in the scene and may lie outside the list.
    if (row < 0 || static_cast<std::size_t>(row) >= takes_.size())
      return;
    selected_ = row;
    selectedPath_ = takes_[static_cast<std::size_t>(row)].path;
    if (UiInput* input = nameInput.get())
      input->setValue(takes_[static_cast<std::size_t>(row)].name);
    // An open question names the take selected before; left open, its "yes" would delete the new
    // one.
    if (SceneObject* box = confirm.get())
      box->setActive(false);
    say("");
    show();
  } else if (action == "play") {
    play();
  } else if (action == "stop") {
    if (Voice* voice = player.get())
      voice->Stop();
    say("");
  } else if (action == "rename") {
    rename();
  } else if (action == "delete") {
    askDelete();
  } else if (action == "yes") {
    remove();
  } else if (action == "no") {
    if (SceneObject* box = confirm.get())
      box->setActive(false);
    say("");
  } else if (action == "download") {
    download();
  }
}

void RecordingsScreen::download() {
  const RecordingList::Take* take = chosen();
  const auto& save = world().state<RecordingDownload>().save;
  if (!save)
    return;
  if (!take) {
    say("Choose a recording first");
    return;
  }
  if (take->writing) {
    say(take->name + " is still being written");
    return;
  }
  // An empty answer means the download has started; otherwise the answer itself is the line to
  // show.
  const std::string refused = save(take->path);
  say(refused.empty() ? "Downloading " + std::filesystem::path(take->path).filename().string()
                      : refused);
}

void RecordingsScreen::play() {
  const RecordingList::Take* take = chosen();
  Voice* voice = player.get();
  if (!take || !voice) {
    say("Choose a recording first");
    return;
  }
  if (take->writing) {
    say(take->name + " is still being written");
    return;
  }
  try {
    MediaFile::Sound sound = MediaFile::sound(take->path);
    // The clip carries the take's name, by which remove() later recognises what the player holds.
    // The samples are moved, as `sound` is not used again.
    voice->setClip(Clip::Create(take->name, sound.channels, sound.rate, std::move(sound.samples)));
    voice->Play();
    say("Playing " + take->name);
  } catch (const std::exception& e) {
    // A file that cannot be read or decoded ends here, with the same text in the log and on the
    // screen.
    Log::error(e.what());
    say(e.what());
  }
}

void RecordingsScreen::rename() {
  const RecordingList::Take* take = chosen();
  UiInput* input = nameInput.get();
  if (!take || !input) {
    say("Choose a recording first");
    return;
  }
  try {
    const std::string name = input->value();
    // With the new path kept, the refresh below finds the take under its new name. When Rename
    // throws, the old path stays and so does the selection.
    selectedPath_ = RecordingList::Rename(*take, name);
    say("Renamed to " + name);
  } catch (const std::exception& e) {
    say(e.what());
  }
  refresh();
}

// Deletes nothing: it puts the take's name into the question and opens the box that remove()
// checks.
void RecordingsScreen::askDelete() {
  const RecordingList::Take* take = chosen();
  if (!take) {
    say("Choose a recording first");
    return;
  }
  if (take->writing) {
    say(take->name + " is still being written: it cannot be deleted yet");
    return;
  }
  if (UiLabel* label = confirmLabel.get())
    label->text = "Delete " + take->name + " for good?";
  if (SceneObject* box = confirm.get())
    box->setActive(true);
  say("");
}

void RecordingsScreen::remove() {
  SceneObject* box = confirm.get();
  const RecordingList::Take* take = chosen();
  // Only a confirmation that shows deletes.
  if (!take || !box || !box->activeSelf())
    return;
  // Closed before anything can fail, so a second "yes" finds no open confirmation and does
  // nothing.
  box->setActive(false);
  // A recording that finished writing meanwhile is still refused: the list is read again first.
  refresh();
  // The refresh replaced the list, so the earlier pointer is no longer valid; the take may also
  // have vanished, which leaves nothing to delete.
  take = chosen();
  if (!take)
    return;
  try {
    // Stops the sound only when the player's clip has this take's name, so another take goes on
    // playing.
    if (Voice* voice = player.get(); voice && voice->clip() && voice->clip()->name() == take->name)
      voice->Stop();
    const std::string name = take->name;
    RecordingList::Delete(*take);
    say("Deleted " + name);
  } catch (const std::exception& e) {
    say(e.what());
  }
  // Runs after a failure too, so the rows show what is really in the folders.
  refresh();
}

} // namespace kalimba::app
