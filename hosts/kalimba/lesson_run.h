#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/kalimba/sound_options.h"
#include "hosts/kalimba/taps.h"
#include "hosts/session/option_parser.h"
#include "instrument/tuning.h"
#include "tabs/lesson_score.h"

namespace kalimba {
class Tabs;
}

namespace kalimba::host {

class HeadlessSession;

using LessonTap = Tap;

struct LessonOptions {
  // A song of the lesson by file stem ("ode_to_joy") or by its index in the player's list, or
  // the path of a song file (one ending in .json or naming a folder), added to the list.
  std::string song;
  // The models' notes; empty leaves the shipped (C major) note lists.
  std::optional<Tuning> tuning;
  // The tines' voice, the master volume and the room.
  SoundOptions sound;
  bool preview = false;
  bool waitUser = false;
  std::vector<LessonTap> taps;
  // Tap each tine when its marker is due to arrive, also one that an earlier tap took off.
  bool tapOnArrival = false;
  // The practice speed: a factor on the song clock and its markers, 0.5 to 1.5.
  double speed = 1;
  // A bar of count-in steps before the song; a metronome's click on every beat, in the mix.
  bool countIn = false;
  bool metronome = false;
  // One pass: stop the player once the last marker of the first pass has arrived, then let the
  // notes ring out. Else run `seconds` of game time.
  bool onePass = true;
  double seconds = 0;
  // With `seconds`: the player stops when they are up, so what follows (a recording's ring-out)
  // plays no new note; false leaves it playing, its markers on the tines (a picture of the moment).
  bool stopAtEnd = true;
  double step = 1.0 / 64;
  // After the lesson scene is loaded, before the song is asked for; it may step the world (e.g.
  // until a video recording runs, so the lesson begins on the video's first frame).
  std::function<void(HeadlessSession&)> beforePlay;
  // After the lesson scene is loaded, before the first frame (e.g. to start a recording).
  std::function<void(HeadlessSession&)> onLoaded;
  // After the last frame of the lesson and before the world goes; it may step the world itself
  // (e.g. until a recording is written); notes played meanwhile still reach the result.
  std::function<void(HeadlessSession&)> beforeEnd;
  // When the lesson fails once its world is made, before the world goes (e.g. to end a
  // recording, whose GL context must not outlive the program's main).
  std::function<void(HeadlessSession&)> onFailure;
  // The part of the lesson done so far, 0 to 1, after each frame (an estimate while playing).
  std::function<void(double done)> progress;
};

// The options are out of range or name a song or a tine the lesson lacks.
using LessonUsageError = UsageError;

struct LessonStep {
  double songTime = 0; // the song clock after the frame that took the step
  double gameTime = 0;
  int index = 0; // the step's place in the song
  int pass = 0;  // completed passes before it
};

struct LessonNote {
  double gameTime = 0;
  double songTime = 0;
  int tine = 0; // tine index (tab number - 1); printed as the tab number
  std::string note;
};

struct LessonSummary {
  int steps = 0;
  int markersStarted = 0;
  int markersArrived = 0; // reached their tine's end
  int markersRemoved = 0; // taken off by a played tine or a restart (also after waiting)
  int notes = 0;
  int freezes = 0;
  int resumes = 0;
  // How the first pass was played (nothing is scored in preview).
  ScoreCounts score;
};

struct LessonResult {
  std::string song;  // file stem
  std::string title; // the song's Name
  int index = 0;     // in the player's list
  int tines = 0;     // of the model it is written for
  // Header, one line per event ("  GAME  SONG  what"), and the summary line.
  std::vector<std::string> trace;
  std::vector<LessonStep> steps;
  std::vector<LessonNote> notes;
  LessonSummary summary;
  double endTime = 0; // game time of the last frame
};

// Loads content/scenes/lesson.json, drives its screen flow (select the song, set preview and
// wait-for-user, play), plays the scripted taps and traces what happens. Throws
// std::runtime_error with a clear message (LessonUsageError for a step, length or tap out of
// range, or a song or tap tine the lesson lacks).
LessonResult runLesson(const LessonOptions& options);

// A song as `lesson` takes it: a shipped song of the lesson by file stem or index, or the path of
// a song file (one ending in .json or holding a '/'). Throws LessonUsageError for a shipped song
// the lesson lacks (naming those it has), std::runtime_error for a file that cannot be read.
std::shared_ptr<Tabs> readLessonSong(const std::string& song);
// True when `song` is the path of a song file rather than a shipped song's name or index.
bool namesSongFile(const std::string& song);

// Records the lesson into an MP4 file (--mp4) through the video recorder, picture and sound:
// the lesson runs at 1/60 s steps and begins once the recording runs; the file is finished and
// saved before the world goes. `saved` is then true once `file` holds it. Throws
// std::runtime_error when the recording cannot start.
void recordLessonVideo(LessonOptions& options, const std::string& file, bool& saved);

// The options the main job and `kalimba lesson` share: --preview, --wait-user, --taps,
// --tap-on-arrival, --speed, --count-in, --metronome, --seconds, --tuning, --voice, --volume and
// --room.
void addLessonOptions(OptionParser& parser, LessonOptions& options);
// After parsing: --seconds gives the lesson a fixed length; taps and taps on arrival exclude
// each other.
void finishLessonOptions(const OptionParser& parser, LessonOptions& options);

} // namespace kalimba::host
