#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/audio/audio_callback.h"
#include "platform/audio/command_queue.h"
#include "platform/audio/limiter.h"
#include "platform/audio/mix_filter.h"
#include "platform/audio/room.h"
#include "platform/audio/voice_control.h"

namespace kalimba {

// Mixes voices into 48000 Hz stereo, through the master bus's headroom and limiter, so the filters
// and the device see the same mix, never at full scale. The main thread changes voices through
// their control blocks and calls flush() at least once per frame, each call handing the changes
// since the last to the audio thread in one batch; the device drives the mixer as its
// AudioCallback, calling renderOnAudioThread() for each block. Nothing the audio thread may still
// be reading is freed before the audio thread has finished a block that began after its release.
//
// Every function that runs on the audio thread, here and in the devices, filters and anything
// they call, has a name that ends in `OnAudioThread`: a reader sees at the call and at the
// definition that it must not allocate, lock or log. The audio thread is the device's own, or,
// for the offline device, whichever thread advances it (the main thread, in the Audio phase).
class Mixer final : public AudioCallback {
public:
  static constexpr int kSampleRate = MixFormat::kSampleRate;
  static constexpr int kChannels = MixFormat::kChannels;
  // Gain of the master bus below the limiter's knee: a voice alone sounds at this level.
  static constexpr float kHeadroom = Limiter::Settings{}.headroom;
  // A voice stopped, removed or restarted while it can be heard fades out over this many frames
  // (5 ms) instead of stopping dead; its clip is freed once the fade is over.
  static constexpr int kFadeFrames = 240;

  explicit Mixer(size_t commandCapacity = 8192);
  // Only once no thread renders any more.
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // Main thread.
  VoiceControl& createVoice();
  // The control block must not be used afterwards; its memory lives on until the audio thread
  // is done with it.
  void destroyVoice(VoiceControl& voice);
  void setListener(Vector3 position, Vector3 right);
  // Sends the changes made since the last flush to the audio thread and frees what it has let go
  // of. More than one flush a frame is fine: a threaded device gets a frame's note starts as soon
  // as the frame's work has set their gains, without waiting for the frame to be drawn.
  void flush();
  // Replaces the receivers of the final mix. Returns once no block is still running with the old
  // list, so a removed receiver may be freed right after.
  void setFilters(std::span<MixFilter* const> filters);
  // The master bus: a gain (1 leaves the mix as it is) and the room's share of the sound (0 is
  // no room), both ahead of the limiter; the gain glides over one block. Main thread.
  void setMasterVolume(float gain);
  void setRoom(float wet);
  float masterVolume() const { return volume_.load(std::memory_order_relaxed); }
  float room() const { return room_.load(std::memory_order_relaxed); }
  // Holds back the filter calls until resumeFilters(): blocks mixed meanwhile are kept (up to
  // kBacklogFrames) and handed to the filters, in order, before the next block. Returns once no
  // filter call is running, so receivers may be freed while the hold lasts.
  void holdFilters();
  void resumeFilters(std::span<MixFilter* const> filters);
  // Frames that did not fit in the held-back blocks and were never filtered; any thread.
  uint64_t framesDroppedByHold() const { return dropped_.load(std::memory_order_relaxed); }
  static constexpr size_t kBacklogFrames = 48000;
  // Things released but not yet freed (for tests of the reclamation).
  size_t pendingReclaims() const { return retired_.size(); }

  // The device's calls. The mixer takes blocks of any size; a device must run at kSampleRate
  // (std::invalid_argument otherwise) and convert to the card's rate after the mix.
  void aboutToStart(int sampleRate, int maxBlockFrames) override;
  // Audio thread: mixes the next block into `out` (interleaved stereo, frames x 2 values), limits
  // it, then hands it to the filters. Must not allocate, lock or log.
  void renderOnAudioThread(std::span<float> out) override;
  void stopped() override {}
  // playsStarted(), which a device that times its blocks notes with each.
  std::uint64_t progress() const override { return playsStarted(); }
  // Frames mixed so far; any thread.
  uint64_t framesRendered() const { return framesRendered_.load(std::memory_order_acquire); }
  // Plays staged so far (main thread) and plays the audio thread has begun to mix (any thread):
  // the block that first finds playsStarted() >= n mixes the first samples of the n-th play.
  uint64_t playsStaged() const { return playsStaged_; }
  uint64_t playsStarted() const { return playsStarted_.load(std::memory_order_acquire); }

private:
  friend class VoiceControl;

