#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/session/kept_voice.h"
#include "platform/scene/handle.h"

namespace kalimba {
class Assets;
class SampleBank;
class Scene;
class SceneObject;
class SettingsStore;
class StateMachineRunner;
class Tabs;
class World;
} // namespace kalimba

namespace kalimba::app {

// A screen as the app's flow names it: a scene loaded as the screen, and scenes loaded over it.
// `scene` and `overlays` may hold "{Key:default}", replaced by the setting Key (or the default
// while it is unset): "scenes/home{Model:17}.json".
struct ScreenRequest {
  std::string screen;
  std::string scene;
  std::vector<std::string> overlays;
  // Opened over the screen shown (a panel such as the settings), which stays loaded below it.
  bool over = false;
};

// A voice the sound panel offers, by the name it shows; or, with `opens`, the host's file picker
// (VoiceFilePicker) for a soundfont to add.
struct VoiceChoice {
  std::string name;
  host::KeptVoice voice;
  bool opens = false;
};

// The app's screens, as world state: which one shows, the switches the flow asks for, and the
// settings the screens read. A switch asked for inside a frame (a button's click, a flow action)
// is done between frames by the host, so no frame runs on half a scene. Main thread only.
//
// After a screen loads, each state variable of its state machines that has the name of a stored
// setting starts with that setting's value, so a screen's flow picks up the user's choices in its
// start state. When a screen opened over another closes, the one below gets those values again and
// the event "RESUMED".
class AppScreens {
public:
  static constexpr const char* kResumed = "RESUMED";

  static AppScreens& Of(World& world);

  // Host side. The settings and assets outlive the world's screens.
  void attach(World& world, Assets& assets, SettingsStore& settings);
  // Loads the app's scene (the screen flow) and keeps it, and the scenes every screen shares,
  // across screens; starts the flow, whose start state asks for the first screen.
  void start(const std::string& appScene, const std::vector<std::string>& shared);
  // Does the switch asked for, if any; between frames. Raises onShown with the new screen's name.
  void update();
  // Sends an event to the app's flow (Escape sends "BACK").
  void send(std::string_view event);
  bool quitRequested() const { return quit_; }
  // The screen on top: the one opened over the base, if any.
  const std::string& current() const { return over_.empty() ? base_ : over_; }
  // The app's flow, once started.
  StateMachineRunner* flow() const;
  std::function<void(const std::string&)> onShown;
  // The folder of the user's own songs (song files "*.json", as `kalimba tabs from-midi`
  // writes them), listed after the shipped songs; unset lists none.
  void setUserSongFolder(std::filesystem::path folder) { userSongFolder_ = std::move(folder); }
  // The folder of the user's voices: soundfonts (.sf2, .sf3) and folders of sample files named
  // by note; unset offers none.
  void setSoundFolder(std::filesystem::path folder) { soundFolder_ = std::move(folder); }
  // The soundfont whose "Kalimba" preset is offered where it is installed (a system package's).
  static constexpr const char* kSystemSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

  // Flow side.
  void request(ScreenRequest request);
  void requestQuit() { quit_ = true; }
  SettingsStore* settings() const { return settings_; }
  Assets* assets() const { return assets_; }
  // "{Key:default}" parts replaced by the settings.
  std::string resolve(const std::string& path) const;
  // Gives the runner's variables that have a setting's name its value.
  void applySettings(StateMachineRunner& runner) const;
  // Reads the user's songs again, by file name, so a song made while the app runs shows when a
  // song list loads; a file that is not a playable song is left out, with its line in the log.
  void readUserSongs();
  // The user's songs as last read.
  const std::vector<std::shared_ptr<Tabs>>& userSongs() const { return userSongs_; }
  // The tines' voice the settings keep (null: the synthesised tine), loaded once while the kept
  // voice stays the same. One that cannot be loaded writes one error line naming it, and the
  // synthesised tine plays.
  std::shared_ptr<const SampleBank> voice();
  // Loads `kept` and, when it loads, keeps it in the settings as the voice; the error line
  // naming the file when it does not (the voice kept before stays).
  std::string chooseVoice(const host::KeptVoice& kept);
  // The voices to choose from: the synthesised tine, the sound folder's by name, the system
  // soundfont's kalimba where it is installed, and last the host's file picker where it has one.
  // Read from the folder on every call.
  std::vector<VoiceChoice> voiceChoices() const;
  // Asks the host's file picker for a soundfont, copied into the sound folder, and chooses it
  // (chooseVoice); `said` then gets the line the panel shows: what plays, or why nothing
  // changed. Nothing happens where the host has no picker or the user closes it.
  void openVoice(std::function<void(const std::string& said)> said);

private:
  Scene& load(const std::string& path, bool single);
  void applySettings(const std::vector<Scene*>& scenes, bool resumed) const;
  void closeOver();

  World* world_ = nullptr;
  Assets* assets_ = nullptr;
  SettingsStore* settings_ = nullptr;
  Handle<StateMachineRunner> flow_;
  bool pending_ = false;
  ScreenRequest next_;
  bool quit_ = false;
  std::string base_;
  std::string baseScene_;
  std::vector<Scene*> baseScenes_;
  std::string over_;
  std::vector<Scene*> overScenes_;
  std::filesystem::path userSongFolder_;
  std::filesystem::path soundFolder_;
  std::vector<std::shared_ptr<Tabs>> userSongs_;
  std::optional<host::KeptVoice> voiceLoaded_;
  std::shared_ptr<const SampleBank> voice_;
};

} // namespace kalimba::app
