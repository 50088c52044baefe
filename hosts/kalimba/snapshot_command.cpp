/*
 * Renders one frame to a PNG along one of two paths, which share the option parsing, the overlay,
 * the message screen and the final write. A bare model is loaded here and given its taps directly;
 * a song is played by runLesson, with the picture made in its onLoaded callback and written in
 * beforeEnd. Both run the game to about one step before the asked moment, because
 * HeadlessPicture::stepAndRead takes the last step itself. The screen size has to be set before
 * the picture is made, and a message screen is opened just before that last step.
 */
#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "hosts/kalimba/command.h"
#include "hosts/kalimba/lesson_run.h"
#include "hosts/kalimba/model_option.h"
#include "hosts/kalimba/output_file.h"
#include "hosts/kalimba/taps.h"
#include "hosts/session/headless_picture.h"
#include "hosts/session/option_parser.h"
#include "hosts/session/session.h"
#include "instrument/note_controller.h"
#include "instrument/note_debug.h"
#include "instrument/tine_hints.h"
#include "platform/data/scene_file.h"
#include "platform/input/screen.h"
#include "platform/render/camera.h"
#include "platform/render/image/png_file.h"
#include "platform/render/render_pass.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "shell/no_internet_screen.h"
#include "shell/screen_base.h"
#include "shell/some_thing_wrong.h"
#include "tabs/tabs.h"

namespace kalimba::host {

namespace {

constexpr const char* kUsage =
    "usage: kalimba snapshot [--model 8|10|11|15|17|21] [--song S --at SECONDS] [--size WxH]\n"
    "                        [--hints off|numbers|letters] [--overlay] [--taps LIST]\n"
    "                        [--message no-internet|something-wrong] --out FILE.png\n\n"
    "Renders one frame of the instrument headless (no window or display needed) and writes it\n"
    "as a PNG: a model at rest, or struck by taps, or a lesson at a moment of its song with its\n"
    "markers on their way down the tines.\n\n"
    "options:\n"
    "  --model N      the model with N tines (default 17); a song brings its own model\n"
    "  --song S       a lesson song by file stem (\"ode_to_joy\") or index, played in preview\n"
    "  --at SECONDS   the moment pictured, in game time (default 0: the first frame)\n"
    "  --size WxH     the picture's size in pixels (default 1280x720), 16 to 4096 each\n"
    "  --hints H      the tines' tab numbers or note letters (default off); a letter's dots\n"
    "                 mark its octave: none for C4-B4, one above for each octave higher, one\n"
    "                 below for each octave lower\n"
    "  --overlay      draw the touch debug overlay: every tine's touch rectangle and touches\n"
    "  --message M    open a message screen over the picture (the app's messages scene)\n"
    "  --taps LIST    taps as TIME:TINE pairs, e.g. \"0:1,0.2:3\" (tab numbers)\n"
    "  --out FILE     the PNG to write\n"
    "  --help         show this text\n";

// Filled by parseArgs and only read afterwards. A song, when there is one, selects the lesson
// path, and model then goes unused.
struct Options {
  int model = 17;
  std::optional<std::string> song;
  double at = 0;
  int width = 1280, height = 720;
  bool overlay = false;
  int hints = 0; // the lesson's "NotesHints" setting: 0 off, 1 letters, 2 numbers
  enum class Message { None, NoInternet, SomethingWrong } message = Message::None;
  std::vector<Tap> taps;
  std::string out;
};

// The same bounds are spelled out in readSize's message and in the usage text, so all three change
// together.
constexpr NumberRange kPictureSide{16, 4096, false, ""};

// Returns the complaint, or an empty string once the size is stored. "640x480" is cut at its first
// x, at index 3, into 640 and 480.
std::string readSize(const std::string& text, Options& o) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos)
    return "--size needs WIDTHxHEIGHT, e.g. 1280x720, not '" + text + "'";
  const std::optional<int> w = readWholeNumber(std::string_view(text).substr(0, x), kPictureSide);
  const std::optional<int> h = readWholeNumber(std::string_view(text).substr(x + 1), kPictureSide);
  if (!w || !h) {
    std::string why = "--size needs a width and a height from 16 to 4096 pixels, not '";
    why += text;
    why += "'";
    return why;
  }
  // Stored only when both numbers were read, so a bad height never leaves a new width beside the
  // old height.
  o.width = *w;
  o.height = *h;
  return {};
}

