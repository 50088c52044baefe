/*
 * Switches the app's screens, feeds stored settings into their state machines, and handles the
 * choice of voice and the user's songs. attach() comes first, then start(), which loads the kept
 * scenes and runs the flow; from there request() records a switch and update() carries it out. The
 * base screen and the one opened over it are tracked separately, so closing a panel can leave the
 * base loaded. voice() and chooseVoice() share one cached voice and the record of which kept voice
 * it belongs to.
 */
#include "hosts/app/app_screens.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "hosts/app/voice_file_picker.h"
#include "platform/core/log.h"
#include "platform/data/assets.h"
#include "platform/data/scene_file.h"
#include "platform/data/settings_store.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/state_machine/state_machine.h"
#include "platform/state_machine/state_machine_runner.h"
#include "tabs/tabs.h"

namespace kalimba::app {

namespace {

void runnersOf(const std::vector<Scene*>& scenes, std::vector<StateMachineRunner*>& out) {
  out.clear();
  std::vector<StateMachineRunner*> found;
  for (const Scene* scene : scenes)
    for (std::size_t i = 0; i < scene->rootCount(); ++i) {
      scene->root(i)->getComponentsInChildren(found, true);
      out.insert(out.end(), found.begin(), found.end());
    }
}

} // namespace

AppScreens& AppScreens::Of(World& world) {
  return world.state<AppScreens>();
}

void AppScreens::attach(World& world, Assets& assets, SettingsStore& settings) {
  world_ = &world;
  assets_ = &assets;
  settings_ = &settings;
}

std::shared_ptr<const SampleBank> AppScreens::voice() {
  const host::KeptVoice kept = settings_ ? host::KeptVoice::From(*settings_) : host::KeptVoice{};
  if (voiceLoaded_ == kept)
    return voice_;
  // Recorded before loading, so a voice that fails is not tried and logged again on the next call;
  // voice_ stays null until the kept voice changes.
  voiceLoaded_ = kept;
  voice_ = nullptr;
  try {
    voice_ = kept.load();
  } catch (const std::exception& e) {
    Log::error("the voice \"" + kept.describe() + "\" is not played (" + e.what() +
               "); playing the synthesised tine");
  }
  return voice_;
}

std::string AppScreens::chooseVoice(const host::KeptVoice& kept) {
  // Loaded into a local first, so a throw leaves the voice in use and the settings untouched. An
  // empty return means success.
  std::shared_ptr<const SampleBank> loaded;
  try {
    loaded = kept.load();
  } catch (const std::exception& e) {
    return e.what();
  }
  voiceLoaded_ = kept;
  voice_ = std::move(loaded);
  if (settings_)
    kept.keepIn(*settings_);
  return {};
}

std::vector<VoiceChoice> AppScreens::voiceChoices() const {
  std::vector<VoiceChoice> choices{{"Synth", {}}};
  std::vector<VoiceChoice> found;
  std::error_code ec;
  if (!soundFolder_.empty() && std::filesystem::is_directory(soundFolder_, ec))
    for (const auto& entry : std::filesystem::directory_iterator(soundFolder_, ec)) {
      const std::filesystem::path& path = entry.path();
      std::string ext = path.extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // A folder is offered whatever it holds; a file needs a soundfont extension in either case,
      // so "Tine.SF2" is listed as "Tine".
      if (entry.is_directory(ec) || (entry.is_regular_file(ec) && (ext == ".sf2" || ext == ".sf3")))
        found.push_back({path.stem().string(), {std::filesystem::absolute(path, ec).string(), ""}});
    }
  // Directory order is unspecified, so the names are sorted, by byte value: "Zither" comes before
  // "alto". "Synth" is already in `choices` and stays first.
  std::sort(found.begin(), found.end(),
            [](const VoiceChoice& a, const VoiceChoice& b) { return a.name < b.name; });
  choices.insert(choices.end(), found.begin(), found.end());
  if (std::filesystem::is_regular_file(kSystemSoundFont, ec))
    choices.push_back({"GM kalimba", {kSystemSoundFont, "Kalimba"}});
  if (const auto* picker = world_ ? world_->findState<VoiceFilePicker>() : nullptr;
      picker && picker->pick && !soundFolder_.empty())
    choices.push_back({"Open file…", {}, true});
  return choices;
}

void AppScreens::openVoice(std::function<void(const std::string& said)> said) {
  const auto* picker = world_ ? world_->findState<VoiceFilePicker>() : nullptr;
  if (!picker || !picker->pick || soundFolder_.empty())
    return;
  // The lambda holds `this`, so this object has to outlive the pick, and `said` must hold a
  // function, since each outcome calls it.
  picker->pick(soundFolder_, [this, said = std::move(said)](const std::filesystem::path& file,
                                                            const std::string& error) {
    if (!error.empty()) {
      said("Not used: " + error);
      return;
    }
    const host::KeptVoice kept{file.string(), ""};
    if (std::string refused = chooseVoice(kept); !refused.empty()) {
      // A file that is no voice is not kept among them.
      std::error_code ec;
      std::filesystem::remove(file, ec);
      // The panel has little use for the full path: "/voices/a.sf2: bad header" is shown as "Not
      // used: bad header".
      if (const std::string named = kept.file + ": "; refused.starts_with(named))
        refused.erase(0, named.size());
      said("Not used: " + refused);
      return;
    }
    said("Playing " + file.filename().string());
  });
}

void AppScreens::start(const std::string& appScene, const std::vector<std::string>& shared) {
  if (!world_)
    throw std::logic_error("the app's screens are not attached to a world");
  std::vector<SceneObject*> kept;
  for (const std::string& path : shared) {
    Scene& scene = load(path, false);
    for (std::size_t i = 0; i < scene.rootCount(); ++i)
      kept.push_back(scene.root(i));
  }
  Scene& app = load(appScene, false);
  for (std::size_t i = 0; i < app.rootCount(); ++i) {
    SceneObject* root = app.root(i);
    // The app scene's roots are searched, not their children, and the first runner found becomes
    // the flow.
    if (auto* runner = root->getComponent<StateMachineRunner>(); runner && !flow_)
      flow_ = runner;
    kept.push_back(root);
  }
  if (!flow_ || !flow_->machine())
    throw std::runtime_error(appScene + ": no screen flow (StateMachineRunner with a graph)");
  // Without this the first single load in update() would unload the flow itself.
  for (SceneObject* root : kept)
    world_->keepAcrossScenes(*root);
  // Started now rather than in the first frame, so that frame already shows the first screen.
  applySettings(*flow_);
  // The flow's variables already hold their settings here, so its start state can act on them. A
  // screen it asks for waits in next_ until update().
  flow_->machine()->start();
}

StateMachineRunner* AppScreens::flow() const {
  return flow_.get();
}

void AppScreens::send(std::string_view event) {
  if (StateMachineRunner* flow = flow_.get())
    flow->SendEvent(event);
}

void AppScreens::request(ScreenRequest request) {
  // A later request made before update() runs replaces the earlier one.
  next_ = std::move(request);
  pending_ = true;
}

// Copies the text between the braces and puts a number in place of each part. For
// "scenes/home{Model:17}.json" the key is "Model" and the fallback 17, so with Model unset the
// result is "scenes/home17.json", and with Model stored as 21 it is "scenes/home21.json". A part
// without a colon falls back to 0, and a '{' that is not closed is copied as it stands.
std::string AppScreens::resolve(const std::string& path) const {
  std::string out;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t open = path.find('{', at);
    const std::size_t close = open == std::string::npos ? open : path.find('}', open);
    if (close == std::string::npos) {
      out.append(path, at, std::string::npos);
      break;
    }
    out.append(path, at, open - at);
    const std::string part = path.substr(open + 1, close - open - 1);
    const std::size_t colon = part.find(':');
    const std::string key = part.substr(0, colon);
    int fallback = 0;
    if (colon != std::string::npos) {
      const std::string given = part.substr(colon + 1);
      const auto [end, error] =
          std::from_chars(given.data(), given.data() + given.size(), fallback);
      // The default must be a number to its last character: "{Model:17a}" and "{Model:}" both
      // throw, even when the setting is stored.
      if (error != std::errc() || end != given.data() + given.size())
        throw std::runtime_error("the screen path '" + path +
                                 "' has a default that is not a number");
    }
    out += std::to_string(settings_ ? settings_->get(key, fallback) : fallback);
    at = close + 1;
  }
  return out;
}

