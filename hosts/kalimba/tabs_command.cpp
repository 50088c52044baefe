/*
 * Runs the `tabs` command, whose six actions turn text, key scripts, MIDI files or song files into
 * a Tabs object and put it out as a song file, text, MIDI or a picture. runTabs parses the
 * arguments into one Options value, registers the song types and picks the action by its verb.
 * Each action checks its own call, gets its song, and, apart from print and from-midi, passes it
 * through checkPlayable before writing. Errors go two ways: a wrong call throws UsageError out of
 * the command, while work that fails prints one line to stderr and returns kExitFailed.
 */
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "hosts/kalimba/command.h"
#include "hosts/kalimba/lesson_run.h"
#include "hosts/kalimba/model_option.h"
#include "hosts/kalimba/output_file.h"
#include "hosts/kalimba/sheet_picture.h"
#include "hosts/kalimba/song_file.h"
#include "hosts/kalimba/song_midi.h"
#include "hosts/kalimba/tuning_option.h"
#include "hosts/session/option_parser.h"
#include "hosts/session/session.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "midi/midi_file.h"
#include "midi/midi_format_error.h"
#include "midi/midi_writer.h"
#include "platform/audio.h"
#include "platform/core/log.h"
#include "platform/data/asset_types.h"
#include "platform/data/data_context.h"
#include "platform/data/data_document.h"
#include "platform/data/file_ops.h"
#include "platform/input/input.h"
#include "platform/input/scripted_input.h"
#include "platform/io/input_file.h"
#include "platform/physics/box_volume.h"
#include "platform/scene/world.h"
#include "tabs/note_recorder.h"
#include "tabs/tab_sheet.h"
#include "tabs/tabs.h"
#include "tabs/tabs_types.h"

