// kalimba-app: the kalimba in a desktop window, played with the mouse, fingers and the digit keys,
// with its sound on the sound card. Its screens (home, free play, lesson, account, settings) are
// content: scenes and the app's flow, switched between frames (AppScreens).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <fmt/format.h>

#include "accounts/cloud_backend.h"
#include "accounts/internet_pool_starter.h"
#include "hosts/app/app_screens.h"
#include "hosts/app/app_timing.h"
#include "hosts/app/app_types.h"
#include "hosts/app/event_script.h"
#include "hosts/app/layout_file.h"
#include "hosts/app/song_sync_runner.h"
#include "hosts/app/song_sync_status.h"
#include "hosts/session/host_log.h"
#include "hosts/session/option_parser.h"
#include "hosts/session/record_buttons_scene.h"
#include "hosts/session/session.h"
#include "instrument/note_controller.h"
#include "platform/audio/null_device.h"
#include "platform/auth/auth_service.h"
#include "platform/auth/embedded_auth_service.h"
#include "platform/auth/remote_auth_service.h"
#include "platform/core/clock.h"
#include "platform/data/app_folders.h"
#include "platform/data/settings_store.h"
#include "platform/input/clipboard.h"
#include "platform/input/input.h"
#include "platform/os/permissions.h"
#include "platform/render/frame_pacing.h"
#include "platform/render/gl/scene_renderer.h"
#include "platform/render/image/image.h"
#include "platform/render/image/png_file.h"
#include "platform/render/render_pass.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_clipboard.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_window.h"
#include "platform/state_machine/state_machine_runner.h"
#include "platform/ui/ui_draw_list.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_selection.h"
#include "recording/audio_recorder.h"
#include "recording/recording_handovers.h"
#include "recording/video_recorder.h"
#include "shell/activity_pixel.h"
#include "tabs/song_check.h"
#include "tabs/tabs_types.h"