std::optional<Options> parseArgs(std::span<const std::string> args) {
  Options o;
  OptionParser parser(kUsage);
  addModelOption(parser, "--model", o.model);
  parser.text("--song", o.song, "a song")
      .number("--at", o.at, kTapSeconds)
      .custom("--size", [&o](const std::string& text) { return readSize(text, o); })
      .choice<int>("--hints", o.hints, {{"off", 0}, {"letters", 1}, {"numbers", 2}})
      .flag("--overlay", o.overlay)
      .choice<Options::Message>("--message", o.message,
                                {{"no-internet", Options::Message::NoInternet},
                                 {"something-wrong", Options::Message::SomethingWrong}})
      .custom("--taps", [&o](const std::string& list) { return parseTapList(list, o.taps); })
      .text("--out", o.out, "a file");
  if (!parser.parse(args))
    return std::nullopt;
  // There is no default to fall back on, so a missing --out shows as an empty string. The check
  // comes after the --help return, since help needs no file.
  if (o.out.empty())
    throw UsageError("--out FILE.png is required (see --help)");
  // o.model is 17 whether or not it was asked for, so only parser.given can tell an explicit
  // --model from the default.
  if (o.song && parser.given("--model"))
    throw UsageError("--model and --song exclude each other: a song brings its own model");
  // Taps at the same time keep the order they were typed in.
  std::stable_sort(o.taps.begin(), o.taps.end(),
                   [](const Tap& a, const Tap& b) { return a.time < b.time; });
  return o;
}

// The overlay rides on the main camera and outlines the model on screen.
void addOverlay(World& world, NoteController& model) {
  Camera* camera = mainCamera(world);
  // Stops here rather than letting a picture be written without the overlay that was asked for.
  if (!camera)
    throw std::runtime_error("the scene has no camera to draw the overlay on");
  NoteDebug::AddTo(*camera, model);
}

// Goes through the models by object name, such as "Kalimba17", and returns the first that is
// active together with its parents and has a controller. Inactive models are passed over, and null
// means that none fitted. The world keeps ownership.
NoteController* activeModel(World& world) {
  for (const std::int32_t tines : Tabs::kModelTines) {
    SceneObject* o = world.find("Kalimba" + std::to_string(tines));
    if (o && o->activeInHierarchy())
      if (NoteController* c = o->getComponent<NoteController>())
        return c;
  }
  return nullptr;
}

// The app's messages scene over the picture, with the asked screen open in the pictured frame.
void openMessage(Session& session, const Options& o) {
  if (o.message == Options::Message::None)
    return;
  // Additive, so the scene being pictured stays loaded beneath the messages. It has to come before
  // the Instance calls, which look for the screens in this world.
  SceneFile::load(session.world(), session.assets(), "scenes/messages.json", LoadMode::Additive);
  ScreenBase* screen = nullptr;
  if (o.message == Options::Message::NoInternet)
    screen = NoInternetScreen::Instance(session.world());
  else
    screen = SomeThingWrong::Instance(session.world());
  if (!screen)
    throw std::runtime_error("scenes/messages.json has no such message screen");
  screen->Open();
}

void writePicture(HeadlessPicture& picture, const Options& o) {
  picture.stepAndRead();
  writePng(o.out, picture.picture());
  // Printed only after writePng has returned, so a path on stdout stands for a write that raised
  // no error.
  std::cout << o.out << "\n";
}