namespace kalimba::host::tabs_command {

namespace {

// The defaults and limits quoted here are plain text, not built from the code. A change to the 11
// tines of make, the 17 of record and fromMidi, the grid in Options or the ranges in parseOptions
// has to be repeated here.
constexpr const char* kUsage =
    "usage: kalimba tabs make --text TEXT --out FILE [--notes 8|10|11|15|17|21] [--name NAME]\n"
    "                         [--allow-unplayable]\n"
    "       kalimba tabs print FILE\n"
    "       kalimba tabs record --keys SCRIPT --out FILE [--notes 8|10|11|15|17|21] [--clear]\n"
    "                           [--allow-unplayable]\n"
    "       kalimba tabs from-midi FILE --out SONG.json [--model 8|10|11|15|17|21] [--track N |\n"
    "                              --channel N] [--transpose auto|N] [--grid 1/8|1/16]\n"
    "                              [--tuning T]\n"
    "       kalimba tabs to-midi SONG --out FILE.mid\n"
    "       kalimba tabs sheet SONG --out FILE.svg|FILE.png\n\n"
    "Writes and reads tab song assets. The text form lists the steps separated by ',', the tab\n"
    "numbers of one step separated by '-'; an empty step is a rest: \"1,3-5,,10\".\n\n"
    "  make     writes a new song from the text form (--notes: tines of the model, default 11)\n"
    "  print    prints a song in the text form (skip, useTime and step times are not shown)\n"
    "  record   plays a key script into the tab recorder on an instrument of --notes tines\n"
    "           (default: the song's own count, else 17) and saves the song. An existing FILE\n"
    "           is edited in place: recording appends to it unless --clear is given.\n"
    "  from-midi  turns a Standard MIDI File's melody into a song for the --model (default 17)\n"
    "           in the --tuning (default: the app's kept tuning, else c-major): the --track\n"
    "           N (as `kalimba midi` counts them), every note of --channel N (1-16), or else\n"
    "           the track with the most notes in the model's range (the percussion channel\n"
    "           10 left out). --transpose auto (default) takes the shift in semitones that\n"
    "           puts the most notes on the tines;\n"
    "           notes off the tuning move by octaves onto a tine where one has their name, the\n"
    "           rest are dropped. Starts snap to the --grid (default 1/16); notes on one grid\n"
    "           step make a chord. Prints what it kept, moved and dropped. The file may\n"
    "           hold up to 4 MB, the song up to 50000 steps and an hour; --out is not FILE.\n"
    "  to-midi  writes a song as a format 1 MIDI file, a quarter note to a default step: a\n"
    "           skip step's notes start with the next step's, a rest is a step of silence, a\n"
    "           useTime step lasts its time\n"
    "  sheet    draws a song as tablature: the tines as columns as on the instrument, time\n"
    "           running upward, as SVG or, through the renderer, PNG\n"
    "  SONG of to-midi and sheet is a song of the lesson by file stem (ode_to_joy) or index,\n"
    "           or the path of a song file (one ending in .json)\n\n"
    "A song needs at least one step, and every tab number from 1 to its count of tines; a song\n"
    "with numbers its model cannot play is refused, or only warned about with\n"
    "--allow-unplayable.\n\n"
    "A key script is a list of FRAME:KEY events separated by spaces, frames counted from 1 at\n"
    "1/64 s each. KEY is alt, shift, space or a digit 0-9: alone it is pressed for one frame,\n"
    "KEY+ holds it down from that frame, KEY- lets it go. For example\n"
    "  \"1:1 3:shift+ 4:5 5:shift- 7:alt+ 8:1 9:3 10:alt- 12:space\"\n"
    "records [1], [15], the chord [1, 3] and a rest.\n";

// Leaves by exception, so callers need no return after it, and runTabs can end on it without a
// value.
[[noreturn]] void usage(const std::string& what) {
  throw UsageError(what + " (see --help)");
}

// Returns the exit code rather than exiting, so an action writes `return failed(...)` and its
// locals are still destroyed.
int failed(const std::string& what) {
  std::fprintf(stderr, "kalimba tabs: %s\n", what.c_str());
  return kExitFailed;
}

// One value serves all the actions. An empty optional means the option was not given, which lets
// an action refuse an option that belongs to another one and choose its own default for a shared
// one: without --notes, make takes 11 tines and record 17 for a new song.
struct Options {
  std::string verb;
  std::vector<std::string> files;
  std::optional<std::string> text, out, keys, name;
  std::optional<int> notes;
  std::optional<int> model, track, channel, transpose;
  // Grid steps in one beat: 1/16 gives 4, 1/8 gives 2.
  int gridPerBeat = 4;
  std::optional<Tuning> tuning;
  bool clear = false;
  bool allowUnplayable = false;
};

// Null when --help was asked for (and printed).
std::optional<Options> parseOptions(std::span<const std::string> args) {
  Options o;
  std::vector<std::string> operands;
  // The parser is told where to put the values now and fills them in during parse(), so `o` and
  // `operands` have to stay alive and in place until then.
  OptionParser parser(kUsage);
  addModelOption(parser, "--notes", o.notes);
  addModelOption(parser, "--model", o.model);
  parser.text("--text", o.text)
      .text("--out", o.out, "a file")
      .text("--keys", o.keys)
      .text("--name", o.name)
      .flag("--clear", o.clear)
      .flag("--allow-unplayable", o.allowUnplayable)
      .custom("--track",
              [&o](const std::string& v) -> std::string {
                // The track counts from 0, as the import's index does. A value that does not read
                // leaves the optional empty, and the text returned makes the parser refuse it.
                o.track = readWholeNumber(v, {0, 65535, false, ""});
                return o.track ? "" : "expected a track number from 0";
              })
      .custom("--channel",
              [&o](const std::string& v) -> std::string {
                // Counted from 1 to 16 for the user; fromMidi takes 1 off, as the import counts
                // from 0.
                o.channel = readWholeNumber(v, {1, 16, false, ""});
                return o.channel ? "" : "expected a channel from 1 to 16";
              })
      .custom("--transpose",
              [&o](const std::string& v) -> std::string {
                if (v == "auto") {
                  // `auto` is stored as no value, the same as leaving the option out, and the
                  // import then picks the shift itself. An explicit 0 is a value, so it is not the
                  // same as auto.
                  o.transpose.reset();
                  return "";
                }
                o.transpose = readWholeNumber(v, {-48, 48, false, ""});
                return o.transpose ? "" : "expected auto or semitones from -48 to 48";
              })
      .choice<int>("--grid", o.gridPerBeat, {{"1/8", 2}, {"1/16", 4}})
      .operands(operands);
  addTuningOption(parser, o.tuning);
  if (!parser.parse(args))
    return std::nullopt;
  // Checked once everything is parsed, because the two options may come in either order.
  if (o.track && o.channel)
    throw UsageError("--track and --channel exclude each other");
  // The first operand is the action and the rest are its files: `print a.json` gives the verb
  // print and one file. With no operand the verb stays empty, which runTabs reports as a missing
  // action.
  if (!operands.empty()) {
    o.verb = operands.front();
    o.files.assign(operands.begin() + 1, operands.end());
  }
  return o;
}

// Writes the song to --out and says what it holds; a failure to write fails the command.
int writeSongOut(const std::string& out, const Tabs& song) {
  try {
    writeSongFile(out, song);
  } catch (const std::exception& e) {
    return failed(out + ": cannot write: " + e.what());
  }
  std::printf("wrote %s: %zu steps for %d tines\n", out.c_str(), song.tabs.size(), song.totalNotes);
  return kExitOk;
}

// Throws UsageError when the path names a folder, a FIFO, a device or a file over the limit.
void checkSongFile(const std::string& path) {
  try {
    // A path that is no regular input is a mistake in the call and becomes a UsageError; a file
    // that is merely missing is left to the loader, whose message the action prints through
    // failed().
    checkInputFile(path);
  } catch (const NotAnInputFile& e) {
    throw UsageError("'" + path + "' " + e.what());
  } catch (const InputFileError&) {
    // Missing or unreadable: the song loader says so.
  }
}

// Refuses a song with no step (loading has refused numbers no offset brings onto a tine); a tab
// number the song's model has no tine for is refused too, or when `allowUnplayable` only warned
// about. `what` names where the steps came from, `doing` what was to be done with the song.
// Returns the exit code of a refusal, or nothing.
std::optional<int> checkPlayable(const Tabs& song, const std::string& what, bool allowUnplayable,
                                 const char* doing = "save") {
  // This refusal stands even with allowUnplayable, which covers numbers off the model and not a
  // song without steps.
  if (song.tabs.empty())
    return failed(what + ": the song has no step; nothing to " + doing);

  // Counts steps, not numbers, since the inner loop stops at a step's first bad one. On 11 tines
  // the steps {1}, {12, 13}, {14} give bad = 2, and the message names step 2 with tab 12.
  std::size_t bad = 0;
  std::string first;
  for (std::size_t i = 0; i < song.tabs.size(); ++i) {
    for (const std::int32_t n : song.tabs[i].TabNumsInts) {
      // Tab numbers start at 1, so 0 and negative numbers are as unplayable as those past
      // totalNotes. A rest has no numbers and passes.
      if (n >= 1 && n <= song.totalNotes)
        continue;
      if (bad++ == 0)
        first = fmt::format("{}: step {} plays tab {}, which the {}-tine model does not have "
                            "(tabs 1 to {})",
                            what, i + 1, n, song.totalNotes, song.totalNotes);
      break;
    }
  }
  if (bad == 0)
    return std::nullopt;
  if (bad > 1)
    first += fmt::format("; {} steps in all cannot be played", bad);
  if (!allowUnplayable)
    return failed(first + " (--allow-unplayable keeps them)");
  // The warning goes to stderr and nothing is returned, which tells the caller to carry on with
  // the song unchanged.
  std::fprintf(stderr, "kalimba tabs: warning: %s\n", first.c_str());
  return std::nullopt;
}

// Builds and checks the whole song in memory before writeSongOut runs, so a text that is refused
// leaves an existing --out file as it was.
int make(const Options& o) {
  if (!o.text || !o.out || !o.files.empty() || o.keys || o.clear)
    usage("make takes --text TEXT --out FILE [--notes N] [--name NAME]");
  Tabs song;
  song.totalNotes = o.notes.value_or(11);
  if (o.name)
    song.Name = *o.name;
  // As in the recorder, an empty text makes no steps (refused below).
  if (!o.text->empty()) {
    try {
      // Needs song.totalNotes, so the count is set above. "1,3-5,,10" appends four steps: tab 1,
      // the chord 3 and 5, a rest, and tab 10.
      appendTextForm(*o.text, song.tabs, song.totalNotes);
    } catch (const TabFormatError& e) {
      return failed("--text: " + std::string(e.what()));
    }
  }
  if (const std::optional<int> refused = checkPlayable(song, "--text", o.allowUnplayable))
    return *refused;
  return writeSongOut(*o.out, song);
}

int print(const Options& o) {
  if (o.files.size() != 1 || o.text || o.out || o.keys || o.notes || o.name || o.clear ||
      o.allowUnplayable)
    usage("print takes one FILE");
  // Kept outside the try below, so its UsageError leaves the command instead of being turned into
  // a plain failure.
  checkSongFile(o.files[0]);
  std::shared_ptr<Tabs> song;
  try {
    song = readSongFile(o.files[0]);
  } catch (const std::exception& e) {
    return failed(e.what());
  }
  // The text form alone goes to stdout and the note about timing to stderr, so redirected output
  // holds nothing but the song.
  std::printf("%s\n", textForm(song->tabs).c_str());
  std::size_t timed = 0;
  // The sum adds the result of the whole condition, so a step with both skip and useTime counts
  // once.
  for (const TabInfo& step : song->tabs)
    timed += step.skip || step.useTime ? 1 : 0;
  if (timed > 0)
    std::fprintf(stderr,
                 "kalimba tabs: note: %zu steps use skip or useTime, which the text form "
                 "does not show\n",
                 timed);
  return kExitOk;
}

// Frames of a key script: up to an hour of 1/64 s frames, like any run.
constexpr NumberRange kKeyFrame{1, kRunSeconds.max * 64, false, ""};

// One change of one key: from `frame` on it is down when `held` is true and up when it is false,
// until a later event for the same key.
struct KeyEvent {
  std::uint64_t frame;
  Key key;
  bool held;
};

// Names are matched exactly, in lower case; anything else, an empty name included, gives nothing,
// and parseKeyScript turns that into an error.
std::optional<Key> keyNamed(std::string_view name) {
  if (name == "alt")
    return Key::LeftAlt;
  if (name == "shift")
    return Key::LeftShift;
  if (name == "space")
    return Key::Space;
  // Relies on the digit keys following Alpha0 in order: '3' becomes Alpha0 + 3.
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (name[0] - '0'));
  return std::nullopt;
}

// Throws std::invalid_argument naming the event that does not read.
std::vector<KeyEvent> parseKeyScript(std::string_view script) {
  std::vector<KeyEvent> events;
  std::size_t at = 0;
  while (at < script.size()) {
    // Commas part events just as blanks do, and a run of separators counts as one, so an empty
    // script gives no events and no error.
    if (script[at] == ' ' || script[at] == '\t' || script[at] == '\n' || script[at] == ',') {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < script.size() && script[end] != ' ' && script[end] != '\t' &&
           script[end] != '\n' && script[end] != ',')
      ++end;
    const std::string_view event = script.substr(at, end - at);
    const auto bad = [&](const std::string& why) {
      return std::invalid_argument("--keys: event " + std::to_string(events.size() + 1) + " '" +
                                   std::string(event) + "': " + why);
    };
    const std::size_t colon = event.find(':');
    if (colon == std::string_view::npos)
      throw bad("expected FRAME:KEY");
    // The range stops a script from asking for more than an hour of frames, since record steps the
    // world through every frame up to the last event.
    const std::optional<int> frameNumber = readWholeNumber(event.substr(0, colon), kKeyFrame);
    if (!frameNumber)
      throw bad(fmt::format("the frame is not a whole number from 1 to {}", kKeyFrame.max));
    const auto frame = static_cast<std::uint64_t>(*frameNumber);
    std::string_view name = event.substr(colon + 1);
    // Holds the trailing + or -, or 0 for a plain tap. The sign is cut off before the name is
    // looked up: "3:shift+" leaves "shift" with change '+', which adds one event, down at frame 3.
    char change = 0;
    if (!name.empty() && (name.back() == '+' || name.back() == '-')) {
      change = name.back();
      name.remove_suffix(1);
    }
    const std::optional<Key> key = keyNamed(name);
    if (!key)
      throw bad("the key is not alt, shift, space or a digit");
    if (change == 0) {
      // A tap takes two events, down and up one frame later: "4:5" presses digit 5 at frame 4 and
      // lets it go at frame 5.
      events.push_back({frame, *key, true});
      events.push_back({frame + 1, *key, false});
    } else {
      events.push_back({frame, *key, change == '+'});
    }
    at = end;
  }
  return events;
}

// A headless instrument of `count` tines in a row, each with a short silent clip: enough for the
// recorder to sound every step it records.
NoteController& buildInstrument(World& world, int count) {
  SceneObject& root = world.createObject("kalimba");
  NoteController& controller = root.addComponent<NoteController>();
  controller.NoteNums = count;
  controller.noteList = std::make_shared<NoteList>();
  // One channel of 4800 zero samples at 48000 a second, a tenth of a second of silence. All the
  // tines share this one clip.
  const auto clip = Clip::Create("tine", 1, 48000, std::vector<float>(4800, 0.0f));
  // The clip list and the tine objects grow in the same pass, so both hold `count` entries in the
  // same order, matching NoteNums.
  for (int i = 0; i < count; ++i) {
    controller.noteList->notes.push_back(std::make_shared<ClipAsset>(ClipAsset{"", 0.5f, 0, clip}));
    SceneObject& tine = world.createObject("tine" + std::to_string(i), &root);
    // Tines stand one unit apart and their boxes are 0.8 wide, which leaves a gap of 0.2, so
    // neighbouring boxes do not overlap.
    tine.transform().setLocalPosition({static_cast<float>(i), 0, 10});
    tine.addComponent<BoxVolume>().size = {0.8f, 4, 0.5f};
    tine.addComponent<NoteBehaviour>();
  }
  return controller;
}

// Replays the key script, frame by frame, through a headless session into a NoteRecorder, then
// checks and saves the song. The recorder is handed the same shared Tabs that is held here, so
// what it records shows up in `song` with no copying back.
int record(const Options& o) {
  if (!o.keys || !o.out || !o.files.empty() || o.text || o.name)
    usage("record takes --keys SCRIPT --out FILE [--notes N] [--clear]");
  std::vector<KeyEvent> events;
  try {
    events = parseKeyScript(*o.keys);
  } catch (const std::invalid_argument& e) {
    return failed(e.what());
  }

  std::shared_ptr<Tabs> song;
  // Kept in a variable because it is needed twice: to choose between loading and starting afresh,
  // and later to name the file or --keys as the source of a number that cannot be played.
  const bool editing = std::filesystem::exists(*o.out);
  if (editing) {
    checkSongFile(*o.out);
    try {
      song = readSongFile(*o.out);
    } catch (const std::exception& e) {
      return failed(e.what());
    }
  } else {
    song = std::make_shared<Tabs>();
    song->totalNotes = o.notes.value_or(17);
  }
  // For an existing file --notes sets the size of the instrument played and leaves the loaded
  // song's own totalNotes alone, and checkPlayable goes by the latter. With a 17-tine song and
  // --notes 8, eight tines are built but numbers up to 17 still pass.
  const int tines = o.notes.value_or(song->totalNotes);

  // Worker jobs inline: the log lines come in a fixed order.
  HeadlessSession session({.step = 1.0 / 64.0, .workerThreads = 0});
  World& world = session.world();
  std::uint64_t lastFrame = 0;
  for (const KeyEvent& e : events) {
    // All the key changes are handed over with their frame numbers before the first step, so the
    // loop further down has only to advance the world.
    session.input().setKey(e.frame, e.key, e.held);
    // A maximum rather than the last entry, because a script may list its frames out of order.
    lastFrame = std::max(lastFrame, e.frame);
  }

  // The lines carry the frame number, so log output and the tines that sound can be read as one
  // sequence on stdout.
  const Log::Sink previous = Log::setSink([&world](const LogLine& line) {
    std::printf("frame %llu: %s%s\n", static_cast<unsigned long long>(world.time().frameCount),
                line.level == LogLevel::Error ? "error: " : "", line.text.c_str());
  });
  // The sink above refers to `world`, so it must be gone before the session is. Locals are
  // destroyed in reverse order: this guard, declared after `session` and `previous`, puts the old
  // sink back while both are still alive, on every return below and on an exception too.
  struct RestoreLog {
    const Log::Sink& sink;
    ~RestoreLog() { Log::setSink(sink); }
  } restore{previous};

  NoteRecorder* recorder = nullptr;
  world.loadScene("record", [&](Scene&) {
    buildInstrument(world, tines);
    recorder = &world.createObject("recorder").addComponent<NoteRecorder>();
    recorder->tabs = song;
    recorder->Clear = o.clear;
  });
  // The event carries an index from 0; adding 1 makes the printed number match the tab numbers.
  NoteController::OnNotePlayed(world)->add([&world](int index) {
    std::printf("frame %llu: tine %d sounds\n",
                static_cast<unsigned long long>(world.time().frameCount), index + 1);
  });
  // One frame past the last event, so a key let go there is seen going up.
  while (world.time().frameCount <= lastFrame)
    world.step();

  // Printed before the check, so the steps can be seen even when the song is then refused. The
  // count covers the whole song, including steps an edited file already had if they were not
  // cleared.
  std::printf("recorded %zu steps: %s\n", song->tabs.size(), textForm(song->tabs).c_str());
  // The keys play only tines of the instrument; a number out of the model came with the file.
  if (const std::optional<int> refused = checkPlayable(
          *song, editing && !o.clear ? *o.out : std::string("--keys"), o.allowUnplayable))
    return *refused;
  try {
    writeSongFile(*o.out, *song);
  } catch (const std::exception& e) {
    return failed(*o.out + ": cannot write: " + e.what());
  }
  std::printf("wrote %s\n", o.out->c_str());
  return kExitOk;
}

// True when `out` names the file at `in` (through another spelling or a link too).
bool sameFile(const std::string& in, const std::string& out) {
  // The form taking an error_code reports trouble instead of throwing. An --out that does not
  // exist yet therefore counts as a different file.
  std::error_code error;
  return std::filesystem::equivalent(in, out, error) && !error;
}

// Gathers the options for the import, lets ReadMidiSong choose and fit the melody, and saves the
// result. checkPlayable is not called here: the import says in `refused` when a song is not to be
// written.
int fromMidi(const Options& o) {
  if (o.files.size() != 1 || !o.out || o.text || o.keys || o.notes || o.clear)
    usage("from-midi takes one FILE and --out SONG.json");
  const std::string& path = o.files[0];
  // Tested before anything is read, as saving the song would otherwise replace the MIDI file it
  // came from.
  if (sameFile(path, *o.out))
    usage("from-midi: --out " + *o.out + " is the MIDI file itself; name another file");
  MidiImportOptions import;
  import.tines = o.model.value_or(17);
  // Order of choice: an explicit --tuning, then the tuning kept by the app, then C major. A copy
  // is filled in because `o` is const.
  std::optional<Tuning> tuning = o.tuning;
  useKeptTuning(tuning);
  import.tuning = tuning.value_or(Tuning::CMajor());
  import.track = o.track;
  // The import counts channels from 0, so --channel 10 becomes 9. Without the option the field
  // stays empty and the import is free to pick a track.
  if (o.channel)
    import.channel = *o.channel - 1;
  import.transpose = o.transpose;
  import.gridPerBeat = o.gridPerBeat;
  import.fallbackName = std::filesystem::path(path).stem().string();
  if (o.name)
    import.fallbackName = *o.name;
  MidiSong read;
  try {
    read = ReadMidiSong(path, import);
  } catch (const std::exception& e) {
    return failed(e.what());
  }
  // fallbackName is used only when the file has no name of its own, so an explicit --name is set
  // again here over whatever was read.
  if (o.name)
    read.song.Name = *o.name;
  // The report comes before the refusal, so a song with no note kept still shows what the fit did
  // with the notes.
  std::printf("%s: %s\n", path.c_str(), read.report.line().c_str());
  if (!read.refused.empty())
    return failed(read.refused);
  return writeSongOut(*o.out, read.song);
}

// The shared first half of to-midi and sheet: checks the call and the ending of --out, then loads
// the song. It throws UsageError for a wrong call and lets the loader's exceptions through, so
// callers have to tell the two apart.
std::shared_ptr<Tabs> readSongOperand(const Options& o, const char* verb,
                                      std::initializer_list<const char*> endings) {
  if (o.files.size() != 1 || !o.out || o.text || o.keys || o.notes || o.clear || o.model ||
      o.track || o.channel || o.tuning)
    usage(std::string(verb) + " takes one SONG and --out FILE");
  // Endings are compared letter for letter, so "song.MID" does not pass for ".mid".
  bool known = false;
  for (const char* ending : endings)
    known = known || o.out->ends_with(ending);
  // The message names the first two endings of the list, so the list must not be empty, and a
  // third would be accepted without being mentioned.
  if (!known)
    usage(std::string(verb) + ": --out must end in " + *endings.begin() +
          (endings.size() > 1 ? std::string(" or ") + *(endings.begin() + 1) : std::string()));
  // A shipped song by name or index, as `lesson` takes it; else a file of the user's.
  const std::string& song = o.files[0];
  // Only a path is checked as a file; the stem or index of a shipped song goes straight to
  // readLessonSong.
  if (namesSongFile(song))
    checkSongFile(song);
  return readLessonSong(song);
}

int toMidi(const Options& o) {
  std::shared_ptr<Tabs> song;
  try {
    // UsageError is passed on ahead of the general handler, which would otherwise report a wrong
    // call as failed work with a different exit.
    song = readSongOperand(o, "to-midi", {".mid", ".midi"});
  } catch (const UsageError&) {
    throw;
  } catch (const std::exception& e) {
    return failed(e.what());
  }
  // Numbers past the model sound their wrapped tine, as the player plays them: said, not refused.
  if (const std::optional<int> refused = checkPlayable(*song, o.files[0], true, "write"))
    return *refused;
  MidiFile file;
  // The song is turned into MIDI events in memory first; only the write that follows is reported
  // as "cannot write".
  ExportSongMidi(*song, file);
  try {
    MidiWriter::WriteFile(file, *o.out);
  } catch (const std::exception& e) {
    return failed(*o.out + ": cannot write: " + e.what());
  }
  std::printf("wrote %s: %zu steps, format 1, %d ticks a quarter note\n", o.out->c_str(),
              song->tabs.size(), int(file.timeDivision));
  return kExitOk;
}

int sheet(const Options& o) {
  std::shared_ptr<Tabs> song;
  try {
    song = readSongOperand(o, "sheet", {".svg", ".png"});
  } catch (const UsageError&) {
    throw;
  } catch (const std::exception& e) {
    return failed(e.what());
  }
  // With `true`, numbers past the model cost a warning, and a song without steps is the one case
  // still refused here.
  if (const std::optional<int> refused = checkPlayable(*song, o.files[0], true, "draw"))
    return *refused;
  // A picture is drawn through a GL context: its file is checked before one is made.
  if (const std::string problem = outputProblem(*o.out); !problem.empty())
    return failed(*o.out + ": cannot write: " + problem);
  // The first layout uses the default height and is the one an SVG keeps. For a PNG wider than
  // kLargestSheetPicture the loop lays the song out again at heights of 1500, 2000 and so on,
  // until the width fits or the next height would pass the same limit.
  TabSheet layout = TabSheet::Layout(*song);
  // A picture has a largest side: a long song gets taller pages rather than more of them.
  for (float height = 1500;
       o.out->ends_with(".png") && layout.width > float(kLargestSheetPicture) &&
       height <= float(kLargestSheetPicture);
       height += 500)
    layout = TabSheet::Layout(*song, height);
  try {
    // readSongOperand has let through only .svg and .png, so everything else here is a PNG.
    if (o.out->ends_with(".svg"))
      writeFileAtomically(*o.out, layout.Svg());
    else
      DrawTabSheetPng(layout, *o.out);
  } catch (const std::exception& e) {
    return failed(*o.out + ": cannot write: " + e.what());
  }
  std::printf("wrote %s: %zu note heads in %zu columns\n", o.out->c_str(), layout.heads.size(),
              layout.columns.size());
  return kExitOk;
}

int runTabs(std::span<const std::string> args) {
  const std::optional<Options> parsed = parseOptions(args);
  // Asking for --help is no error: the text has been printed, so the command ends with success.
  if (!parsed)
    return kExitOk;
  const Options& o = *parsed;
  // Done before the choice of action, so the song types are registered by the time any action
  // reads or writes a song.
  registerTabsTypes();
  if (o.verb == "make")
    return make(o);
  if (o.verb == "print")
    return print(o);
  if (o.verb == "record")
    return record(o);
  if (o.verb == "from-midi")
    return fromMidi(o);
  if (o.verb == "to-midi")
    return toMidi(o);
  if (o.verb == "sheet")
    return sheet(o);
  // Reached when no verb matched. An empty verb means there was no operand, so it gets its own
  // message listing the actions.
  usage(o.verb.empty() ? "missing make, print, record, from-midi, to-midi or sheet"
                       : "unknown action '" + o.verb + "'");
}

// Constructed at program start, which ties the name "tabs" and its one-line summary to runTabs; no
// other line here refers to runTabs.
const CommandRegistration registration{
    {"tabs", "make, print, record, import, export or draw a tab song", &runTabs}};

} // namespace

} // namespace kalimba::host::tabs_command
