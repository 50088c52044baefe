/*
 * Measures how long a press takes to become sound and how long frames and audio callbacks last,
 * then prints the spread of each. A struck note is paired with its press and put in a waiting
 * list; a Render hook stamps when it was sent, and the device's callback records, drained after
 * the step, complete it. The frame loop calls frameBegin(), then recording(), steps the world and
 * calls frameStepped(), in that order. A script's input can come from a second thread, which
 * shares only the stop flag and its lock with the rest of the class.
 */
#include "hosts/app/app_timing.h"

#include <algorithm>
#include <chrono>
#include <ostream>

#include <fmt/format.h>

#include "instrument/note_controller.h"
#include "platform/audio/audio_system.h"
#include "platform/scene/world.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_clock.h"
#include "platform/sdl/sdl_input.h"

namespace kalimba::app {

namespace {

// The first frames load, compile shaders and fill caches: they are not what a player feels.
constexpr std::uint64_t kWarmUpFrames = 30;

// In milliseconds, though the samples are kept in seconds; all zero when there are no samples.
struct Spread {
  double median = 0, p95 = 0, worst = 0;
};

// Nearest-rank percentiles, in milliseconds.
Spread spreadOf(std::vector<double> seconds) {
  // Besides giving zeros, this keeps size() - 1 from wrapping round and back() from reading an
  // empty vector.
  if (seconds.empty())
    return {};
  // Sorts the copy taken by value, so the caller's samples keep their order.
  std::sort(seconds.begin(), seconds.end());
  const auto rank = [&](double p) {
    // Adding 0.5 before the cut to an integer rounds to the nearest index. With 10 samples the
    // 95th percentile is 0.95 * 9 + 0.5 = 9.05, index 9, the largest; the median is 4.5 + 0.5 = 5,
    // the upper of the two middle ones.
    const auto i = static_cast<std::size_t>(p * static_cast<double>(seconds.size() - 1) + 0.5);
    return seconds[i] * 1e3;
  };
  return {rank(0.5), rank(0.95), seconds.back() * 1e3};
}

} // namespace

AppTiming::AppTiming(bool enabled, World& world, SdlInput& input, SdlAudioDevice* device)
    : enabled_(enabled), world_(world), input_(input), device_(device) {
  if (!enabled_)
    return;
  if (device_)
    device_->recordCallbacks(4096);
  if (auto* played = NoteController::OnNotePlayed(world_))
    played->add(*this, &AppTiming::notePlayed);
  // After the audio system's own hook, which sends the frame's notes to a threaded device.
  AudioSystem::Of(world_);
  // The id is kept because the destructor has to take the hook out again: it captures `this`.
  sentHook_ = world_.addPhaseHook(FramePhase::Render, [this] { sent(); });
}

AppTiming::~AppTiming() {
  // Comes first and whatever `enabled_` says: the thread uses this object's lock and flag, and
  // destroying a std::thread that is still joinable ends the program.
  stopFeeding();
  if (!enabled_)
    return;
  if (auto* played = NoteController::OnNotePlayed(world_))
    played->remove(*this, &AppTiming::notePlayed);
  world_.removePhaseHook(sentHook_);
}

std::vector<ScriptEvent> AppTiming::feed(std::vector<ScriptEvent> script,
                                         std::function<void(const ScriptEvent&)> inject) {
  if (!enabled_)
    return script;
  std::vector<ScriptEvent> kept, fed;
  // Resizes stay with the frame loop and the rest goes to the thread, each list in its old order.
  // A press at 0.5 s, a resize at 1.0 and a release at 1.2 give `fed` 0.5 and 1.2, and `kept` 1.0.
  for (ScriptEvent& e : script)
    (e.kind == ScriptEvent::Kind::Resize ? kept : fed).push_back(std::move(e));
  feeder_ = std::thread([this, fed = std::move(fed), inject = std::move(inject)] {
    const auto start = std::chrono::steady_clock::now();
    // Held while `inject` runs and released during the waits, so stopFeeding() waits at most for
    // the event being put in.
    std::unique_lock lock(feedLock_);
    for (const ScriptEvent& e : fed) {
      const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(e.time));
      // True means the stop flag is set, and the remaining events are dropped; false means the
      // event's time has come. An event already overdue goes in without a wait.
      if (feedWake_.wait_until(lock, due, [this] { return feedStop_; }))
        return;
      inject(e);
    }
  });
  return kept;
}