void AppScreens::applySettings(StateMachineRunner& runner) const {
  StateMachine* machine = runner.machine();
  if (!machine || !settings_)
    return;
  for (const StateVariable& v : machine->graph().variables) {
    if (!settings_->has(v.name))
      continue;
    const int value = settings_->get(v.name);
    switch (v.kind) {
    case VariableKind::Integer:
      machine->setInteger(v.name, value);
      break;
    case VariableKind::Boolean:
      machine->setBoolean(v.name, value != 0);
      break;
    case VariableKind::Enumeration:
      machine->setEnumeration(v.name, value);
      break;
    case VariableKind::Object:
      break;
    }
  }
}

void AppScreens::applySettings(const std::vector<Scene*>& scenes, bool resumed) const {
  std::vector<StateMachineRunner*> runners;
  runnersOf(scenes, runners);
  for (StateMachineRunner* runner : runners) {
    // The values go in before the event, so a transition on it sees the new settings.
    applySettings(*runner);
    if (resumed)
      runner->SendEvent(kResumed);
  }
}

void AppScreens::readUserSongs() {
  // Cleared first, so an unset or missing folder leaves an empty list rather than the songs read
  // before.
  userSongs_.clear();
  std::error_code error;
  if (userSongFolder_.empty() || !std::filesystem::is_directory(userSongFolder_, error))
    return;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(userSongFolder_, error))
    if (entry.path().extension() == ".json" && entry.is_regular_file(error))
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  // A store of its own: the content's store reads nothing outside the content folder.
  Assets store(userSongFolder_);
  for (const std::filesystem::path& file : files) {
    try {
      userSongs_.push_back(store.load<Tabs>(file.filename().string()));
    } catch (const std::exception& e) {
      Log::error("a song of " + userSongFolder_.string() + " is left out of the list: " + e.what());
    }
  }
}

