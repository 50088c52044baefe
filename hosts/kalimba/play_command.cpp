/*
 * Plays a scripted performance headless and reports the notes that sounded. Arguments become
 * options, the taps of the list and the script are merged and sorted by time, and perform hands
 * them to a session as touches before it runs the frames. A listener on the world's note event
 * collects the notes, which are then printed as text or as one JSON object. Bad arguments end in a
 * UsageError, an unreadable script in a std::runtime_error, and a recording that was not written
 * whole in kExitFailed.
 */
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "hosts/kalimba/command.h"
#include "hosts/kalimba/model_option.h"
#include "hosts/kalimba/sound_options.h"
#include "hosts/kalimba/taps.h"
#include "hosts/kalimba/tuning_option.h"
#include "hosts/session/option_parser.h"
#include "hosts/session/session.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/data/data_context.h"
#include "platform/data/data_document.h"
#include "platform/scene/world.h"

namespace kalimba::host::play_command {

namespace {

constexpr const char* kUsage =
    "usage: kalimba play [--model 8|10|11|15|17|21] [--gesture press|swipe|hybrid] [--raycast]\n"
    "                    [--taps LIST] [--script FILE] [--tuning T] [--json] [--wav FILE]\n"
    "                    [--voice synth|FILE[:PRESET]] [--volume V] [--room R]\n\n"
    "Loads an instrument model and plays a scripted performance on it, headless: each tap is a\n"
    "touch that lands on a tine and lifts a few frames later (a quick downward stroke in swipe\n"
    "mode). Prints every note that sounded: its time, tine, note and strength.\n\n"
    "options:\n"
    "  --model N      the model with N tines (default 17)\n"
    "  --gesture G    when a touch starts a note: press (default), swipe or hybrid\n"
    "  --raycast      route touches by rays through generated proxies instead of rectangles\n"
    "  --taps LIST    taps as TIME:TINE pairs separated by commas, e.g. \"0:1,0.5:3,1:5\";\n"
    "                 TIME in seconds, TINE the tab number (1 is the middle tine)\n"
    "  --script FILE  more taps, one \"TIME TINE\" (or TIME:TINE) a line; # starts a comment\n"
    "  --tuning T     the tines' notes: c-major (default), g-major, a-minor-pentatonic, or\n"
    "                 note names from tab 1 up, separated by commas (G3,A3,B3,...); without\n"
    "                 it, the tuning kept in the app's settings\n"
    "  --json         print the notes as one JSON object\n"
    "  --wav FILE     record the mix into a WAV file (its path is printed when written)\n"
    "  --voice V      the tines' sound: synth (default), a soundfont (.sf2, .sf3) with a\n"
    "                 preset named or numbered after a colon (its first preset without one),\n"
    "                 or a folder of WAV or FLAC files named by note (C4.wav, F#5.flac);\n"
    "                 without it, the voice kept in the app's settings\n"
    "  --volume V     the master volume, 0 to 1 (default 1)\n"
    "  --room R       how much of a room's reverb is heard, 0 (none, default) to 1\n"
    "  --help         show this text\n";

// Notes sound on this long after the last tap.
constexpr double kTailSeconds = 0.5;

// One note as the listener heard it; the note name is empty when the model's list has none for
// that tine.
struct Played {
  double time;
  int tine; // tab number
  std::string note;
  float strength;
};

// The values a command line starts from. The usage text states the same defaults, so the two have
// to change together.
struct Options {
  int model = 17;
  GestureType gesture = GestureType::PRESS;
  bool raycast = false;
  bool json = false;
  std::vector<Tap> taps;
  std::string script;
  std::string wav;
  // When this is empty, perform leaves the loaded model's notes as they are.
  std::optional<Tuning> tuning;
  SoundOptions sound;
};

// Null when --help was asked for (and printed).
std::optional<Options> parseArgs(std::span<const std::string> args) {
  // The parser and the --taps callback hold references into o, so parsing has to happen while o is
  // alive, before it is returned.
  Options o;
  OptionParser parser(kUsage);
  addModelOption(parser, "--model", o.model);
  parser
      .choice<GestureType>("--gesture", o.gesture,
                           {{"press", GestureType::PRESS},
                            {"swipe", GestureType::SWIPE},
                            {"hybrid", GestureType::HYBRID}})
      .flag("--raycast", o.raycast)
      .flag("--json", o.json)
      .custom("--taps", [&o](const std::string& list) { return parseTapList(list, o.taps); })
      .text("--script", o.script, "a file")
      .text("--wav", o.wav, "a file");
  addTuningOption(parser, o.tuning);
  o.sound.addTo(parser);
  if (!parser.parse(args))
    return std::nullopt;
  // The kept voice and tuning come after parsing, because only then is it known which of them the
  // command line left out.
  o.sound.useKeptVoice();
  useKeptTuning(o.tuning);
  return o;
}

// These are the words --gesture accepts, so the gesture in the JSON can be given back as an
// option. The last return serves a value outside the three cases.
const char* gestureName(GestureType g) {
  switch (g) {
  case GestureType::PRESS:
    return "press";
  case GestureType::SWIPE:
    return "swipe";
  case GestureType::HYBRID:
    return "hybrid";
  }
  return "?";
}

// Null when the recording was not written whole.
std::optional<std::vector<Played>> perform(const Options& o, const std::vector<Tap>& taps) {
  // Declared first and so destroyed last: the controller and the world used below belong to it.
  HeadlessSession session;
  // The sound is applied in two parts, here to the session before a model is loaded and again to
  // the model in the callback below.
  o.sound.applyTo(session);
  NoteController& controller = session.loadModel(o.model, [&](NoteController& model) {
    model.m_GestureType = o.gesture;
    o.sound.applyTo(model);
    if (o.tuning)
      ApplyTuning(model, *o.tuning);
    if (o.raycast) {
      model.UseRaycast = true;
      model.ProxyBehaviours();
    }
  });
  // The written file's path is shared (printed); with --json it goes to stderr, apart from the
  // data.
  session.shareTo(o.json ? std::cerr : std::cout);
  // Recording is started before the taps are handed over and the frames run, so the file holds the
  // performance from its beginning.
  if (!o.wav.empty())
    session.recordMix(o.wav);

  // Marks the end of the scripted part; the tail is counted from here.
  double lastTime = 0;
  for (const Tap& tap : taps) {
    // The session works in frames and in tine indexes from 0, while a tap holds seconds and a tab
    // number from 1, so tab 3 becomes index 2.
    const std::uint64_t frame = session.frameAt(tap.time);
    // The scene's own tines, which a damaged model file may have fewer of than its name says.
    const bool onModel = o.gesture == GestureType::SWIPE
                             ? session.swipe(frame, controller, tap.tine - 1)
                             : session.tap(frame, controller, tap.tine - 1);
    if (!onModel)
      throw UsageError(fmt::format("tine {} is not on the model loaded for --model {} ({} tines)",
                                   tap.tine, o.model, controller.Behaviours().size()));
    lastTime = std::max(lastTime, tap.time);
  }

  std::vector<Played> played;
  const auto tines = controller.Behaviours();
  // Added before the frames run, or the notes they play would be missed. The index counts from 0
  // and is stored as a tab number, so index 2 is kept as tine 3. The name is looked up with a
  // bound and a null check, because the note list may be shorter than the tines or have gaps.
  NoteController::OnNotePlayed(session.world())->add([&](int index) {
    const NoteBehaviour* tine = tines[static_cast<std::size_t>(index)].get();
    const auto& notes = controller.noteList->notes;
    const std::string note = static_cast<std::size_t>(index) < notes.size() && notes[index]
                                 ? notes[static_cast<std::size_t>(index)]->note
                                 : std::string();
    // Time and strength are read while the note is being played, since the clock moves on and a
    // later strike may change the tine's strength.
    played.push_back({session.world().time().time, index + 1, note, tine->strength()});
  });
  // Runs to the last tap and then through the tail, so a last tap at 5 s gives a run of about 5.5
  // s. The tail also leaves time for that last touch to lift.
  session.runUntil(lastTime);
  session.ringOut(kTailSeconds);
  // A failed or damaged file has had its one line from the recorder.
  if (!o.wav.empty() && !session.endRecording().written)
    return std::nullopt;
  return played;
}

void printText(const std::vector<Played>& played) {
  for (const Played& p : played)
    fmt::print("{:.3f} s  tine {}  {}  strength {:.2f}\n", p.time, p.tine, p.note, p.strength);
}

void printJson(const Options& o, const std::vector<Played>& played) {
  DataDocument doc;
  WriteContext context("<stdout>");
  DataOut root = doc.root(context);
  root.member("model").setInteger(o.model);
  root.member("gesture").setString(gestureName(o.gesture));
  root.member("routing").setString(o.raycast ? "ray" : "rectangle");
  DataOut notes = root.member("notes");
  // Made an array before anything is appended, so a performance in which nothing sounded still has
  // a "notes" list, an empty one.
  notes.setEmptyArray();
  for (const Played& p : played) {
    DataOut note = notes.append();
    note.member("time").setNumber(p.time);
    note.member("tine").setInteger(p.tine);
    note.member("note").setString(p.note);
    note.member("strength").setFloat(p.strength);
  }
  std::fputs(doc.dumpOutput().c_str(), stdout);
}

int runPlay(std::span<const std::string> args) {
  // An empty result means that the help text was printed, which counts as success.
  const std::optional<Options> parsed = parseArgs(args);
  if (!parsed)
    return kExitOk;
  const Options& o = *parsed;
  // A copy, because the parsed options are const and the script's taps are added to those of
  // --taps.
  std::vector<Tap> taps = o.taps;
  if (std::string error; !o.script.empty() && !readTapScript(o.script, taps, error))
    throw std::runtime_error(error);
  if (taps.empty())
    throw UsageError("nothing to play: give --taps or --script (see --help)");
  // Checked before a session is made, so a wrong tab number costs no loading. The model that is
  // really loaded is checked again in perform.
  for (const Tap& tap : taps)
    if (tap.tine > o.model)
      throw UsageError(fmt::format("tine {} is not on the {}-tine model", tap.tine, o.model));
  // The sort is stable, so taps at the same time keep the order they were given in: "0.5:3,0:1"
  // with a script line "0 5" plays tine 1, then 5, then 3.
  std::stable_sort(taps.begin(), taps.end(),
                   [](const Tap& a, const Tap& b) { return a.time < b.time; });

  const std::optional<std::vector<Played>> played = perform(o, taps);
  if (!played)
    return kExitFailed;
  if (o.json)
    printJson(o, *played);
  else
    printText(*played);
  return kExitOk;
}

// Its construction at program start is what makes the command known; nothing else here refers to
// runPlay.
const CommandRegistration registration{
    {"play", "play a scripted performance on a model", &runPlay}};

} // namespace

} // namespace kalimba::host::play_command
