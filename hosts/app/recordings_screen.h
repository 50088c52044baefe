#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "recording/data_path.h"
#include "recording/recording_list.h"

namespace kalimba {
class SceneObject;
class UiInput;
class UiLabel;
class Voice;
} // namespace kalimba

namespace kalimba::app {

// The recordings screen: the user's takes newest first (RecordingList: the recorders' folder
// `MOutputDir` and the gallery's album), one a row in the children `prefix` + 0, 1, ... (as many
// as fit; each row's child "Label" gets "name · date · length · audio|video", and "being
// written" while a recorder still writes it). A row's click selects its take; the actions work
// on the one selected: play its sound through `player` (a Voice, so through the mixer), stop,
// rename it to the text of `nameInput`, and delete it after a confirmation (`confirm` shows
// until "yes" or "no"). `whereLabel` shows the selected take's folder and file, `statusLabel`
// what the last action did or why it was refused. The list is read again as the screen opens,
// after each action, and when a hand-over of a recording ends. Main thread.
class RecordingsScreen : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  std::string prefix = "Take";
  std::int32_t slots = 0;
  Handle<SceneObject> rows;
  DataPath MOutputDir;
  Handle<UiLabel> whereLabel;
  Handle<UiLabel> statusLabel;
  Handle<UiLabel> confirmLabel;
  Handle<UiInput> nameInput;
  Handle<SceneObject> confirm;
  Handle<SceneObject> empty; // shown while there is no take
  Handle<Voice> player;
  // Shown where the host can hand a take over as a download (RecordingDownload).
  Handle<SceneObject> downloadButton;
  Color color = Color::white();
  Color chosenColor = Color::white();

  // What a RecordingsButton asks for: "select" (with its row), "play", "stop", "rename",
  // "delete", "yes", "no", "download". Unknown actions do nothing.
  void act(const std::string& action, std::int32_t row);
  // Reads the takes again and shows them.
  void refresh();
  const std::vector<RecordingList::Take>& takes() const { return takes_; }
  // The selected take's index in takes(), -1 when none.
  int selected() const { return selected_; }
  // A row's text: "name · date · length · audio|video", with " · being written".
  static std::string rowText(const RecordingList::Take& take);

protected:
  void onStarted() override;
  void onFrame() override;

private:
  void show();
  void say(const std::string& text);
  const RecordingList::Take* chosen() const;
  void play();
  void rename();
  void askDelete();
  void remove();
  void download();

  std::vector<RecordingList::Take> takes_;
  int selected_ = -1;
  std::string selectedPath_;
  int handovers_ = 0;
};

} // namespace kalimba::app
