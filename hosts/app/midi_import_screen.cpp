/*
 * Lists the MIDI files of a folder and turns a chosen one into a song file. refresh reads the
 * folder into files_ and numbers the rows to match; a click comes back through act, which picks a
 * file by row, by typed path or through the host's picker. All three ways end in import, which
 * reads the tune for the kept model and tuning, writes it under a free name and reports through
 * say.
 */
#include "hosts/app/midi_import_screen.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <system_error>

#include "hosts/app/app_screens.h"
#include "hosts/app/list_row.h"
#include "hosts/app/midi_file_picker.h"
#include "hosts/app/midi_import_button.h"
#include "hosts/app/tune_model.h"
#include "hosts/kalimba/song_file.h"
#include "hosts/kalimba/song_midi.h"
#include "hosts/session/kept_tuning.h"
#include "instrument/tuning.h"
#include "platform/core/log.h"
#include "platform/data/component_types.h"
#include "platform/data/settings_store.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"

namespace kalimba::app {

namespace {

constexpr int kDefaultModel = 17;

// The ending is compared in lower case, so "Song.MID" counts. The characters pass as unsigned
// because std::tolower is undefined for negative values.
bool isMidiFile(const std::filesystem::path& file) {
  std::string ending = file.extension().string();
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ending == ".mid" || ending == ".midi";
}

// The song file for `stem` in `folder` that does not exist yet: stem.json, stem-2.json, ...
std::filesystem::path freeSongFile(const std::filesystem::path& folder, const std::string& stem) {
  // With tune.json and tune-2.json present the result is tune-3.json. It only looks; the file is
  // created later by the caller.
  std::filesystem::path file = folder / (stem + ".json");
  for (int n = 2; std::filesystem::exists(file); ++n)
    file = folder / (stem + "-" + std::to_string(n) + ".json");
  return file;
}

// A message of several lines shows as its first.
std::string firstLine(const std::string& text) {
  // Without a line break find gives npos, and substr then returns the whole text.
  return text.substr(0, text.find('\n'));
}

} // namespace

void MidiImportScreen::registerType() {
  ComponentTypes::add<MidiImportScreen>("MidiImportScreen")
      .field("prefix", &MidiImportScreen::prefix)
      .field("slots", &MidiImportScreen::slots)
      .field("rows", &MidiImportScreen::rows)
      .field("MInputDir", &MidiImportScreen::MInputDir)
      .field("MSongDir", &MidiImportScreen::MSongDir)
      .field("pathInput", &MidiImportScreen::pathInput)
      .field("statusLabel", &MidiImportScreen::statusLabel)
      .field("summaryLabel", &MidiImportScreen::summaryLabel)
      .field("folderLabel", &MidiImportScreen::folderLabel)
      .field("empty", &MidiImportScreen::empty)
      .field("pickButton", &MidiImportScreen::pickButton)
      .field("pathTitle", &MidiImportScreen::pathTitle)
      .field("pathButton", &MidiImportScreen::pathButton);
}

void MidiImportScreen::onStarted() {
  // Where the host has a picker, the typed path's title, input and button are hidden and the pick
  // button takes their place.
  const bool picker = static_cast<bool>(world().state<MidiFilePicker>().pick);
  if (SceneObject* pick = pickButton.get())
    pick->setActive(picker);
  if (picker) {
    for (SceneObject* path : {pathTitle.get(), pathButton.get()})
      if (path)
        path->setActive(false);
    if (UiInput* input = pathInput.get())
      input->object().setActive(false);
    if (SceneObject* none = empty.get())
      if (auto* label = none->getComponent<UiLabel>())
        label->text = "No MIDI files here yet: choose one to import it";
  }
  refresh();
}

void MidiImportScreen::refresh() {
  const std::filesystem::path folder = MInputDir.GetFullPath();
  files_.clear();
  std::error_code error;
  // The error_code forms don't throw, so a missing folder simply gives an empty list.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error))
    if (isMidiFile(it->path()) && it->is_regular_file(error))
      files_.push_back(it->path());
  // A directory is read in no set order; sorting gives the rows a steady one.
  std::sort(files_.begin(), files_.end());
  SceneObject& holder = rows ? *rows.get() : object();
  // Covers the scene's own slots as well as the files. With 8 slots, 3 files leave rows 3 to 7
  // switched off, while 12 files make listRow copy rows 8 to 11.
  const std::size_t count = std::max(static_cast<std::size_t>(std::max(slots, 0)), files_.size());
  for (std::size_t index = 0; index < count; ++index) {
    SceneObject* row = listRow(holder, prefix, index);
    if (!row)
      continue;
    // The row's number is its index in files_, which act uses to find the file again.
    if (auto* button = row->getComponent<MidiImportButton>())
      button->row = static_cast<std::int32_t>(index);
    row->setActive(index < files_.size());
    if (index < files_.size())
      if (SceneObject* text = row->findChild("Label"))
        if (auto* label = text->getComponent<UiLabel>())
          label->text = files_[index].filename().string();
  }
  if (SceneObject* none = empty.get())
    none->setActive(files_.empty());
  if (UiLabel* where = folderLabel.get())
    where->text = "MIDI files in " + folder.string();
}

void MidiImportScreen::act(const std::string& action, std::int32_t row) {
  if (action == "select") {
    // Checked against the list as last read, since the number comes from a button's field.
    if (row >= 0 && static_cast<std::size_t>(row) < files_.size())
      import(files_[static_cast<std::size_t>(row)]);
  } else if (action == "path") {
    UiInput* input = pathInput.get();
    const std::string typed = input ? input->value() : std::string();
    if (typed.empty())
      say("Type the path of a MIDI file first", "");
    else
      import(typed);
  } else if (action == "pick") {
    const MidiFilePicker& picker = world().state<MidiFilePicker>();
    if (!picker.pick)
      return;
    // The answer comes later, when the screen may be gone; the handle then gives null and the
    // answer is dropped.
    Handle<MidiImportScreen> self(this);
    picker.pick(MInputDir.GetFullPath(),
                [self](const std::filesystem::path& file, const std::string& error) {
                  MidiImportScreen* screen = self.get();
                  if (!screen)
                    return;
                  if (file.empty()) {
                    screen->say(error, "");
                    return;
                  }
                  // The picker has put a new file in the folder, so the list is read again before
                  // the import.
                  screen->refresh();
                  screen->import(file);
                });
  }
}

void MidiImportScreen::import(const std::filesystem::path& file) {
  SettingsStore* settings = AppScreens::Of(world()).settings();
  host::MidiImportOptions options;
  // Without a settings store the 17-tine model and tuning 0 are used.
  options.tines = settings ? settings->get("Model", kDefaultModel) : kDefaultModel;
  options.tuning = host::KeptTuning::Of(settings ? settings->get(kTuningSetting, 0) : 0, settings);
  options.fallbackName = file.stem().string();
  const std::string shown = file.filename().string();
  // The screen names the file as its list does; the log keeps the whole path.
  const auto briefly = [&](const std::string& text) {
    // Swaps a leading path for the file's name: "/m/a.mid: bad" becomes "a.mid: bad". In the
    // quoted form the replacement starts at 1, which keeps the quote.
    std::string line = firstLine(text);
    if (const std::string path = file.string(); line.starts_with(path))
      line.replace(0, path.size(), shown);
    else if (line.starts_with("'" + path + "'"))
      line.replace(1, path.size(), shown);
    return line;
  };
  // Clears the last import's lines, so they can't be taken for this one's.
  say("", "");
  try {
    host::MidiSong read = host::ReadMidiSong(file.string(), options);
    // A refused tune writes nothing, but its report is still shown.
    if (!read.refused.empty()) {
      Log::error(read.refused);
      say(briefly(read.refused), read.report.line());
      return;
    }
    const std::filesystem::path folder = MSongDir.GetFullPath();
    // Made before the free name is sought, so the first import works without a songs folder.
    std::filesystem::create_directories(folder);
    const std::filesystem::path out = freeSongFile(folder, file.stem().string());
    host::writeSongFile(out.string(), read.song);
    // Set only after the write has succeeded.
    written_ = out;
    Log::info(file.string() + ": " + read.report.line() + "; wrote " + out.string());
    say(shown + ": saved as " + out.filename().string() + " in your songs", read.report.line());
  } catch (const std::exception& e) {
    // Failures stop here: the log gets the full text, the label its first line, and the screen
    // stays usable.
    Log::error(e.what());
    say(briefly(e.what()), "");
  }
}

// Sets both labels every time, so an empty summary wipes an old one; a label the scene lacks is
// skipped.
void MidiImportScreen::say(const std::string& status, const std::string& summary) {
  if (UiLabel* label = statusLabel.get())
    label->text = status;
  if (UiLabel* label = summaryLabel.get())
    label->text = summary;
}

} // namespace kalimba::app
