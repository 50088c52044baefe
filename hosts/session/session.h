#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/event.h"
#include "platform/data/assets.h"
#include "platform/data/settings_store.h"
#include "platform/input/screen.h"
#include "platform/math/vector.h"
#include "recording/data_path.h"
#include "recording/mix_recorder.h"

namespace kalimba {
class AudioDevice;
class AudioRecorder;
class Clock;
class DataPath;
class FixedStepClock;
class InputSource;
class NoteController;
class OfflineDevice;
class ScriptedInput;
class StateMachineRunner;
class TabsController;
class World;
} // namespace kalimba

namespace kalimba::host {

// The drivers a session's world runs on, chosen by the host: the desktop app gives the system
// clock, its window's input and its sound card; headless runs give a fixed step, scripted input
// and the offline device (HeadlessSession).
struct SessionDrivers {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<InputSource> input;
  std::unique_ptr<AudioDevice> audio;
  Screen screen{1280, 720};
  // Worker threads of the world; 0 runs worker jobs inline, completing at once.
  int workerThreads = 2;
  // Where the user's settings are kept; empty keeps them in memory only, so a headless run
  // leaves the user's own settings alone.
  std::optional<std::filesystem::path> settingsFile;
};

// The lesson scene as loaded: its tab-song player and its screen flow.
struct LessonScene {
  TabsController& player;
  StateMachineRunner& flow;

  // Plays a song of the player's list as the screen flow does it (select, settings, play),
  // handled in order when the flow starts, in the next frame, before the player's frame work.
  void playSong(int song, bool preview, bool waitUser) const;
};

// What a stopped recording came to.
struct RecordedMix {
  std::string path;
  bool written = false; // whole and without gaps
  bool damaged = false; // written, but sound was lost (its error line is in the log)
  // Game time from the start to the stop, the ring-out included: the file's length.
  double seconds = 0;
};

// One world with its drivers, content and settings, as every host assembles it: the types of
// every component a shipped scene uses are registered, the content comes from the app's
// folders, the world has its screen, audio system, input source and settings, and shared files
// are announced on a stream. Loading a model or the lesson, recording the mix and the end of a
// recording (ring-out, then the wait for the writer and the share) are done here once for all
// hosts. Main thread.
class Session {
public:
  explicit Session(SessionDrivers drivers);
  virtual ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  World& world() { return *world_; }
  const World& world() const { return *world_; }
  // The content, from the app's content folder, found when first asked for.
  Assets& assets();
  SettingsStore& settings() { return settings_; }
  // The master bus from the settings: "Volume" and "Room", percent (100 and 0 when unset).
  // The session reads them when made; call it again after changing them.
  static constexpr const char* kVolumeSetting = "Volume";
  static constexpr const char* kRoomSetting = "Room";
  void applySoundSettings();
  // The same for any world's master bus; cheap enough for every frame.
  static void applySoundSettings(World& world, const SettingsStore& settings);

  // Shared files are announced (their paths printed) on `out`; std::cout until set.
  void shareTo(std::ostream& out);
  // Files shared so far.
  int sharedFiles() const;

  // Loads content/scenes/kalimba<tines>.json. `beforeActivation` sets the model up before its
  // components wake (gesture, routing). Throws std::runtime_error naming the file when the scene
  // has no NoteController or the controller no camera.
  NoteController& loadModel(int tines,
                            const std::function<void(NoteController&)>& beforeActivation = {});
  // Loads content/scenes/lesson.json. Throws std::runtime_error naming the file when it has no
  // player, no screen flow or no songs.
  LessonScene loadLesson();

  // Where a touch lands `along` the way down a tine's hit area (0 its top, 1 its bottom), in
  // screen pixels of the model's camera; empty when the model has no such tine or no camera.
  static std::optional<Vector2> pointOnTine(const NoteController& model, int tine, float along);

