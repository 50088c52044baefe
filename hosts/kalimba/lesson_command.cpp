/*
 * Plays one tab-song lesson headless and prints what happened. parseArgs fills an Args,
 * runLessonCommand hangs the recording hooks on its LessonOptions, and runLesson plays the song
 * and calls those hooks while its session lives. The LessonResult that comes back is printed as
 * the collected trace or, with --json, through printJson. Recordings are set up before runLesson
 * and their outcome is judged after it, so a failed one ends the command without trace or JSON.
 */
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "hosts/kalimba/command.h"
#include "hosts/kalimba/lesson_run.h"
#include "hosts/session/session.h"
#include "platform/data/data_context.h"
#include "platform/data/data_document.h"

namespace kalimba::host::lesson_command {

namespace {

// Ranges and times here are plain text restating constants used by lesson_run.cpp, such as the 2 s
// ring-out (kRingOut) and the speed limits; they do not follow a change there.
constexpr const char* kUsage =
    "usage: kalimba lesson SONG [--preview on|off] [--wait-user on|off]\n"
    "                      [--taps LIST | --tap-on-arrival] [--one-pass | --seconds S] [--json]\n"
    "                      [--speed F] [--count-in] [--metronome]\n"
    "                      [--tuning T] [--wav FILE] [--mp4 FILE]\n"
    "                      [--voice synth|FILE[:PRESET]] [--volume V] [--room R]\n\n"
    "Plays a tab-song lesson headless: loads the lesson scene, selects the song through its\n"
    "screen flow, sets preview and wait-for-user, starts the player and plays the scripted\n"
    "taps. Prints a trace (game time, song clock, event: steps taken, markers started, arrived\n"
    "and removed, notes played, freezes and resumes, each step's score) and a summary.\n\n"
    "The first pass is scored: a step is hit when each of its tines is struck within 0.1 s\n"
    "of song time of its marker's arrival, early or late within 0.4 s, else missed, or\n"
    "wrong tine when a tine it lacks was struck near it. Waiting for the player, a step is\n"
    "scored by its tines only. Preview is not scored.\n\n"
    "arguments:\n"
    "  SONG               a song by file name without .json (e.g. ode_to_joy), by index, or\n"
    "                     the path of a song file (one ending in .json)\n"
    "options:\n"
    "  --preview on|off   the player plays each note when its marker arrives (default off)\n"
    "  --wait-user on|off the song waits at each arrival until a tine is played (default off)\n"
    "  --taps LIST        taps as TIME:TINE pairs separated by commas, e.g. \"3:10,3.4:10\";\n"
    "                     TIME in seconds of game time, TINE the tab number\n"
    "  --tap-on-arrival   tap each tine when its marker arrives\n"
    "  --speed F          the practice speed, 0.5 to 1.5 (default 1): the song clock, its\n"
    "                     steps and markers run at F; the notes keep their pitch\n"
    "  --count-in         one bar of count-in steps before the song (four beats unless the\n"
    "                     song's beatsPerBar says otherwise)\n"
    "  --metronome        a click on every beat (a default step), the bar's first accented,\n"
    "                     in the mix and so in --wav and --mp4\n"
    "  --one-pass         stop the player once the last marker of the first pass has arrived\n"
    "                     and its step is scored, then let the notes ring out for 2 s (default)\n"
    "  --seconds S        run S seconds instead (up to 3600)\n"
    "  --tuning T         the tines' notes: c-major (default), g-major, a-minor-pentatonic,\n"
    "                     or note names from tab 1 up, separated by commas; a song plays by\n"
    "                     tab number on any tuning; without it, the tuning kept in the app's\n"
    "                     settings\n"
    "  --voice V          the tines' sound: synth (default), a soundfont (.sf2, .sf3) with a\n"
    "                     preset after a colon, or a folder of WAV/FLAC files named by note;\n"
    "                     without it, the voice kept in the app's settings\n"
    "  --volume V         the master volume, 0 to 1 (default 1)\n"
    "  --room R           how much of a room's reverb is heard, 0 (none, default) to 1\n"
    "  --json             print the steps, notes and summary as one JSON object\n"
    "  --wav FILE         record the mix into a WAV file (its path is printed when written)\n"
    "  --mp4 FILE         record the lesson, picture and sound, into an MP4 file (1/60 s steps;\n"
    "                     the lesson begins once the recording runs; its path is printed\n"
    "                     once saved)\n"
    "  --help             show this text\n";

struct Args {
  LessonOptions lesson;
  bool json = false;
  // An empty wav or mp4 path means that recording was not asked for.
  std::string wav;
  std::string mp4;
};

// Null when --help was asked for (and printed).
std::optional<Args> parseArgs(std::span<const std::string> args) {
  // The parser is given references into a (the --taps handler captures a.lesson), so a must stay
  // in place until parsing is done.
  Args a;
  // Serves only the clash check with --seconds; the mode itself is lesson.onePass, which
  // finishLessonOptions sets to true whenever --seconds is absent.
  bool onePass = false;
  std::vector<std::string> songs;
  OptionParser parser(kUsage);
  addLessonOptions(parser, a.lesson);
  parser.flag("--one-pass", onePass)
      .flag("--json", a.json)
      .text("--wav", a.wav, "a file")
      .text("--mp4", a.mp4, "a file")
      .operands(songs);
  if (!parser.parse(args))
    return std::nullopt;
  if (songs.empty())
    throw UsageError("which song? give a song name or index (see --help)");
  if (songs.size() > 1)
    throw UsageError("one song only: '" + songs[0] + "' and '" + songs[1] + "'");
  a.lesson.song = songs[0];
  if (onePass && parser.given("--seconds"))
    throw UsageError("--one-pass and --seconds exclude each other");
  // Must follow parse, since it asks the parser whether --seconds was given; it also brings in the
  // kept voice and tuning and refuses --taps together with --tap-on-arrival.
  finishLessonOptions(parser, a.lesson);
  return a;
}

void printJson(const Args& a, const LessonResult& r) {
  DataDocument doc;
  WriteContext context("<stdout>");
  DataOut root = doc.root(context);
  root.member("song").setString(r.song);
  root.member("title").setString(r.title);
  // A song given as a file is appended to the lesson's list, so with 12 songs already there its
  // index is 12.
  root.member("index").setInteger(r.index);
  root.member("tines").setInteger(r.tines);
  root.member("preview").setBool(a.lesson.preview);
  root.member("waitUser").setBool(a.lesson.waitUser);
  DataOut steps = root.member("steps");
  // Set before the loop so that a lesson without steps still gives an array.
  steps.setEmptyArray();
  for (const LessonStep& p : r.steps) {
    DataOut step = steps.append();
    step.member("game").setNumber(p.gameTime);
    step.member("song").setFloat(static_cast<float>(p.songTime));
    // Negative for a count-in step; the song's own steps count from 0.
    step.member("index").setInteger(p.index);
    // Counts from 0, and the step that completes a pass still carries that pass's number.
    step.member("pass").setInteger(p.pass);
  }
  DataOut notes = root.member("notes");
  notes.setEmptyArray();
  for (const LessonNote& n : r.notes) {
    DataOut note = notes.append();
    note.member("game").setNumber(n.gameTime);
    note.member("song").setFloat(static_cast<float>(n.songTime));
    // The result holds an index from 0; the output uses the tab number, as --taps does: index 9 is
    // written as 10.
    note.member("tine").setInteger(n.tine + 1);
    note.member("note").setString(n.note);
  }
  const LessonSummary& s = r.summary;
  DataOut summary = root.member("summary");
  summary.member("steps").setInteger(s.steps);
  // Arrived and removed need not add up to started: a marker that waits at its end and is then
  // taken off counts in both, one taken off on its way only in removed.
  summary.member("markersStarted").setInteger(s.markersStarted);
  summary.member("markersArrived").setInteger(s.markersArrived);
  summary.member("markersRemoved").setInteger(s.markersRemoved);
  summary.member("notes").setInteger(s.notes);
  // A lesson that ends while the song is frozen has one freeze more than resumes.
  summary.member("freezes").setInteger(s.freezes);
  summary.member("resumes").setInteger(s.resumes);
  const ScoreCounts& c = s.score;
  DataOut score = root.member("score");
  score.member("steps").setInteger(c.steps());
  score.member("hit").setInteger(c.hit);
  score.member("early").setInteger(c.early);
  score.member("late").setInteger(c.late);
  score.member("missed").setInteger(c.missed);
  score.member("wrongTine").setInteger(c.wrong);
  // A fraction, where the trace shows percent: 0.75 here is 75% there.
  score.member("accuracy").setNumber(c.accuracy());
  score.member("longestRun").setInteger(c.longestRun);
  root.member("speed").setNumber(a.lesson.speed);
  // World time at the end, not the lesson's length: it includes the ring-out after one pass and
  // whatever ran before the song started.
  root.member("endTime").setNumber(r.endTime);
  std::fputs(doc.dumpOutput().c_str(), stdout);
}

int runLessonCommand(std::span<const std::string> args) {
  std::optional<Args> parsed = parseArgs(args);
  if (!parsed)
    return kExitOk;
  Args& a = *parsed;
  // The mix goes through the audio recorder on the listener; the written file is shared (its path
  // printed, on stderr with --json so the data stays clean).
  RecordedMix wav;
  if (!a.wav.empty()) {
    // runLesson calls this once the song is started but before it steps the lesson's frames, so
    // the recording covers the lesson from its beginning.
    a.lesson.onLoaded = [&](HeadlessSession& session) {
      session.shareTo(a.json ? std::cerr : std::cout);
      session.recordMix(a.wav);
    };
    // Runs after any ring-out, while the session still exists; the outcome is kept in wav because
    // the session ends inside runLesson.
    a.lesson.beforeEnd = [&](HeadlessSession& session) { wav = session.endRecording(); };
  }
  // Starts false and is read after the run, so a video that never got saved counts as a failure.
  bool videoSaved = false;
  if (!a.mp4.empty())
    recordLessonVideo(a.lesson, a.mp4, videoSaved);
  const LessonResult r = runLesson(a.lesson);
  // A failed or damaged file has had its one line from the recorder.
  if ((!a.wav.empty() && !wav.written) || (!a.mp4.empty() && !videoSaved))
    return kExitFailed;
  // Where the video is now: the recorder's own file has gone once it was saved.
  if (!a.mp4.empty())
    (a.json ? std::cerr : std::cout) << "video " << a.mp4 << std::endl;
  if (a.json) {
    printJson(a, r);
  } else {
    // The trace already ends with the summary and score lines.
    for (const std::string& line : r.trace)
      fmt::print("{}\n", line);
  }
  return kExitOk;
}

const CommandRegistration registration{
    {"lesson", "play a tab-song lesson with a scripted player", &runLessonCommand}};

} // namespace

} // namespace kalimba::host::lesson_command
