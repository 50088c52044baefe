#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "recording/data_path.h"

namespace kalimba {
class SceneObject;
class UiInput;
class UiLabel;
} // namespace kalimba

namespace kalimba::app {

// The MIDI import screen: the .mid and .midi files of `MInputDir` by name, one a row in the
// children `prefix` + 0, 1, ... of `rows` (this object when unset; more rows than the scene's are
// copies of the first, see listRow; each row's child "Label" the file's name), and
// `pathInput` for a file anywhere. Importing one fits its melody onto the model of the setting
// "Model" in the tuning of "Tuning", as `kalimba tabs from-midi` does, and writes the song into
// `MSongDir` under the file's name (with -2, -3, ... when that song file exists, so no song is
// overwritten). `statusLabel` shows the song file written, or the one line that says why
// nothing was written (the file named as listed, the whole path going to the log);
// `summaryLabel` the fit's one-line summary. Main thread.
class MidiImportScreen : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  std::string prefix = "File";
  std::int32_t slots = 0;
  Handle<SceneObject> rows;
  DataPath MInputDir;
  DataPath MSongDir;
  Handle<UiInput> pathInput;
  Handle<UiLabel> statusLabel;
  Handle<UiLabel> summaryLabel;
  Handle<UiLabel> folderLabel;
  Handle<SceneObject> empty; // shown while the folder holds no MIDI file
  // Where the host has a file picker (MidiFilePicker), `pickButton` shows in place of the path
  // typed in: `pathTitle`, `pathInput`'s object and `pathButton` hide.
  Handle<SceneObject> pickButton;
  Handle<SceneObject> pathTitle;
  Handle<SceneObject> pathButton;

  // What a MidiImportButton asks for: "select" (imports the row's file), "path" (imports the
  // file typed into `pathInput`) or "pick" (imports the file the host's picker copies into
  // `MInputDir`). Unknown actions do nothing.
  void act(const std::string& action, std::int32_t row);
  // Reads the folder again and shows its files.
  void refresh();
  const std::vector<std::filesystem::path>& files() const { return files_; }
  // The song file written by the last import that wrote one.
  const std::filesystem::path& written() const { return written_; }

protected:
  void onStarted() override;

private:
  void import(const std::filesystem::path& file);
  void say(const std::string& status, const std::string& summary);

  std::vector<std::filesystem::path> files_;
  std::filesystem::path written_;
};

} // namespace kalimba::app