  // Work of the host around each frame that the session steps.
  struct FrameHooks {
    std::function<void()> before;
    std::function<void()> after;
  };
  // Steps the world until its game time reaches `time` (a frame that lands within rounding of
  // it counts).
  void runUntil(double time, const FrameHooks& hooks = {});
  // Lets the notes sound on for `seconds` of game time, so a recording stopped after it holds
  // their tails.
  void ringOut(double seconds, const FrameHooks& hooks = {});

  // Lets the instrument ring out until the mix has stayed below -60 dBFS for 100 ms, or for at
  // most 5 s after the last note a running recording heard (from now when none runs), so a take
  // that ends after it does not cut a ringing note. Throws std::runtime_error when the world has
  // no listener.
  void ringOutToQuiet();

  // Records the mix through an audio recorder on the listener's object, from the next mixed
  // block: into `file`, or into `folder` under a name made of the local time. One recording at
  // a time. Throws std::runtime_error when the world has no listener.
  void recordMix(const std::filesystem::path& file);
  void recordMixInto(const DataPath& folder);
  bool recording() const { return mix_.has_value(); }
  // The running recording's recorder; null when none runs.
  AudioRecorder* recorder() const;
  // Ends the recording: lets the instrument ring out until the mix has stayed below -60 dBFS
  // for 100 ms, or until 5 s after the last note played, fades the last few milliseconds to
  // silence and stops. Then waits for the worker that writes the file, stepping the world only
  // to hand its completion on, and, when the file was written, until it has been shared. Throws
  // std::runtime_error with one line when the writer takes longer than the writer timeout; its
  // failure to write is not thrown (the recorder logged its line) but told in the result.
  RecordedMix endRecording();
  // How long endRecording waits for the writer, in wall-clock time.
  void setWriterTimeout(std::chrono::milliseconds timeout) { writerTimeout_ = timeout; }

private:
  class CountingSharing;
  class MixTail;

  void recordMixInto(const std::optional<DataPath>& folder, const std::filesystem::path* file);
  void ringOutMix();
  void stepUntilQuiet(const MixTail& tail, double cap);
  void waitForWriter();

  std::unique_ptr<World> world_;
  std::optional<Assets> assets_;
  SettingsStore settings_;
  CountingSharing* sharing_ = nullptr;
  std::optional<MixRecorder> mix_;
  MixTail* tail_ = nullptr;
  double recordStart_ = 0;
  double lastNote_ = 0;
  ListenerId noteListener_;
  std::chrono::milliseconds writerTimeout_{30000};
  // A writer that never finished: the world is left to the process's exit, not joined.
  bool writerStuck_ = false;
};

// A session for runs without a window or a person: a fixed-step clock, scripted input, the
// offline device (the mix holds exactly the frames of the elapsed steps) and the 1280 x 720
// screen the shipped scenes are laid out for.
class HeadlessSession : public Session {
public:
  struct Options {
    double step = 1.0 / 64;
    int workerThreads = 2;
  };
  HeadlessSession();
  explicit HeadlessSession(Options options);
  ~HeadlessSession() override;

  FixedStepClock& clock() { return *clock_; }
  ScriptedInput& input() { return *input_; }
  // Frames the offline device has mixed so far.
  std::int64_t framesMixed() const;

  // The first frame that reaches game time `time`, and not one already taken.
  std::uint64_t frameAt(double time) const;
  // A quick touch on a tine of the model that lands `along` its hit area on `frame` and lifts a
  // few frames later, or a short downward stroke over it (for swipe gestures). Each touch is a
  // finger of its own. False when the tine is not on the model's screen.
  bool tap(std::uint64_t frame, const NoteController& model, int tine, float along = 0.7f);
  bool swipe(std::uint64_t frame, const NoteController& model, int tine);

private:
  // The drivers made for the session, with a typed hold on each before the world owns them.
  struct Parts;
  HeadlessSession(Options options, Parts&& parts);

  double step_;
  FixedStepClock* clock_;
  ScriptedInput* input_;
  const OfflineDevice* audio_;
  int fingers_ = 0;
};

} // namespace kalimba::host
