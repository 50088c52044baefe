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
#include "hosts/session/option_parser.h"
#include "hosts/session/session.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/audio.h"
#include "platform/core/log.h"
#include "platform/data/asset_types.h"
#include "platform/data/assets.h"
#include "platform/data/data_context.h"
#include "platform/data/data_document.h"
#include "platform/data/data_error.h"
#include "platform/data/file_ops.h"
#include "platform/input/input.h"
#include "platform/input/scripted_input.h"
#include "platform/io/input_file.h"
#include "platform/physics/box_volume.h"
#include "platform/scene/world.h"
#include "tabs/note_recorder.h"
#include "tabs/tabs.h"
#include "tabs/tabs_types.h"

namespace kalimba::host::tabs_command {

namespace {

constexpr const char* kUsage =
    "usage: kalimba tabs make --text TEXT --out FILE [--notes 11|15|17] [--name NAME]\n"
    "                         [--allow-unplayable]\n"
    "       kalimba tabs print FILE\n"
    "       kalimba tabs record --keys SCRIPT --out FILE [--notes 11|15|17] [--clear]\n"
    "                           [--allow-unplayable]\n\n"
    "Writes and reads tab song assets. The text form lists the steps separated by ',', the tab\n"
    "numbers of one step separated by '-'; an empty step is a rest: \"1,3-5,,10\".\n\n"
    "  make     writes a new song from the text form (--notes: tines of the model, default 11)\n"
    "  print    prints a song in the text form (skip, useTime and step times are not shown)\n"
    "  record   plays a key script into the tab recorder on an instrument of --notes tines\n"
    "           (default: the song's own count, else 17) and saves the song. An existing FILE\n"
    "           is edited in place: recording appends to it unless --clear is given.\n\n"
    "A song needs at least one step, and every tab number from 1 to its count of tines; a song\n"
    "with numbers its model cannot play is refused, or only warned about with\n"
    "--allow-unplayable.\n\n"
    "A key script is a list of FRAME:KEY events separated by spaces, frames counted from 1 at\n"
    "1/64 s each. KEY is alt, shift, space or a digit 0-9: alone it is pressed for one frame,\n"
    "KEY+ holds it down from that frame, KEY- lets it go. For example\n"
    "  \"1:1 3:shift+ 4:5 5:shift- 7:alt+ 8:1 9:3 10:alt- 12:space\"\n"
    "records [1], [15], the chord [1, 3] and a rest.\n";

[[noreturn]] void usage(const std::string& what) {
  throw UsageError(what + " (see --help)");
}

int failed(const std::string& what) {
  std::fprintf(stderr, "kalimba tabs: %s\n", what.c_str());
  return kExitFailed;
}

struct Options {
  std::string verb;
  std::vector<std::string> files;
  std::optional<std::string> text, out, keys, name;
  std::optional<int> notes;
  bool clear = false;
  bool allowUnplayable = false;
};

// Null when --help was asked for (and printed).
std::optional<Options> parseOptions(std::span<const std::string> args) {
  Options o;
  std::vector<std::string> operands;
  OptionParser parser(kUsage);
  parser.text("--text", o.text)
      .text("--out", o.out, "a file")
      .text("--keys", o.keys)
      .text("--name", o.name)
      .choice<std::optional<int>>("--notes", o.notes, {{"11", 11}, {"15", 15}, {"17", 17}})
      .flag("--clear", o.clear)
      .flag("--allow-unplayable", o.allowUnplayable)
      .operands(operands);
  if (!parser.parse(args))
    return std::nullopt;
  if (!operands.empty()) {
    o.verb = operands.front();
    o.files.assign(operands.begin() + 1, operands.end());
  }
  return o;
}

// The same bytes Assets::save writes, at any path.
void writeSong(const std::string& path, const Tabs& song) {
  const AssetTypes::Type* type = AssetTypes::find(typeid(Tabs));
  DataDocument doc;
  WriteContext context(path);
  DataOut root = doc.root(context);
  root.member("type").setString(type->name);
  DataOut fields = root.member("fields");
  type->fields.write(fields, &song);
  writeFileAtomically(path, doc.dump());
}

// Throws UsageError when the path names a folder, a FIFO, a device or a file over the limit.
void checkSongFile(const std::string& path) {
  try {
    checkInputFile(path);
  } catch (const NotAnInputFile& e) {
    throw UsageError("'" + path + "' " + e.what());
  } catch (const InputFileError&) {
    // Missing or unreadable: the song loader says so.
  }
}

// Throws std::runtime_error naming the file as given and, where known, the field.
std::shared_ptr<Tabs> readSong(const std::string& path) {
  const std::filesystem::path p = std::filesystem::absolute(path);
  const std::string name = p.filename().string();
  Assets assets(p.parent_path());
  try {
    return assets.load<Tabs>(name);
  } catch (const DataError& e) {
    // The asset store names the file relative to its folder; say it as the user did.
    std::string what = e.what();
    if (what.starts_with(name))
      what.replace(0, name.size(), path);
    throw std::runtime_error(what);
  }
}

// Refuses a song with no step; a tab number the song's model has no tine for is refused too, or
// with --allow-unplayable only warned about. `what` names where the steps came from. Returns
// the exit code of a refusal, or nothing.
std::optional<int> checkPlayable(const Tabs& song, const std::string& what, const Options& o) {
  if (song.tabs.empty())
    return failed(what + ": the song has no step; nothing to save");
  std::size_t bad = 0;
  std::string first;
  for (std::size_t i = 0; i < song.tabs.size(); ++i) {
    for (const std::int32_t n : song.tabs[i].TabNumsInts) {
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
  if (!o.allowUnplayable)
    return failed(first + " (--allow-unplayable keeps them)");
  std::fprintf(stderr, "kalimba tabs: warning: %s\n", first.c_str());
  return std::nullopt;
}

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
      appendTextForm(*o.text, song.tabs, song.totalNotes);
    } catch (const TabFormatError& e) {
      return failed("--text: " + std::string(e.what()));
    }
  }
  if (const std::optional<int> refused = checkPlayable(song, "--text", o))
    return *refused;
  try {
    writeSong(*o.out, song);
  } catch (const std::exception& e) {
    return failed(*o.out + ": cannot write: " + e.what());
  }
  std::printf("wrote %s: %zu steps for %d tines\n", o.out->c_str(), song.tabs.size(),
              song.totalNotes);
  return kExitOk;
}

int print(const Options& o) {
  if (o.files.size() != 1 || o.text || o.out || o.keys || o.notes || o.name || o.clear ||
      o.allowUnplayable)
    usage("print takes one FILE");
  checkSongFile(o.files[0]);
  std::shared_ptr<Tabs> song;
  try {
    song = readSong(o.files[0]);
  } catch (const std::exception& e) {
    return failed(e.what());
  }
  std::printf("%s\n", textForm(song->tabs).c_str());
  std::size_t timed = 0;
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

struct KeyEvent {
  std::uint64_t frame;
  Key key;
  bool held;
};

std::optional<Key> keyNamed(std::string_view name) {
  if (name == "alt")
    return Key::LeftAlt;
  if (name == "shift")
    return Key::LeftShift;
  if (name == "space")
    return Key::Space;
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (name[0] - '0'));
  return std::nullopt;
}

// Throws std::invalid_argument naming the event that does not read.
std::vector<KeyEvent> parseKeyScript(std::string_view script) {
  std::vector<KeyEvent> events;
  std::size_t at = 0;
  while (at < script.size()) {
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
    const std::optional<int> frameNumber = readWholeNumber(event.substr(0, colon), kKeyFrame);
    if (!frameNumber)
      throw bad(fmt::format("the frame is not a whole number from 1 to {}", kKeyFrame.max));
    const auto frame = static_cast<std::uint64_t>(*frameNumber);
    std::string_view name = event.substr(colon + 1);
    char change = 0;
    if (!name.empty() && (name.back() == '+' || name.back() == '-')) {
      change = name.back();
      name.remove_suffix(1);
    }
    const std::optional<Key> key = keyNamed(name);
    if (!key)
      throw bad("the key is not alt, shift, space or a digit");
    if (change == 0) {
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
  const auto clip = Clip::Create("tine", 1, 48000, std::vector<float>(4800, 0.0f));
  for (int i = 0; i < count; ++i) {
    controller.noteList->notes.push_back(std::make_shared<ClipAsset>(ClipAsset{"", 0.5f, 0, clip}));
    SceneObject& tine = world.createObject("tine" + std::to_string(i), &root);
    tine.transform().setLocalPosition({static_cast<float>(i), 0, 10});
    tine.addComponent<BoxVolume>().size = {0.8f, 4, 0.5f};
    tine.addComponent<NoteBehaviour>();
  }
  return controller;
}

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
  const bool editing = std::filesystem::exists(*o.out);
  if (editing) {
    checkSongFile(*o.out);
    try {
      song = readSong(*o.out);
    } catch (const std::exception& e) {
      return failed(e.what());
    }
  } else {
    song = std::make_shared<Tabs>();
    song->totalNotes = o.notes.value_or(17);
  }
  const int tines = o.notes.value_or(song->totalNotes);

  // Worker jobs inline: the log lines come in a fixed order.
  HeadlessSession session({.step = 1.0 / 64.0, .workerThreads = 0});
  World& world = session.world();
  std::uint64_t lastFrame = 0;
  for (const KeyEvent& e : events) {
    session.input().setKey(e.frame, e.key, e.held);
    lastFrame = std::max(lastFrame, e.frame);
  }

  const Log::Sink previous = Log::setSink([&world](const LogLine& line) {
    std::printf("frame %llu: %s%s\n", static_cast<unsigned long long>(world.time().frameCount),
                line.level == LogLevel::Error ? "error: " : "", line.text.c_str());
  });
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
  NoteController::OnNotePlayed(world)->add([&world](int index) {
    std::printf("frame %llu: tine %d sounds\n",
                static_cast<unsigned long long>(world.time().frameCount), index);
  });
  // One frame past the last event, so a key let go there is seen going up.
  while (world.time().frameCount <= lastFrame)
    world.step();

  std::printf("recorded %zu steps: %s\n", song->tabs.size(), textForm(song->tabs).c_str());
  // The keys play only tines of the instrument; a number out of the model came with the file.
  if (const std::optional<int> refused =
          checkPlayable(*song, editing && !o.clear ? *o.out : std::string("--keys"), o))
    return *refused;
  try {
    writeSong(*o.out, *song);
  } catch (const std::exception& e) {
    return failed(*o.out + ": cannot write: " + e.what());
  }
  std::printf("wrote %s\n", o.out->c_str());
  return kExitOk;
}

int runTabs(std::span<const std::string> args) {
  const std::optional<Options> parsed = parseOptions(args);
  if (!parsed)
    return kExitOk;
  const Options& o = *parsed;
  registerTabsTypes();
  if (o.verb == "make")
    return make(o);
  if (o.verb == "print")
    return print(o);
  if (o.verb == "record")
    return record(o);
  usage(o.verb.empty() ? "missing make, print or record" : "unknown action '" + o.verb + "'");
}

const CommandRegistration registration{
    {"tabs", "make, print or record a tab song asset", &runTabs}};

} // namespace

} // namespace kalimba::host::tabs_command
