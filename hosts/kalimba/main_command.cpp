/*
 * Runs when no command is named: it plays one lesson headless, records its sound to a WAV and, on
 * request, the picture too. Parsed options go into a LessonOptions whose hooks start the recording
 * once the scene is loaded and end it before the world goes. The hooks fill locals of runMainJob,
 * which decide the exit code and the printed report after runLesson returns.
 */
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "hosts/kalimba/command.h"
#include "hosts/kalimba/lesson_run.h"
#include "hosts/kalimba/progress_bar.h"
#include "hosts/session/session.h"
#include "platform/core/clock.h"
#include "recording/data_path.h"

namespace kalimba::host::main_command {

namespace {

// The defaults quoted here are plain text: preview is set in runMainJob and speed in
// LessonOptions, so a changed default has to be changed here as well.
constexpr const char* kUsage =
    "usage: kalimba [--song NAME|INDEX] [--preview on|off] [--wait-user on|off]\n"
    "               [--taps LIST | --script FILE | --tap-on-arrival] [--seconds S] [--out DIR]\n"
    "               [--tuning T] [--mp4 FILE] [--voice synth|FILE[:PRESET]] [--volume V]\n"
    "               [--room R] [--speed F] [--count-in] [--metronome]\n\n"
    "Runs the main job: plays a lesson headless (by default the first 17-tine song, in preview,\n"
    "for one pass), records it through the audio recorder on the listener, writes the WAV file\n"
    "into the output folder and shares it (prints its path).\n\n"
    "  --song NAME|INDEX  a song of the lesson by file stem (frere_jacques) or index, or the\n"
    "                     path of a song file (one ending in .json)\n"
    "  --preview on|off   the player plays each note when its marker arrives (default on)\n"
    "  --wait-user on|off the song waits at each arrival until a tine is played (default off)\n"
    "  --taps LIST        taps TIME:TINE,... (seconds of game time, tab numbers)\n"
    "  --script FILE      taps from a file, one TIME:TINE a line, # comments\n"
    "  --tap-on-arrival   tap each tine when its marker arrives\n"
    "  --speed F          the practice speed, 0.5 to 1.5 (default 1): the song and its markers\n"
    "                     go slower or faster; the notes keep their pitch\n"
    "  --count-in         one bar of count-in steps before the song\n"
    "  --metronome        a click on every beat, in the recording\n"
    "  --seconds S        run S seconds of game time (up to 3600) instead of one pass\n"
    "  --out DIR          where the WAV goes (default: recordings/ in the app's data folder)\n"
    "  --tuning T         the tines' notes: c-major (default), g-major, a-minor-pentatonic,\n"
    "                     or note names from tab 1 up, separated by commas (G3,A3,B3,...);\n"
    "                     without it, the tuning kept in the app's settings\n"
    "  --voice V          the tines' sound: synth (default), a soundfont (.sf2, .sf3) with a\n"
    "                     preset after a colon, or a folder of WAV/FLAC files named by note;\n"
    "                     without it, the voice kept in the app's settings\n"
    "  --volume V         the master volume, 0 to 1 (default 1)\n"
    "  --room R           how much of a room's reverb is heard, 0 (none, default) to 1\n"
    "  --mp4 FILE         also record the lesson, picture and sound, into an MP4 file\n";

// An empty script or mp4 means the flag was not given, while out is optional so that an absent
// folder selects the default one.
struct Options {
  LessonOptions lesson;
  std::string script;
  std::optional<std::string> out;
  std::string mp4;
};

// Song and preview are assigned before parsing, so they hold only until a flag overwrites them.
// Errors are thrown, not printed; main turns them into a message and an exit code.
int runMainJob(std::span<const std::string> args) {
  Options o;
  o.lesson.preview = true;
  o.lesson.song = "frere_jacques";
  OptionParser parser(kUsage);
  parser.text("--song", o.lesson.song, "a song name or index")
      .text("--script", o.script, "a file")
      .text("--out", o.out, "a folder")
      .text("--mp4", o.mp4, "a file");
  addLessonOptions(parser, o.lesson);
  if (!parser.parse(args))
    return kExitOk;
  finishLessonOptions(parser, o.lesson);
  // The shared options know nothing of --script, so its conflict with taps on arrival is checked
  // here, before the script is read.
  if (o.lesson.tapOnArrival && !o.script.empty())
    throw UsageError("--script and --tap-on-arrival exclude each other");
  if (std::string error; !o.script.empty() && !readTapScript(o.script, o.lesson.taps, error))
    throw std::runtime_error(error);

  // The hooks below capture locals by reference. That holds because runLesson calls them before it
  // returns, while this frame is still alive.
  RecordedMix take;
  o.lesson.onLoaded = [&](HeadlessSession& session) {
    // Frames are stepped headless, but the file is named after the user's wall-clock time.
    session.clock().setLocalTime(SystemClock().localNow());
    DataPath folder;
    if (o.out) {
      folder.m_root = DataPath::Root::Absolute;
      // A relative --out is resolved against the working directory: `--out wav` run from /tmp
      // gives /tmp/wav.
      folder.m_leaf = std::filesystem::absolute(*o.out).string();
    } else {
      folder.m_root = DataPath::Root::PersistentData;
      folder.m_leaf = "recordings";
    }
    session.recordMixInto(folder);
  };
  // Must be set before recordLessonVideo, which moves this hook into its own and calls it before
  // stopping the video. Assigned afterwards, it would replace that wrapper, the video would not be
  // stopped there and videoSaved would stay false.
  o.lesson.beforeEnd = [&](HeadlessSession& session) { take = session.endRecording(); };
  ProgressBar bar("kalimba");
  o.lesson.progress = [&bar](double done) { bar.update(done); };

  // Declared outside the condition because the video's hook keeps a reference to it and writes it
  // during runLesson.
  bool videoSaved = false;
  if (!o.mp4.empty())
    recordLessonVideo(o.lesson, o.mp4, videoSaved);

  const LessonResult result = runLesson(o.lesson);
  bar.finish();
  // The recorder has said what failed, where and why; a damaged take is not a result either.
  if (!take.written || (!o.mp4.empty() && !videoSaved))
    return kExitFailed;
  fmt::print("song {} ({}), {} tines, {}{}\n", result.song, result.title, result.tines,
             o.lesson.preview ? "preview" : "no preview",
             o.lesson.waitUser ? ", wait-for-user" : "");
  // Tines are stored from 0 and printed as tab numbers, so index 0 appears as tine 1.
  for (const LessonNote& n : result.notes)
    fmt::print("note {:.6f} s  tine {}  {}\n", n.gameTime, n.tine + 1, n.note);
  // Rounded rather than cut off, since seconds times the rate can land just below a whole number:
  // 2.5 s gives 120000 frames, and 119999.9999 would too. The seconds printed next are computed
  // back from this count, so both figures agree.
  const auto frames = static_cast<std::int64_t>(std::llround(take.seconds * 48000.0));
  fmt::print("recorded {} frames ({:.3f} s at 48000 Hz) into {}\n", frames,
             static_cast<double>(frames) / 48000.0, take.path);
  if (!o.mp4.empty())
    fmt::print("video {}\n", o.mp4);
  return kExitOk;
}

// Constructed before main looks up a command; the empty name is what a command line without a
// command matches.
const CommandRegistration registration{
    {"", "the main job: a lesson rendered to a WAV", &runMainJob}};

} // namespace

} // namespace kalimba::host::main_command