  enum class CommandType : uint8_t { Play, Stop, Seek, Params, Remove, Fence };
  struct Command {
    CommandType type = CommandType::Fence;
    bool loop = false;
    uint32_t generation = 0;
    uint32_t epoch = 0;
    VoiceControl* voice = nullptr;
    const Clip* clip = nullptr;
    uint64_t value = 0; // start frame, seek frame or fence number
    uint64_t step = 0;
    StereoGains gains;
  };
  struct FilterList {
    std::vector<MixFilter*> filters;
  };
  // The fade of a voice that was let go of while audible: a copy of its playback, so the voice
  // itself is free at once (to restart, or to be freed). Audio thread only.
  struct Tail {
    const Clip* clip = nullptr;
    uint64_t position = 0;
    uint64_t step = 0;
    float gainLeft = 0, gainRight = 0;
    bool loop = false;
    int remaining = 0;  // frames of the fade still to mix
    uint64_t fence = 0; // the first fence whose releases may include its clip
  };
  // Spare slots for fades, allocated with the mixer; when all are busy a stop is abrupt.
  static constexpr size_t kTailSlots = 64;
  struct Retired {
    uint64_t fence;
    std::unique_ptr<VoiceControl> voice;
    std::shared_ptr<const Clip> clip;
  };

  // Plays are counted here, as the audio thread counts those it starts.
  void stage(const Command& command) {
    if (command.type == CommandType::Play)
      ++playsStaged_;
    outbox_.push_back(command);
  }
  void retire(std::unique_ptr<VoiceControl> voice, std::shared_ptr<const Clip> clip);
  void sendParams();
  void reclaim();

  // Audio thread.
  void applyOnAudioThread(const Command& command);
  void linkOnAudioThread(VoiceControl& voice);
  void unlinkOnAudioThread(VoiceControl& voice);
  void mixVoiceOnAudioThread(VoiceControl& voice, float* out, int frames);
  void fadeOutOnAudioThread(const VoiceControl& voice);
  // True when the fade is over.
  bool mixTailOnAudioThread(Tail& tail, float* out, int frames);
  void waitForBlockBoundary();

  CommandQueue<Command> queue_;
  // Main thread.
  std::vector<std::unique_ptr<VoiceControl>> voices_;
  std::vector<Command> outbox_;
  std::vector<Retired> retired_;
  uint64_t fence_ = 0;
  uint64_t playsStaged_ = 0;
  Vector3 listenerPosition_ = {};
  Vector3 listenerRight_ = {1, 0, 0};
  std::unique_ptr<FilterList> filterList_;

  // Audio thread.
  VoiceControl* active_ = nullptr;
  Limiter limiter_{kSampleRate};
  Room roomFilter_{kSampleRate};
  std::atomic<float> volume_{1.0f};
  std::atomic<float> room_{0.0f};
  float appliedVolume_ = 1.0f; // audio thread
  std::array<Tail, kTailSlots> tails_;
  size_t tailCount_ = 0;
  uint64_t seenFence_ = 0;
  std::vector<float> backlog_;
  size_t backlogValues_ = 0;

  // Shared.
  std::atomic<FilterList*> filters_{nullptr};
  std::atomic<uint64_t> blockState_{0}; // odd while a block is being rendered
  std::atomic<bool> holding_{false};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint64_t> completedFence_{0};
  std::atomic<uint64_t> framesRendered_{0};
  std::atomic<uint64_t> playsStarted_{0};
};

} // namespace kalimba
