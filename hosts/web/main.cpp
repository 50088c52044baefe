// kalimba-web: the kalimba in a browser page, the desktop app's screens (home, free play, the
// lesson) on the page's canvas, played by touch, mouse and keys, with its sound through Web
// Audio. The browser calls frame() on every animation frame. The page's test hook
// (window.kalimba) reads what the engine hands over here: the layout, the notes and the sound.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accounts/cloud_backend.h"
#include "hosts/app/app_screens.h"
#include "hosts/app/app_types.h"
#include "hosts/app/layout_file.h"
#include "hosts/app/midi_file_picker.h"
#include "hosts/app/recording_download.h"
#include "hosts/app/song_sync_runner.h"
#include "hosts/app/song_sync_status.h"
#include "hosts/app/voice_file_picker.h"
#include "hosts/session/record_buttons_scene.h"
#include "instrument/note_controller.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/mixer.h"
#include "platform/auth/auth_service.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/data/app_folders.h"
#include "platform/data/assets.h"
#include "platform/data/settings_store.h"
#include "platform/input/input.h"
#include "platform/input/screen.h"
#include "platform/os/permissions.h"
#include "platform/os/reachability.h"
#include "platform/render/gl/scene_renderer.h"
#include "platform/render/render_pass.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_selection.h"
#include "platform/web/web_audio_device.h"
#include "platform/web/web_auth_service.h"
#include "platform/web/web_canvas.h"
#include "platform/web/web_download.h"
#include "platform/web/web_file_picker.h"
#include "platform/web/web_input.h"
#include "platform/web/web_reachability.h"
#include "platform/web/web_text_entry.h"
#include "recording/recording_types.h"
#include "shell/activity_pixel.h"
#include "shell/no_internet_screen.h"
#include "shell/some_thing_wrong.h"
#include "tabs/song_check.h"
#include "tabs/tabs_controller.h"