void AppTiming::stopFeeding() {
  // Not joinable when nothing was fed or the thread was joined before, so report() and the
  // destructor can both call this.
  if (!feeder_.joinable())
    return;
  {
    // The flag changes under the lock, so the feeder can't miss it between testing it and going to
    // sleep.
    const std::lock_guard lock(feedLock_);
    feedStop_ = true;
  }
  // The lock is released by now; joining while holding it would deadlock, since the feeder needs
  // it to wake.
  feedWake_.notify_all();
  feeder_.join();
}

void AppTiming::frameBegin() {
  if (!enabled_)
    return;
  const double now = sdlSeconds();
  // An interval runs from one frame's top to the next. `frames_` counts finished steps, so the
  // first interval kept is that of frame 31, taken as frame 32 begins.
  if (frameBegan_ >= 0 && frames_ > kWarmUpFrames)
    frameIntervals_.push_back(now - frameBegan_);
  frameBegan_ = now;
  claimed_ = 0;
}

void AppTiming::frameStepped(double glSeconds) {
  if (!enabled_)
    return;
  // Counted before the test, so frame 31 is the first one measured. The step's time starts at
  // frameBegin() and so includes the event pump and any screen switch.
  ++frames_;
  if (frames_ > kWarmUpFrames) {
    const double step = sdlSeconds() - frameBegan_;
    (recording_ ? ownRecording_ : ownNotRecording_).push_back(step - glSeconds);
    (recording_ ? stepRecording_ : stepNotRecording_).push_back(step);
  }
  drainCallbacks();
}

void AppTiming::notePlayed(int) {
  // A press strikes at most one note; another note in its frame (a touch over two tines, a
  // lesson's own) has no press of its own to time.
  const std::vector<double>& presses = input_.pressTimes();
  // Presses are handed out in order. With two presses and three notes in a frame, the first two
  // notes take presses 0 and 1, and the third is counted as having none.
  if (claimed_ >= presses.size()) {
    ++notesWithoutPress_;
    return;
  }
  const double pressed = presses[claimed_++];
  // The -1 marks the strike as not yet sent; the mixer's count of staged plays is the number that
  // a callback's record is later compared with.
  waiting_.push_back(
      Strike{pressed, sdlSeconds(), -1, AudioSystem::Of(world_).mixer().playsStaged()});
}

void AppTiming::sent() {
  const double now = sdlSeconds();
  // Strikes are appended in order and sent() stamps all that are open, so the unsent ones sit at
  // the end and the walk back can stop at the first stamped one.
  for (auto it = waiting_.rbegin(); it != waiting_.rend() && it->sent < 0; ++it)
    it->sent = now;
}

void AppTiming::drainCallbacks() {
  if (!device_)
    return;
  SdlAudioDevice::CallbackRecord r;
  std::size_t heard = 0;
  while (device_->takeRecord(r)) {
    const double begin = sdlSecondsOfCounter(r.begin);
    if (frames_ > kWarmUpFrames) {
      callbackTimes_.push_back(sdlSecondsOfCounter(r.end) - begin);
      callbackCpuTimes_.push_back(static_cast<double>(r.cpuNanoseconds) * 1e-9);
      if (lastCallback_ >= 0)
        callbackIntervals_.push_back(begin - lastCallback_);
    }
    // Updated during the warm-up too, so the first interval kept has a true predecessor.
    lastCallback_ = begin;
    // A strike is heard at the first callback whose count of started plays reaches its number.
    // With plays 5, 6 and 8 waiting, a record of 6 completes the first two and leaves 8 for a
    // later one.
    for (; heard < waiting_.size() && waiting_[heard].play <= r.playsStarted; ++heard) {
      const Strike& s = waiting_[heard];
      // This total equals the three stages below added up, since each stage starts where the one
      // before it ends.
      touchToSound_.push_back(begin - s.pressed);
      pressToStart_.push_back(s.started - s.pressed);
      startToSent_.push_back(s.sent - s.started);
      sentToSound_.push_back(begin - s.sent);
    }
  }
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(heard));
}

