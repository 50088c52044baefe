#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/audio/clip.h"
#include "platform/audio/spatial.h"
#include "platform/math/vector.h"

namespace kalimba {

class Mixer;

// The main thread's side of one voice in the mixer. It is the authority for everything the main
// thread reads back: is-playing turns true at once in play(), the volume reads back as set. The
// changes reach the audio thread with the mixer's next flush; the audio thread owns the play
// position and reports it, and the end of the clip, through atomics read here.
// Every member function is main-thread only.
class VoiceControl {
public:
  VoiceControl(const VoiceControl&) = delete;
  VoiceControl& operator=(const VoiceControl&) = delete;

  // A new clip stops the voice; the old one is kept alive until the audio thread has let go of it.
  void setClip(std::shared_ptr<const Clip> clip);
  const std::shared_ptr<const Clip>& clip() const { return clip_; }

  // Starts the clip from the position set while stopped (0 unless set); on a playing voice,
  // restarts it from the beginning.
  void play();
  // Stops and rewinds to 0.
  void stop();
  bool isPlaying() const;

  // Play position in sample frames of the clip.
  int64_t playPosition() const;
  void setPlayPosition(int64_t frame);

  float volume() const { return volume_; }
  void setVolume(float volume); // clamped to [0, 1]
  float pitch() const { return pitch_; }
  void setPitch(float pitch) { pitch_ = pitch; }
  float pan() const { return pan_; }
  void setPan(float pan); // clamped to [-1, 1]
  bool loop() const { return loop_; }
  void setLoop(bool loop) { loop_ = loop; }
  bool mute() const { return mute_; }
  void setMute(bool mute) { mute_ = mute; }

  // Spatial settings: 0 is plain stereo, 1 fully placed by position relative to the listener.
  float spatialBlend() const { return spatialBlend_; }
  void setSpatialBlend(float blend); // clamped to [0, 1]
  float spread() const { return spread_; }
  void setSpread(float degrees); // clamped to [0, 360]
  RolloffMode rolloffMode() const { return rolloffMode_; }
  void setRolloffMode(RolloffMode mode) { rolloffMode_ = mode; }
  float minDistance() const { return minDistance_; }
  void setMinDistance(float d); // at least 0
  float maxDistance() const { return maxDistance_; }
  void setMaxDistance(float d); // at least 0; a max below min acts as min
  // Curves of distance / max distance. An empty curve leaves the plain setting in force.
  void setCustomRolloffCurve(AudioCurve curve) { rolloffCurve_ = std::move(curve); }
  void setSpatialBlendCurve(AudioCurve curve) { spatialBlendCurve_ = std::move(curve); }
  void setSpreadCurve(AudioCurve curve) { spreadCurve_ = std::move(curve); }
  // World position, set by whoever owns the voice before each flush.
  Vector3 position() const { return worldPosition_; }
  void setPosition(Vector3 position) { worldPosition_ = position; }

  // The gains the next flush sends, from the settings and the listener pose given.
  StereoGains gainsFor(Vector3 listenerPosition, Vector3 listenerRight) const;

private:
  friend class Mixer;
  explicit VoiceControl(Mixer& mixer) : mixer_(mixer) {}

  // Audio-thread state; touched by the audio thread only.
  struct Render {
    const Clip* clip = nullptr;
    uint64_t position = 0; // 32.32 fixed point, in clip frames
    uint64_t step = 0;     // advance per output frame, 32.32
    float gainLeft = 0, gainRight = 0;
    float targetLeft = 0, targetRight = 0;
    bool loop = false;
    bool fresh = false; // takes its first gains without a ramp
    bool linked = false;
    uint32_t generation = 0;
    uint32_t epoch = 0;
    VoiceControl* prev = nullptr;
    VoiceControl* next = nullptr;
  };

  bool endedByAudio() const;
  // Takes in an end the audio thread reported, so the next change starts from a stopped voice.
  void settle();
  uint64_t stepFor() const;

  Mixer& mixer_;
  std::shared_ptr<const Clip> clip_;
  bool playing_ = false;
  uint32_t generation_ = 0; // one per play()
  uint32_t epoch_ = 0;      // one per play(), stop() or position set
  int64_t playFrame_ = 0;   // main thread's idea of the position at epoch_
  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  float pan_ = 0.0f;
  bool loop_ = false;
  bool mute_ = false;
  float spatialBlend_ = 0.0f;
  float spread_ = 0.0f;
  RolloffMode rolloffMode_ = RolloffMode::Logarithmic;
  float minDistance_ = 1.0f;
  float maxDistance_ = 500.0f;
  AudioCurve rolloffCurve_, spatialBlendCurve_, spreadCurve_;
  Vector3 worldPosition_ = {};
  // What the last flush sent, so unchanged voices send nothing.
  StereoGains sentGains_ = {-1.0f, -1.0f};
  uint64_t sentStep_ = ~0ull;
  bool sentLoop_ = false;

  Render render_;
  std::atomic<uint64_t> reported_{0}; // epoch << 32 | frame
  std::atomic<uint32_t> endedGeneration_{0};
};

} // namespace kalimba