namespace {

using namespace kalimba;

constexpr const char* kCanvas = "#canvas";
constexpr const char* kContent = "/content";

// Hands a played note to the page's record (Module.kalimbaNotes).
// clang-format off
EM_JS(void, kalimbaNotePlayed, (double time, int tab, const char* note), {
  (Module.kalimbaNotes = Module.kalimbaNotes || []).push({
    time : time,
    tab : tab,
    note : UTF8ToString(note),
  });
});
// clang-format on

// A press that played a note: its browser time and the mixer's plays staged with its note, for
// the page's touch-to-sound record; and the frame's own time.
// clang-format off
EM_JS(void, kalimbaPressed, (double time, double play), {
  if (Module.kalimbaAudio)
    Module.kalimbaAudio.pressTimes.push({time : time, play : play});
});
EM_JS(void, kalimbaFrameTime, (double milliseconds), {
  const frames = (Module.kalimbaFrames = Module.kalimbaFrames || []);
  frames.push(milliseconds);
  if (frames.length > 1200)
    frames.shift();
});
// clang-format on

// The origin that served the page: where its account service is.
// clang-format off
EM_JS(void, kalimbaOrigin, (char* out, int size), {
  stringToUTF8(location.origin, out, size);
});
// clang-format on

// clang-format off
EM_JS(void, kalimbaFirstFrame, (), {
  if (Module.onFirstFrame)
    Module.onFirstFrame();
});
// clang-format on

struct WebApp {
  Assets assets{kContent};
  SettingsStore settings{SettingsStore::fileIn(AppFolders::current().data())};
  std::unique_ptr<WebCanvas> canvas;
  std::unique_ptr<World> world;
  WebInput* input = nullptr;
  WebTextEntry textEntry;
  std::unique_ptr<SceneRenderer> renderer;
  // The songs and the account's settings kept with the account, each pass a task resumed as
  // the service answers, between frames.
  std::unique_ptr<app::SongSyncRunner> songSync;
  std::string shown;
  std::string layout;
  bool firstFrame = true;
  int notesPlayed = 0;
};

std::unique_ptr<WebApp> webApp;

// What stops the page: said on the console and, by the page, where the picture was.
// clang-format off
EM_JS(void, kalimbaStopped, (const char* message), {
  const text = UTF8ToString(message);
  console.error(text);
  if (Module.onStopped)
    Module.onStopped(text);
});
// clang-format on

void step();

void frame() {
  try {
    step();
  } catch (const std::exception& e) {
    emscripten_cancel_main_loop();
    kalimbaStopped((std::string("kalimba-web: ") + e.what()).c_str());
  }
}

void step() {
  WebApp& a = *webApp;
  World& world = *a.world;
  app::AppScreens& screens = app::AppScreens::Of(world);
  if (a.input->takeEscape() && !ActivityPixel::isOpen(std::as_const(world)))
    screens.send("BACK");
  screens.update();
  if (a.canvas->syncSize()) {
    const auto [w, h] = a.canvas->drawableSize();
    world.state<Screen>() = Screen{w, h};
  }
  a.input->setScale(a.canvas->pixelRatio(), a.canvas->drawableSize().second);
  a.canvas->makeCurrent();
  const int notesBefore = a.notesPlayed;
  const double began = emscripten_get_now();
  a.textEntry.apply(world);
  world.step();
  a.songSync->frame(world.time().time);
  if (auto& status = world.state<app::SongSyncStatus>(); status.text != a.songSync->screenText())
    status.text = a.songSync->screenText();
  a.textEntry.place(world, a.renderer->uiDrawList(), a.canvas->pixelRatio(),
                    a.canvas->drawableSize().second);
  // The frame's own code: the step without the time GL took, as the desktop app's --timing.
  kalimbaFrameTime(emscripten_get_now() - began - a.renderer->glSeconds() * 1000);
  // Only presses that played a note count for touch-to-sound, each with the mixer's count of
  // plays by then.
  if (a.notesPlayed != notesBefore) {
    const auto play = static_cast<double>(AudioSystem::Of(world).mixer().playsStaged());
    for (double time : a.input->pressTimes())
      kalimbaPressed(time, play);
  }
  a.canvas->show(a.renderer->target());
  if (a.firstFrame) {
    a.firstFrame = false;
    kalimbaFirstFrame();
  }
}

void run() {
  // The page's own file system: the content and the font come with the page; the data folder
  // (settings, songs, recordings) is the browser's copy, read in before this (storage.js) and
  // written back as it changes.
  std::vector<std::string> folders = {"--content-dir", kContent, "--data-dir",      "/data",
                                      "--cache-dir",   "/cache", "--installed-dir", "/"};
  AppFolders::setCurrentFromFlags(folders);
  webApp = std::make_unique<WebApp>();
  WebApp& a = *webApp;
  a.canvas = std::make_unique<WebCanvas>(kCanvas);
  app::registerAppTypes();
  // The lesson's record buttons: a recording goes into the data folder.
  registerRecordingTypes();
  WorldOptions options;
  options.clock = std::make_unique<SystemClock>();
  // No threads on the page: worker jobs run inline.
  options.workerThreads = 0;
  a.world = std::make_unique<World>(std::move(options));
  World& world = *a.world;
  const auto [w, h] = a.canvas->drawableSize();
  world.state<Screen>() = Screen{w, h};
  AudioSystem::Of(world).setDevice(std::make_unique<WebAudioDevice>());
  auto input = std::make_unique<WebInput>(kCanvas);
  a.input = input.get();
  a.input->setScale(a.canvas->pixelRatio(), h);
  world.state<Input>().setSource(world, std::move(input));
  TabsController::UseSettings(world, a.settings);
  Permissions::Of(world).refuseStorage(false);
  // Accounts of the origin that served the page, reached through the browser's fetch.
  const std::filesystem::path data = AppFolders::current().data();
  auto accounts = auth::makeWebAuthService(data);
  world.state<auth::AuthProvider>().service = accounts;
  auth::SongSync::Options songs{data / "songs", data / "songs-sync.json", checkSongText};
  songs.waiting = auth::CallWaiting::Suspend;
  a.songSync = std::make_unique<app::SongSyncRunner>(accounts, std::move(songs), &a.settings,
                                                     data / "settings-sync.json");
  Reachability::install(world, std::make_unique<WebReachability>());
  // A MIDI file to import comes from the browser's file picker.
  world.state<app::MidiFilePicker>().pick = [](const std::filesystem::path& folder,
                                               app::MidiFilePicker::Done done) {
    WebFilePicker::pick(".mid,.midi,audio/midi", folder, 4 * 1024 * 1024, std::move(done));
  };
  // A take is handed over as the browser's download.
  world.state<app::RecordingDownload>().save = [](const std::string& path) {
    return WebDownload::save(path);
  };
  char origin[512];
  kalimbaOrigin(origin, sizeof origin);
  CloudBackend::setServiceUrl(world, origin);
  a.input->setTextFocus([&world] {
    const SceneObject* selected = world.state<UiSelection>().selected();
    return selected && selected->getComponent<UiInput>();
  });
  a.input->setTextEntry([&a] { return a.textEntry.typing(); });

  app::AppScreens& screens = app::AppScreens::Of(world);
  screens.attach(world, a.assets, a.settings);
  // The songs made here (a MIDI file imported) are listed with the shipped ones.
  screens.setUserSongFolder(AppFolders::current().data() / "songs");
  screens.setSoundFolder(AppFolders::current().data() / "sounds");
  // A soundfont comes from the browser's file picker into the data folder, kept with it.
  world.state<app::VoiceFilePicker>().pick = [](const std::filesystem::path& folder,
                                                app::VoiceFilePicker::Done done) {
    WebFilePicker::pick(".sf2,.sf3", folder, 256u << 20, std::move(done));
  };
  // The record buttons of the screen shown take the listening over, so their audio recorder
  // hears the mix.
  screens.onShown = [&a, &world](const std::string& screen) {
    a.shown = screen;
    if (world.find("Recorders"))
      host::recordButtonsIn(world);
  };
  SceneRenderer::Options renderOptions;
  renderOptions.contentFolder = kContent;
  renderOptions.samples = 1;
  a.renderer = std::make_unique<SceneRenderer>(world, *a.canvas, renderOptions);
  world.state<RenderPass>().renderer = a.renderer.get();
  screens.start("scenes/app.json", {"scenes/messages.json"});
  screens.update();

  if (OnNotePlay* played = NoteController::OnNotePlayed(world))
    played->add([&world, &a](int index) {
      ++a.notesPlayed;
      const NoteController* model = NoteController::ActiveInstance(world);
      const auto i = static_cast<std::size_t>(index);
      const bool named = model && model->noteList && i < model->noteList->notes.size() &&
                         model->noteList->notes[i];
      kalimbaNotePlayed(world.time().time, index + 1,
                        named ? model->noteList->notes[i]->note.c_str() : "?");
    });
  // The browser's animation frame paces the frames.
  emscripten_set_main_loop(frame, 0, false);
}

} // namespace

// The layout as the desktop app's --layout-at writes it, of the frame last drawn.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kalimbaLayout() {
  if (!webApp)
    return "null";
  WebApp& a = *webApp;
  const Screen& screen = a.world->state<Screen>();
  a.layout = app::LayoutFile::json(*a.world, screen.width, screen.height, a.shown,
                                   uiLayoutOf(a.renderer->uiDrawList(), a.renderer->uiBatch()));
  return a.layout.c_str();
}

// The name of the screen shown.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kalimbaScreen() {
  return webApp ? webApp->shown.c_str() : "";
}

// Opens a message screen of the shared messages scene (0: no internet, 1: something went
// wrong), which no page flow reaches on loopback: for a look at it at the window's shape.
extern "C" EMSCRIPTEN_KEEPALIVE int kalimbaOpenMessage(int which) {
  if (!webApp)
    return 0;
  World& world = *webApp->world;
  ScreenBase* screen = which == 0 ? static_cast<ScreenBase*>(NoInternetScreen::Instance(world))
                                  : SomeThingWrong::Instance(world);
  if (!screen)
    return 0;
  screen->Open();
  return 1;
}

int main() {
  try {
    run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalimba-web: %s\n", e.what());
    return 1;
  }
  return 0;
}