void snapshotModel(const Options& o) {
  HeadlessSession session;
  // Set before the model is loaded and the picture made, so that both start from the asked size.
  session.world().state<Screen>() = Screen{o.width, o.height};
  NoteController& model = session.loadModel(o.model);
  if (o.hints != 0) {
    // The labels have to be added before they can be shown. The option's number is turned into a
    // mode here: 1 is letters, and the 2 of "numbers" takes the other branch.
    AddTineHints(model);
    ShowTineHints(model.object(), o.hints == 1 ? HintsMode::Letters : HintsMode::Numbers);
  }
  for (const Tap& tap : o.taps) {
    // The size is compared first, so tap is not called with an index past the tines. The index is
    // the tab number less one: tab 1 is index 0.
    if (tap.tine > static_cast<int>(model.Behaviours().size()) ||
        !session.tap(session.frameAt(tap.time), model, tap.tine - 1))
      throw UsageError(fmt::format("tine {} is not on the {}-tine model", tap.tine, o.model));
  }
  if (o.overlay)
    addOverlay(session.world(), model);
  // Declared after the session, so it is destroyed first, while the world it draws is still there.
  HeadlessPicture picture(session.world(), session.assets().folder());
  // The pictured frame is the one that reaches --at.
  const double step = session.clock().step();
  // The run stops a step early because stepAndRead takes the last one: with a step of 0.02 s, --at
  // 1 runs to 0.98 and the picture is taken at 1. At half a step or less nothing is run
  // beforehand, so --at 0 gives the first frame.
  if (o.at > step * 0.5)
    session.runUntil(o.at - step);
  // Left until after the run, so that the message is not open during the frames leading up to the
  // picture.
  openMessage(session, o);
  writePicture(picture, o);
}

void snapshotLesson(const Options& o) {
  LessonOptions lesson;
  lesson.song = *o.song;
  lesson.preview = true;
  lesson.taps = o.taps;
  // This switch and stopAtEnd are off, which leaves the length of the run to seconds.
  lesson.onePass = false;
  // One step short of --at, as for a bare model, but not less than one step: with a step of 0.02,
  // --at 1 gives 0.98 and --at 0 gives 0.02.
  lesson.seconds = std::max(o.at - lesson.step, lesson.step);
  lesson.stopAtEnd = false;
  // Held outside the callbacks because onLoaded makes it and beforeEnd uses and releases it; both
  // capture it by reference.
  std::unique_ptr<HeadlessPicture> picture;
  lesson.onLoaded = [&](HeadlessSession& session) {
    // The size goes in first, since the picture made below is built on this world.
    session.world().state<Screen>() = Screen{o.width, o.height};
    // The option already uses the setting's own numbers, so it is passed on unchanged.
    session.settings().set("NotesHints", o.hints);
    picture = std::make_unique<HeadlessPicture>(session.world(), session.assets().folder());
  };
  lesson.beforeEnd = [&](HeadlessSession& session) {
    if (o.overlay) {
      // The song decides which model is in play, so the model is looked up in the world instead of
      // being taken from the options.
      NoteController* model = activeModel(session.world());
      if (!model)
        throw std::runtime_error("the lesson has no active model to draw the overlay for");
      addOverlay(session.world(), *model);
    }
    openMessage(session, o);
    writePicture(*picture, o);
    // The renderer goes before the world it draws.
    picture.reset();
  };
  runLesson(lesson);
}

int runSnapshot(std::span<const std::string> args) {
  const std::optional<Options> parsed = parseArgs(args);
  if (!parsed)
    return kExitOk;
  // Said before a context is made and a frame is drawn for nothing.
  if (const std::string problem = outputProblem(parsed->out); !problem.empty())
    throw std::runtime_error("cannot write PNG '" + parsed->out + "': " + problem);
  if (parsed->song)
    snapshotLesson(*parsed);
  else
    snapshotModel(*parsed);
  return kExitOk;
}

// Constructing this at program start is what adds the command.
const CommandRegistration registration{
    {"snapshot", "render one frame of a model or a lesson to a PNG", &runSnapshot}};

} // namespace

} // namespace kalimba::host