void AppTiming::report(std::ostream& out) {
  if (!enabled_)
    return;
  // The feeder is stopped and the last records are read before any figure is worked out, so a
  // strike counted as not yet heard has no callback record at all.
  stopFeeding();
  drainCallbacks();
  const Spread touch = spreadOf(touchToSound_);
  out << fmt::format("timing touch-to-sound: {} strikes ({} notes without a press, {} not yet "
                     "heard): median {:.2f} ms, 95th percentile {:.2f} ms, worst {:.2f} ms\n",
                     touchToSound_.size(), notesWithoutPress_, waiting_.size(), touch.median,
                     touch.p95, touch.worst);
  const Spread toStart = spreadOf(pressToStart_), toSent = spreadOf(startToSent_),
               toSound = spreadOf(sentToSound_);
  out << fmt::format("timing   event to note start: median {:.2f} ms, worst {:.2f} ms; start to "
                     "sent: median {:.2f} ms, worst {:.2f} ms; sent to callback: median {:.2f} "
                     "ms, worst {:.2f} ms\n",
                     toStart.median, toStart.worst, toSent.median, toSent.worst, toSound.median,
                     toSound.worst);
  std::vector<double> ownTimes = ownNotRecording_;
  ownTimes.insert(ownTimes.end(), ownRecording_.begin(), ownRecording_.end());
  const Spread interval = spreadOf(frameIntervals_), own = spreadOf(ownTimes);
  const double fps = interval.median > 0 ? 1e3 / interval.median : 0;
  // The samples are seconds and the median is milliseconds, hence the 1e3. At a median of 16 ms,
  // frames longer than 24 ms count.
  const auto late = std::count_if(frameIntervals_.begin(), frameIntervals_.end(),
                                  [&](double s) { return s * 1e3 > 1.5 * interval.median; });
  out << fmt::format("timing frames: {} after the first {}: {:.1f} fps (interval median {:.2f} "
                     "ms, 95th percentile {:.2f} ms, worst {:.2f} ms, {} over 1.5 x the median)\n",
                     frameIntervals_.size(), kWarmUpFrames, fps, interval.median, interval.p95,
                     interval.worst, late);
  out << fmt::format("timing our code outside GL: median {:.2f} ms, 95th percentile {:.2f} ms, "
                     "worst {:.2f} ms\n",
                     own.median, own.p95, own.worst);
  // What a recording adds to a frame: the camera's extra render and read-back are in the step.
  for (const bool running : {false, true}) {
    // A run without a recording still prints the recording line, with 0 frames and zeros.
    const Spread mine = spreadOf(running ? ownRecording_ : ownNotRecording_),
                 step = spreadOf(running ? stepRecording_ : stepNotRecording_);
    out << fmt::format("timing   {} frames {}: our code outside GL median {:.2f} ms, 95th "
                       "percentile {:.2f} ms; whole step median {:.2f} ms, 95th percentile "
                       "{:.2f} ms\n",
                       (running ? ownRecording_ : ownNotRecording_).size(),
                       running ? "recording" : "not recording", mine.median, mine.p95, step.median,
                       step.p95);
  }
  if (!device_) {
    out << "timing audio: no sound card\n";
    return;
  }
  // The time one buffer lasts: 512 frames at 48000 Hz are 10.67 ms. A callback of 2 ms would then
  // take 18.75 % of it.
  const double buffer = static_cast<double>(device_->bufferFrames()) / device_->outputRate() * 1e3;
  const Spread callback = spreadOf(callbackTimes_), cpu = spreadOf(callbackCpuTimes_),
               every = spreadOf(callbackIntervals_);
  const auto share = [buffer](double ms) { return buffer > 0 ? 100.0 * ms / buffer : 0.0; };
  out << fmt::format("timing audio callback: driver {}, {} Hz, {} frames ({:.2f} ms): {} "
                     "callbacks, every {:.2f} ms (median, longest gap {:.2f} ms), {} records "
                     "dropped\n",
                     device_->driverName(), device_->outputRate(), device_->bufferFrames(), buffer,
                     callbackTimes_.size(), every.median, every.worst, device_->recordsDropped());
  out << fmt::format("timing   callback time: median {:.3f} ms, 95th percentile {:.3f} ms, worst "
                     "{:.3f} ms ({:.1f} % of the buffer); its thread's processor time: median "
                     "{:.3f} ms, worst {:.3f} ms ({:.1f} %)\n",
                     callback.median, callback.p95, callback.worst, share(callback.worst),
                     cpu.median, cpu.worst, share(cpu.worst));
}

} // namespace kalimba::app
