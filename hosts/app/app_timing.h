#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/app/event_script.h"

namespace kalimba {
class SdlAudioDevice;
class SdlInput;
class World;
} // namespace kalimba

namespace kalimba::app {

// The app's timing figures (--timing), printed at exit:
// - touch to sound: from the timestamp of the input event that struck a note to the start of the
//   sound card's callback that mixes the note's first samples;
// - our own code's time in each frame: the frame's work up to the end of world.step(), less the
//   time the renderer spent in GL calls;
// - the sound card's callback: how long it runs, against its buffer's time.
// The callback leaves its records in the device's queue; they are read here, on the main thread,
// once a frame. Turned off, every call does nothing.
class AppTiming {
public:
  // `device` may be null (no sound card): then there are no sound figures.
  AppTiming(bool enabled, World& world, SdlInput& input, SdlAudioDevice* device);
  ~AppTiming();
  AppTiming(const AppTiming&) = delete;
  AppTiming& operator=(const AppTiming&) = delete;

  // Puts a script's events in from a thread of its own, each at its time on the wall clock from
  // this call, as a person's input comes: at any moment of a frame, not only between frames, and
  // with SDL's timestamp of when it came. `inject` runs on that thread: it may push events and
  // read the window's size, and change nothing of SDL's.
  // Returns what stays with the frame loop: resizes, and everything when timing is off.
  std::vector<ScriptEvent> feed(std::vector<ScriptEvent> script,
                                std::function<void(const ScriptEvent&)> inject);

  // The frame loop's top, before its events are pumped.
  void frameBegin();
  // Right after world.step(); `glSeconds` of it went to GL calls.
  void frameStepped(double glSeconds);
  // Whether a recording ran in the frame: its frames' figures are also given apart.
  void recording(bool running) { recording_ = running; }
  // Stops feeding and writes the figures, a few lines.
  void report(std::ostream& out);

private:
  struct Strike {
    double pressed;   // the event's timestamp
    double started;   // when the note was started
    double sent = -1; // when the frame sent it to the audio thread
    std::uint64_t play;
  };
  void notePlayed(int tine);
  void sent();
  void drainCallbacks();
  void stopFeeding();

  bool enabled_;
  World& world_;
  SdlInput& input_;
  SdlAudioDevice* device_;
  double frameBegan_ = -1;
  std::size_t claimed_ = 0; // presses of this frame's pump that struck a note
  std::uint64_t frames_ = 0;
  std::vector<double> frameIntervals_;
  bool recording_ = false;
  // Of the frames with and without a recording: our code outside GL, and the whole step.
  std::vector<double> ownRecording_, ownNotRecording_, stepRecording_, stepNotRecording_;
  std::vector<Strike> waiting_;
  std::vector<double> touchToSound_, pressToStart_, startToSent_, sentToSound_;
  std::uint64_t sentHook_ = 0;
  std::uint64_t notesWithoutPress_ = 0;
  double lastCallback_ = -1;
  std::vector<double> callbackTimes_, callbackCpuTimes_, callbackIntervals_;

  std::thread feeder_;
  std::mutex feedLock_;
  std::condition_variable feedWake_;
  bool feedStop_ = false;
};

} // namespace kalimba::app