// Needs attach() first, as both pointers are dereferenced.
Scene& AppScreens::load(const std::string& path, bool single) {
  return SceneFile::load(*world_, *assets_, path, single ? LoadMode::Single : LoadMode::Additive);
}

void AppScreens::closeOver() {
  for (Scene* scene : overScenes_)
    world_->unloadScene(*scene);
  overScenes_.clear();
  over_.clear();
}

void AppScreens::update() {
  if (!pending_)
    return;
  // Cleared before the loads, so a request made by onShown is kept for the next update().
  pending_ = false;
  const ScreenRequest r = std::move(next_);
  // Resolved now, so a setting changed in a panel counts: if Model went from 17 to 21, the home
  // scene's path no longer equals baseScene_, and the base is loaded afresh instead of resumed.
  const std::string scene = resolve(r.scene);
  std::vector<Scene*> loaded;
  if (r.over) {
    // One panel shows at a time: a second one replaces the first and its overlays.
    closeOver();
    loaded.push_back(&load(scene, false));
    for (const std::string& overlay : r.overlays)
      loaded.push_back(&load(resolve(overlay), false));
    overScenes_ = loaded;
    over_ = r.screen;
  } else if (r.screen == base_ && scene == baseScene_ && !over_.empty()) {
    // Back from a panel to the screen below it: that screen stays as it was.
    closeOver();
    applySettings(baseScenes_, true);
  } else {
    // A single load unloads every scene but the kept ones, panels included.
    overScenes_.clear();
    over_.clear();
    // The single load has to come before the overlays, or it would unload them.
    loaded.push_back(&load(scene, true));
    for (const std::string& overlay : r.overlays)
      loaded.push_back(&load(resolve(overlay), false));
    baseScenes_ = loaded;
    base_ = r.screen;
    baseScene_ = scene;
  }
  // `loaded` is empty after going back from a panel, so this does nothing then; the base has
  // already had its settings and the event.
  applySettings(loaded, false);
  if (onShown)
    onShown(current());
}

} // namespace kalimba::app