namespace {

using kalimba::app::ScriptEvent;

// The text is handed to OptionParser in parseArgs. The folder flags it lists are not registered
// there: main gives the arguments to AppFolders::setCurrentFromFlags first.
constexpr const char* kUsage =
    "usage: kalimba-app [--fixed-step] [--script FILE] [--screenshot-at T=FILE.png]...\n"
    "                   [--layout-at T=FILE.json]...\n"
    "                   [--trace] [--verbose] [--timing] [--quit-after SECONDS]\n"
    "                   [--server URL] [--ping-address IP] [--data-dir DIR]\n\n"
    "Opens the kalimba in a window, on the home screen: choose the 8, 10, 11, 15, 17 or\n"
    "21-tine model, play it, or pick a song for a lesson. Strike or swipe a tine with the mouse\n"
    "or a finger.\n"
    "Keys: 1-9 play tabs 1-9 and 0 plays tab 10; Left Shift with 1-7 plays tabs 11-17; the\n"
    "digits pressed while Left Alt is held sound together when it is let go. In a text field,\n"
    "Ctrl+A selects all of it, Ctrl+C copies, Ctrl+X cuts and Ctrl+V pastes (a password is\n"
    "never copied). Escape goes back (lesson, free play and the account screen to home,\n"
    "settings to where they were opened) and quits on the home screen.\n"
    "Settings' Tine by tine opens the tuning screen: a tine's note a semitone up or down by\n"
    "its + and - buttons, or by Up and Down on the chosen tine (Left and Right choose its\n"
    "neighbour); kept as the tuning every screen and the kalimba command play. Reset gives\n"
    "back C major.\n"
    "The bottom panel of the lesson and of free play records audio (a WAV) or video (an MP4,\n"
    "into the gallery) and shows the time recorded so far; quitting stops a recording and\n"
    "waits until its file is saved. Recordings (on home, free play and the lesson) lists the\n"
    "takes newest first, plays, renames and deletes them.\n"
    "Settings are kept in the data folder (--data-dir or KALIMBA_DATA); the song files in its\n"
    "songs/ folder (kalimba tabs from-midi --out) are listed on the home screen as your songs.\n"
    "Import MIDI (on home) lists the .mid and .midi files of the data folder's midi/ folder and\n"
    "takes the path of one anywhere, typed in; a click turns its melody into a song for the\n"
    "model and tuning chosen, as kalimba tabs from-midi does, written into songs/ (a song of\n"
    "the same name is kept: the new one gets -2, -3, ...) with the summary shown on the screen.\n"
    "The home screen shows who is signed in: Account opens the account screen, Sign out signs\n"
    "out; while the address is not confirmed, Confirm e-mail under the name opens its page.\n"
    "Accounts are kept in the data folder, or on the `kalimba account-server` named by\n"
    "--server or by the first line of the file account-server in the data folder.\n\n"
    "options:\n"
    "  --fixed-step          every frame advances 1/60 s whatever the wall clock\n"
    "  --script FILE         timed input events, one a line (\"T mouse down|move|up X Y\",\n"
    "                        \"T finger down|move|up ID X Y\", \"T key down|up KEY\",\n"
    "                        \"T resize W H\"; pixels from the bottom left; \"T text STRING\"\n"
    "                        types the rest of the line into the focused input), put\n"
    "                        through SDL's event queue\n"
    "  --screenshot-at T=FILE.png  writes the window's picture at game time T (repeatable)\n"
    "  --layout-at T=FILE.json  writes what is shown at game time T as JSON: the window, the\n"
    "                        screen, the UI's elements and the tines, in pixels from the top\n"
    "                        left (repeatable)\n"
    "  --verbose             shows the log's lines on standard error too (they are kept in\n"
    "                        logs/kalimba-app.log of the data folder)\n"
    "  --trace               prints notes, screens, the record panel's state, time and saved\n"
    "                        path, and frame times on standard output\n"
    "  --timing              prints touch-to-sound, frame (also apart for frames with and\n"
    "                        without a recording) and sound-card times at exit; a\n"
    "                        script's input then comes on the wall clock, mid-frame too\n"
    "                        (not with --fixed-step)\n"
    "  --quit-after SECONDS  quits after this much game time\n"
    "  --server URL          the account service over HTTP (e.g. http://127.0.0.1:8080)\n"
    "  --ping-address IP     the address the network check pings before a remote service is\n"
    "                        used off this machine (default 8.8.8.8)\n"
    "  --content-dir DIR  --data-dir DIR  --cache-dir DIR  --installed-dir DIR\n"
    "                        the app's folders (or KALIMBA_CONTENT, KALIMBA_DATA, ...)\n"
    "  --help                show this text\n";

// Used twice in run, for the clock and for the game time the coming frame reaches. The two must
// agree, or script events would go in a frame early or late.
constexpr double kFixedStep = 1.0 / 60;
// The record buttons' recorders, in the screens that lay the buttons over them.
constexpr const char* kRecordersObject = "Recorders";
constexpr const char* kTakesButton = "RecordButtons/Panel/Takes";

// Prints the record buttons' state and saved path as they change (--trace).
struct RecordTrace {
  // The texts last printed. They start empty, so a label that is still empty at the first frame
  // prints nothing.
  std::string state, saved, elapsed;
  void print(const kalimba::host::RecordButtonsScene& buttons, double time) {
    // The assignment inside the print stores the new text and passes it on in one step, so a text
    // is printed once and then not again until it changes.
    if (buttons.state.text != state)
      fmt::print("record {:.3f} {}\n", time, state = buttons.state.text);
    if (buttons.elapsed.text != elapsed)
      fmt::print("record {:.3f} time {}\n", time, elapsed = buttons.elapsed.text);
    if (buttons.savedPath.text != saved)
      fmt::print("record {:.3f} saved {}\n", time, saved = buttons.savedPath.text);
  }
};

struct Screenshot {
  double time;
  std::string file;
};

// A file written at a game time (--screenshot-at, --layout-at).
std::string readTimedFile(const std::string& value, const char* kind,
                          std::vector<Screenshot>& out) {
  // Splits at the first '=', so a file name may hold more of them: "1.5=a=b.png" gives the time
  // 1.5 and the file "a=b.png". The string returned is the complaint; an empty one means the value
  // was taken.
  const auto eq = value.find('=');
  // "2=" has its '=' at 1 and a size of 2, so it is refused for want of a file name.
  if (eq == std::string::npos || eq + 1 == value.size())
    return std::string("needs TIME=FILE.") + kind;
  const auto time = kalimba::host::readNumber(value.substr(0, eq), kalimba::host::kTapSeconds);
  if (!time)
    return "needs a time that is " + kalimba::host::describe(kalimba::host::kTapSeconds);
  out.push_back({*time, value.substr(eq + 1)});
  return "";
}

struct Options {
  bool fixedStep = false;
  bool trace = false;
  bool verbose = false;
  bool timing = false;
  std::string script;
  std::vector<Screenshot> screenshots;
  std::vector<Screenshot> layouts;
  // Unset means the app runs until the user or the app's flow asks to quit.
  std::optional<double> quitAfter;
  // Optional, so that a missing flag, which falls back on the account-server file, differs from an
  // empty one, which parseArgs refuses.
  std::optional<std::string> server;
  std::string pingAddress = kalimba::InternetPoolStarter::kDefaultPingAddress;
};

// The parser writes straight into `o` through the references registered here. Bad values surface
// as a UsageError, which main turns into exit code 2.
std::optional<Options> parseArgs(const std::vector<std::string>& args) {
  Options o;
  // A plain number for the parser to fill; given() below tells a missing flag from a value, so the
  // 0 here is never taken for a time to quit at.
  double quitAfter = 0;
  kalimba::host::OptionParser parser(kUsage);
  parser.flag("--fixed-step", o.fixedStep)
      .flag("--trace", o.trace)
      .flag("--verbose", o.verbose)
      .flag("--timing", o.timing)
      .text("--script", o.script, "a file")
      .number("--quit-after", quitAfter, kalimba::host::kRunSeconds)
      .text("--server", o.server, "a URL")
      .text("--ping-address", o.pingAddress, "an IP address")
      .custom("--screenshot-at",
              [&o](const std::string& value) { return readTimedFile(value, "png", o.screenshots); })
      .custom("--layout-at",
              [&o](const std::string& value) { return readTimedFile(value, "json", o.layouts); });
  // No options and no exception: main ends with exit code 0 without opening a window.
  if (!parser.parse(args))
    return std::nullopt;
  if (parser.given("--quit-after"))
    o.quitAfter = quitAfter;
  // An empty address must stop here, since makeAuthService takes an empty one to mean the embedded
  // service.
  if (o.server && o.server->empty())
    throw kalimba::host::UsageError("--server needs a URL");
  if (o.pingAddress.empty())
    throw kalimba::host::UsageError("--ping-address needs an address");
  return o;
}

// The account service's address: --server, else the first line of <data>/account-server; empty
// for the embedded service.
std::string serverUrlOf(const Options& o, const std::filesystem::path& data) {
  // The flag wins, and the file in the data folder is then not even opened.
  if (o.server)
    return *o.server;
  std::ifstream file(data / "account-server");
  std::string line;
  if (!file || !std::getline(file, line))
    return "";
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return "";
  return line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
}

std::shared_ptr<kalimba::auth::AuthService> makeAuthService(const std::string& url,
                                                            const std::filesystem::path& data) {
  using namespace kalimba::auth;
  // Does nothing when the folder is there already; a failure throws and ends the app through
  // main's general handler.
  std::filesystem::create_directories(data);
  if (!url.empty()) {
    RemoteAuthOptions options;
    options.serverUrl = url;
    options.dataFolder = data;
    try {
      // Only an AuthError is turned into a UsageError, so that an address the service refuses ends
      // the app with exit code 2 and a message naming the address.
      return makeRemoteAuthService(options);
    } catch (const AuthError& e) {
      throw kalimba::host::UsageError("account server " + url + ": " + e.what());
    }
  }
  EmbeddedAuthOptions options;
  options.dataFolder = data;
  kalimba::registerTabsTypes();
  // The same check that run gives to the song sync, so both judge a song's text by one rule.
  options.validateSong = kalimba::checkSongText;
  return makeEmbeddedAuthService(options);
}

// Turns a script's key name into SDL's key code. The digits' codes follow one another, so "7"
// becomes SDLK_0 + 7.
SDL_Keycode keycodeOf(const std::string& key) {
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9')
    return SDLK_0 + (key[0] - '0');
  if (key == "space")
    return SDLK_SPACE;
  if (key == "shift")
    return SDLK_LSHIFT;
  if (key == "alt")
    return SDLK_LALT;
  // Expects a lower-case letter after the dash: "ctrl-c" gives SDLK_a + 2, which is SDLK_c. The
  // Ctrl modifier itself is added by inject.
  if (key.size() == 6 && key.starts_with("ctrl-"))
    return SDLK_a + (key[5] - 'a');
  static constexpr std::pair<const char*, SDL_Keycode> kMovingKeys[] = {
      {"up", SDLK_UP},       {"down", SDLK_DOWN},     {"left", SDLK_LEFT},
      {"right", SDLK_RIGHT}, {"pageup", SDLK_PAGEUP}, {"pagedown", SDLK_PAGEDOWN},
      {"home", SDLK_HOME},   {"end", SDLK_END}};
  for (const auto& [name, code] : kMovingKeys)
    if (key == name)
      return code;
  // Whatever matched nothing above counts as Escape, so a new key name needs its own case before
  // this line.
  return SDLK_ESCAPE;
}

// Puts a script event into SDL's own queue (or, for a resize, asks the window system), so it takes
// the path a person's input takes.
void inject(const ScriptEvent& s, kalimba::SdlWindow& window, bool& mouseHeld) {
  // A script counts drawable pixels from the bottom left, while SDL's mouse events count window
  // units from the top left. With a window of 800x600 and a drawable of 1600x1200, the script's
  // 400, 300 becomes x 200 and y (1200 - 300) * 0.5 = 450.
  const auto [ww, wh] = window.windowSize();
  const auto [pw, ph] = window.drawableSize();
  // The floor of 1 keeps the division defined while the drawable has no size.
  const float sx = static_cast<float>(ww) / static_cast<float>(std::max(1, pw));
  const float sy = static_cast<float>(wh) / static_cast<float>(std::max(1, ph));
  const int mx = static_cast<int>(s.x * sx);
  const int my = static_cast<int>((static_cast<float>(ph) - s.y) * sy);
  SDL_Event e{};
  switch (s.kind) {
  case ScriptEvent::Kind::MouseDown:
  case ScriptEvent::Kind::MouseUp: {
    const bool down = s.kind == ScriptEvent::Kind::MouseDown;
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window.windowId();
    // SDL gives this id to the mouse events it makes out of touches, so a scripted one can be told
    // from a real mouse in the same way.
    e.button.which = s.fromTouch ? SDL_TOUCH_MOUSEID : 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = mx;
    e.button.y = my;
    // Only the real mouse's button is remembered; a later move reports it in its state field, as
    // SDL's motion events do.
    if (!s.fromTouch)
      mouseHeld = down;
    break;
  }
  case ScriptEvent::Kind::MouseMove:
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window.windowId();
    e.motion.which = s.fromTouch ? SDL_TOUCH_MOUSEID : 0;
    e.motion.state = mouseHeld ? SDL_BUTTON_LMASK : 0;
    e.motion.x = mx;
    e.motion.y = my;
    break;
  case ScriptEvent::Kind::FingerDown:
  case ScriptEvent::Kind::FingerMove:
  case ScriptEvent::Kind::FingerUp:
    e.type = s.kind == ScriptEvent::Kind::FingerDown   ? SDL_FINGERDOWN
             : s.kind == ScriptEvent::Kind::FingerMove ? SDL_FINGERMOTION
                                                       : SDL_FINGERUP;
    // One touch device for the whole script; fingers are told apart by fingerId. SDL wants finger
    // positions as fractions from the top left, so a y of 300 in a height of 1200 becomes 1 - 0.25
    // = 0.75.
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = s.finger;
    e.tfinger.x = s.x / static_cast<float>(std::max(1, pw));
    e.tfinger.y = 1.0f - s.y / static_cast<float>(std::max(1, ph));
    e.tfinger.pressure = 1;
    e.tfinger.windowID = window.windowId();
    break;
  case ScriptEvent::Kind::KeyDown:
  case ScriptEvent::Kind::KeyUp: {
    const bool down = s.kind == ScriptEvent::Kind::KeyDown;
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window.windowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = keycodeOf(s.key);
    // Derived from the key code through the current keyboard layout, so the event carries both,
    // like one from a real key.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
    // The modifier travels on the letter's own event; no separate press of Ctrl is queued.
    if (s.key.starts_with("ctrl-"))
      e.key.keysym.mod = KMOD_LCTRL;
    break;
  }
  case ScriptEvent::Kind::Text: {
    // As a keyboard's text arrives: in pieces that fit SDL's event, split between characters.
    constexpr std::size_t kRoom = sizeof(e.text.text) - 1;
    std::size_t at = 0;
    while (at < s.key.size()) {
      std::size_t end = std::min(s.key.size(), at + kRoom);
      // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut in front of it would
      // split one. If a two-byte character sits at 30 and 31 and the cut falls at 31, it moves
      // back to 30 and the next piece starts with the whole character.
      while (end < s.key.size() && end > at &&
             (static_cast<unsigned char>(s.key[end]) & 0xC0) == 0x80)
        --end;
      SDL_Event piece{};
      piece.type = SDL_TEXTINPUT;
      piece.text.windowID = window.windowId();
      s.key.copy(piece.text.text, end - at, at);
      SDL_PushEvent(&piece);
      at = end;
    }
    // The pieces are queued already; going on to the push at the end would add the blank `e`.
    return;
  }
  case ScriptEvent::Kind::Wheel:
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window.windowId();
    // SDL's whole-number wheel field: the script's value is rounded to the nearest step, halves
    // away from zero, so 1.5 becomes 2.
    e.wheel.y = static_cast<Sint32>(std::lround(s.y));
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    break;
  case ScriptEvent::Kind::Resize:
    window.setSize(static_cast<int>(s.x), static_cast<int>(s.y));
    return;
  }
  // SDL copies the event into its queue, so the local may go out of scope. Events queued by the
  // main loop are read by the pump of the same frame.
  SDL_PushEvent(&e);
}

// Sets up the window, session, accounts and screens, runs the frame loop, then closes down. The
// locals are destroyed in reverse order: the renderer goes before the session and the session
// before the window, so their declarations should keep this order.
int run(const Options& o) {
  using namespace kalimba;
  // The trace has always shown the log's lines beside it.
  const host::HostLog log("kalimba-app", o.verbose || o.trace);
  std::vector<ScriptEvent> script =
      o.script.empty() ? std::vector<ScriptEvent>{} : app::readEventScript(o.script);
  // The folder main has already set from the flags; the account, song and settings files below
  // hang off it.
  const std::filesystem::path data = AppFolders::current().data();
  const std::string serverUrl = serverUrlOf(o, data);
  std::shared_ptr<auth::AuthService> accounts = makeAuthService(serverUrl, data);

  SdlWindow window(SdlWindow::Options{});
  // Until the scene says otherwise: the display's rate, synced.
  (void)window.setFramerate(o.fixedStep ? 0 : -1, o.fixedStep ? 0 : 1);

  host::SessionDrivers drivers;
  if (o.fixedStep)
    drivers.clock = std::make_unique<FixedStepClock>(kFixedStep);
  else
    drivers.clock = std::make_unique<SystemClock>();
  auto input = std::make_unique<SdlInput>();
  // Moving the unique_ptr leaves the object where it is, so this reference stays good while the
  // session owns the input. `card` below relies on the same for the sound device.
  SdlInput& events = *input;
  drivers.input = std::move(input);
  // Stays null when no sound card opens; the timing is given it as it is.
  SdlAudioDevice* card = nullptr;
  try {
    auto device = std::make_unique<SdlAudioDevice>();
    card = device.get();
    if (o.trace)
      fmt::print("audio {} {} Hz, {} frames\n", device->driverName(), device->outputRate(),
                 device->bufferFrames());
    drivers.audio = std::move(device);
  } catch (const AudioDeviceError& e) {
    std::cerr << "kalimba-app: " << e.what() << "; playing on without sound\n";
    drivers.audio = std::make_unique<NullDevice>();
  }
  const auto [pw, ph] = window.drawableSize();
  const auto [ww, wh] = window.windowSize();
  // The scene's screen is measured in drawable pixels; the input gets the window's size as well,
  // to convert between the two.
  drivers.screen = Screen{pw, ph};
  drivers.settingsFile = SettingsStore::fileIn(AppFolders::current().data());
  events.setSizes(ww, wh, pw, ph);

  // The component types have to be known before a scene that names them is loaded, so this comes
  // ahead of screens.start.
  app::registerAppTypes();
  // `drivers` is spent after this; the devices are reached through `events` and `card`.
  host::Session session(std::move(drivers));
  World& world = session.world();
  world.state<Clipboard>().setDriver(std::make_unique<SdlClipboard>());
  // The account service before any scene loads; the backend's start-up (a check of the store, and
  // its repair on a worker if need be) runs in the first frame, before home shows who is signed in.
  world.state<auth::AuthProvider>().service = accounts;
  CloudBackend::setServiceUrl(world, serverUrl);
  InternetPoolStarter::setPingAddress(world, o.pingAddress);
  // Called for its effect alone, once the service, its address and the ping address are in the
  // world.
  CloudBackend::Instance(world);
  app::AppScreens& screens = app::AppScreens::Of(world);
  screens.attach(world, session.assets(), session.settings());
  screens.setUserSongFolder(AppFolders::current().data() / "songs");
  screens.setSoundFolder(AppFolders::current().data() / "sounds");
  // Lives beside the world, not in it: the loop calls its frame() after each step and copies its
  // text into the world.
  app::SongSyncRunner songSync(accounts, {data / "songs", data / "songs-sync.json", checkSongText},
                               &session.settings(), data / "settings-sync.json");
  // A desktop asks no one for storage: the recorders' requests are granted.
  Permissions::Of(world).refuseStorage(false);
  // The record buttons of the screen shown, if it has them; they go with their screen.
  std::optional<host::RecordButtonsScene> recordButtons;
  std::string shown;
  // Set before screens.start, so the first screen is caught too. It captures locals by reference
  // and so may only be called while run is active.
  screens.onShown = [&o, &world, &screens, &recordButtons, &shown](const std::string& screen) {
    shown = screen;
    if (o.trace)
      fmt::print("screen {}\n", screen);
    // The old screen's buttons are let go before the new screen is searched, so nothing is left
    // pointing at the last one when it has no recorders.
    recordButtons.reset();
    if (world.find(kRecordersObject))
      recordButtons.emplace(host::recordButtonsIn(world));
    // The panel's way to the list of takes goes through the app's flow, in a scene of its own.
    if (SceneObject* takes = world.find(kTakesButton))
      if (auto* button = takes->getComponent<StateEventButton>())
        button->runner = screens.flow();
  };
  // A focused text field takes the keys before the digits reach the tines.
  events.setTextFocus([&world] {
    // True only when something is selected and it carries a UiInput; a selected button leaves the
    // digits to the tines.
    const SceneObject* selected = world.state<UiSelection>().selected();
    return selected && selected->getComponent<UiInput>();
  });

  SceneRenderer::Options renderOptions;
  renderOptions.contentFolder = session.assets().folder();
  SceneRenderer renderer(world, window, renderOptions);
  // A plain pointer without ownership; it is cleared at the end of run, before the renderer is
  // destroyed.
  world.state<RenderPass>().renderer = &renderer;
  if (o.trace)
    fmt::print("window {}\n", window.description());
  // The flow's start state asks for the home screen; it loads before the first frame.
  screens.start("scenes/app.json", {"scenes/messages.json"});
  screens.update();

  // Every model's controller raises the one event; the note's name is the playing model's.
  if (OnNotePlay* played = NoteController::OnNotePlayed(world); played && o.trace)
    played->add([&world](int index) {
      // The index counts from 0 and the trace from 1, so index 4 prints as tine 5. Without a
      // playing model, a note list or an entry at that index the name is printed as "?".
      const NoteController* model = NoteController::ActiveInstance(world);
      const auto i = static_cast<std::size_t>(index);
      const bool named = model && model->noteList && i < model->noteList->notes.size() &&
                         model->noteList->notes[i];
      fmt::print("note {:.3f} tine {} {}\n", world.time().time, index + 1,
                 named ? model->noteList->notes[i]->note : std::string("?"));
    });

  // Copies, because each entry is erased once its file is written and the options are const.
  std::vector<Screenshot> screenshots = o.screenshots;
  std::vector<Screenshot> layouts = o.layouts;
  // The first event not yet put in. It only moves forward, so an event listed after a later one
  // waits for that one.
  std::size_t nextEvent = 0;
  // The loop and the timing's feed each inject events, and each keeps its own state of the mouse
  // button.
  bool mouseHeld = false;
  bool fedMouseHeld = false;
  app::AppTiming timing(o.timing, world, events, card);
  // What feed returns is what the loop still injects by game time. Fixed steps skip it, as their
  // events must depend on game time alone.
  if (!o.fixedStep)
    script = timing.feed(std::move(script),
                         [&](const ScriptEvent& e) { inject(e, window, fedMouseHeld); });
  RecordTrace recordTrace;
  Image picture;
  auto last = std::chrono::steady_clock::now();
  std::optional<std::pair<int, int>> paced; // the scene's rate and vertical sync count
  while (true) {
    timing.frameBegin();
    // The game time the coming frame reaches; its events go in before it.
    const double coming = world.time().time + (o.fixedStep ? kFixedStep : 0.0);
    // The small margin absorbs rounding in the summed steps, which could otherwise put an event
    // off by a frame.
    while (nextEvent < script.size() && script[nextEvent].time <= coming + 1e-9)
      inject(script[nextEvent++], window, mouseHeld);
    events.pump();
    // Escape waits while the busy indicator shows: the operation behind it reports to its screen.
    if (events.takeEscape() && !ActivityPixel::isOpen(std::as_const(world)))
      screens.send("BACK");
    // Switches asked for in the last frame (a click, Escape) take effect before this one.
    screens.update();
    // Looked at after the update, and before the step, so no further frame is run once quitting is
    // asked for.
    if (events.quitRequested() || screens.quitRequested())
      break;
    // The size taken is in window units, so the drawable is asked for anew. Both are stored before
    // the step, which then lays out and draws this frame at the new size.
    if (const auto size = events.takeResize()) {
      const auto [dw, dh] = window.drawableSize();
      world.state<Screen>() = Screen{dw, dh};
      events.setSizes(size->first, size->second, dw, dh);
      if (o.trace)
        fmt::print("resize {} {}\n", dw, dh);
    }
    // Current through the step: its Render phase draws the window and a recording's camera.
    window.makeCurrent();
    // Told before the step, so that the frame is counted with or without a recording as it was
    // when it began.
    timing.recording(recordButtons &&
                     (recordButtons->audio.isRecording() || recordButtons->video.isRecording()));
    world.step();
    songSync.frame(world.time().time);
    // Compared first, so the shared text is assigned only when it differs.
    if (auto& status = world.state<app::SongSyncStatus>(); status.text != songSync.screenText())
      status.text = songSync.screenText();
    timing.frameStepped(renderer.glSeconds());
    if (o.trace && recordButtons)
      recordTrace.print(*recordButtons, world.time().time);
    window.show(renderer.target());

    // An entry is due in the first frame whose time reaches it: with fixed steps, 0.1 is the sixth
    // frame. Erasing yields the next entry, so the iterator is advanced by hand only when nothing
    // was erased.
    for (auto it = screenshots.begin(); it != screenshots.end();) {
      if (it->time <= world.time().time + 1e-9) {
        // The picture is read from the renderer and not from the window, after the step that drew
        // it.
        renderer.readPicture(picture);
        writePng(it->file, picture);
        if (o.trace)
          fmt::print("screenshot {:.3f} {}\n", world.time().time, it->file);
        it = screenshots.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = layouts.begin(); it != layouts.end();) {
      if (it->time <= world.time().time + 1e-9) {
        const Screen& screen = world.state<Screen>();
        // Uses the draw list of the frame just rendered, so the layout matches a screenshot asked
        // for at the same time.
        app::LayoutFile::write(
            it->file, app::LayoutFile::json(world, screen.width, screen.height, shown,
                                            uiLayoutOf(renderer.uiDrawList(), renderer.uiBatch())));
        if (o.trace)
          fmt::print("layout {:.3f} {}\n", world.time().time, it->file);
        it = layouts.erase(it);
      } else {
        ++it;
      }
    }
    // Measured from the same point of the frame before, so the time traced includes that frame's
    // wait in window.pace().
    const auto now = std::chrono::steady_clock::now();
    if (o.trace)
      fmt::print("frame {} {:.3f} {:.2f} ms\n", world.time().frameCount, world.time().time,
                 std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
    // Checked after the files are written: --quit-after 1 with --screenshot-at 1=a.png still gives
    // the picture.
    if (o.quitAfter && world.time().time >= *o.quitAfter - 1e-9)
      break;
    // The scene's SetFramerate decides the pace and the vertical sync; fixed steps run as fast
    // as they can (the trace still says what the window would be asked for).
    const FramePacing& pacing = world.state<FramePacing>();
    // Read every frame, as any step may change it.
    const std::pair<int, int> wanted{pacing.targetFrameRate, pacing.vSyncCount};
    // `paced` is empty at first, so the first frame always applies the scene's wish; after that
    // the window is asked only on a change.
    if (wanted != paced) {
      paced = wanted;
      // With fixed steps the pace is only worked out for the trace, and the window is left alone.
      const SdlWindow::Pace pace = o.fixedStep ? SdlWindow::paceFor(wanted.first, wanted.second, 0)
                                               : window.setFramerate(wanted.first, wanted.second);
      if (o.trace)
        fmt::print("pace {:.3f} {:g} fps, vsync {}{}\n", world.time().time, pace.framesPerSecond,
                   pace.swapInterval, o.fixedStep ? " (not applied: fixed steps)" : "");
    }
    window.pace();
  }
  // A recording still running stops with its recorders; its file is finished and saved before
  // the app goes.
  recordButtons.reset();
  // Switching the recorders off has to come before waitAll, which can only wait for files that
  // have been handed over.
  if (SceneObject* recorders = world.find(kRecordersObject))
    recorders->setActive(false);
  window.makeCurrent();
  // A file not saved in time is reported, but the exit code stays 0.
  if (!RecordingHandovers::waitAll(world))
    std::cerr << "kalimba-app: a recording was still being saved at exit\n";
  // The world outlives the renderer, so its pointer must not.
  world.state<RenderPass>().renderer = nullptr;
  timing.report(std::cout);
  // The trace goes through C's stdout; flushing it here gets its last lines out before run
  // returns.
  std::fflush(stdout);
  return 0;
}

} // namespace

// Exit codes: 0 for a normal end, 2 for arguments or settings that can't be used, 1 for any other
// exception.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Folder flags may stand anywhere, as for `kalimba`.
    kalimba::AppFolders::setCurrentFromFlags(args);
  } catch (const std::exception& e) {
    // Folders come first because run reads AppFolders::current(); a bad folder flag counts as a
    // usage mistake.
    std::cerr << "kalimba-app: " << e.what() << "\n";
    return 2;
  }
  try {
    const std::optional<Options> options = parseArgs(args);
    if (!options)
      return 0;
    return run(*options);
  } catch (const kalimba::host::UsageError& e) {
    // Stands before the general handler so that usage mistakes keep their own exit code, including
    // an account server refused deep inside run.
    std::cerr << "kalimba-app: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "kalimba-app: " << e.what() << "\n";
    return 1;
  }
}
