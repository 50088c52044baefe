/*
 * Keeps the main thread's record of one voice and turns changes to it into commands for the mixer.
 * play(), stop() and setPlayPosition() first call settle() to take in an end reported by the audio
 * thread, then update the record and stage a command. The other setters only store values, which
 * gainsFor() and stepFor() turn into gains and a step.
 */
#include "platform/audio/voice_control.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/mixer.h"

namespace kalimba {

bool VoiceControl::endedByAudio() const {
  // Comparing generations keeps a late report out: the end of play 3 cannot stop play 4.
  return playing_ && endedGeneration_.load(std::memory_order_acquire) == generation_;
}

void VoiceControl::settle() {
  if (endedByAudio()) {
    playing_ = false;
    playFrame_ = 0;
  }
}

bool VoiceControl::isPlaying() const {
  return playing_ && !endedByAudio();
}

void VoiceControl::setClip(std::shared_ptr<const Clip> clip) {
  if (clip == clip_)
    return;
  // Stopping comes first because the mixer's commands carry a bare pointer to the old clip.
  stop();
  mixer_.retire(nullptr, std::move(clip_));
  clip_ = std::move(clip);
}

void VoiceControl::play() {
  if (!clip_)
    return;
  settle();
  int64_t start = playing_ ? 0 : playFrame_;
  ++generation_;
  ++epoch_;
  playing_ = true;
  playFrame_ = start;
  Mixer::Command c;
  c.type = Mixer::CommandType::Play;
  c.voice = this;
  c.clip = clip_.get();
  c.value = static_cast<uint64_t>(start);
  c.step = stepFor();
  c.loop = loop_;
  c.generation = generation_;
  c.epoch = epoch_;
  mixer_.stage(c);
  // Forgets the old gains so they count as unsent for the new play; step and loop travel in the
  // command itself.
  sentGains_ = {-1.0f, -1.0f};
  sentStep_ = c.step;
  sentLoop_ = loop_;
}

void VoiceControl::stop() {
  settle();
  playFrame_ = 0;
  if (!playing_)
    return;
  playing_ = false;
  ++epoch_;
  Mixer::Command c;
  c.type = Mixer::CommandType::Stop;
  c.voice = this;
  mixer_.stage(c);
}

int64_t VoiceControl::playPosition() const {
  if (endedByAudio())
    return 0;
  if (playing_) {
    uint64_t r = reported_.load(std::memory_order_acquire);
    // A report from before the last seek or restart has an older epoch, so playFrame_ answers
    // until the audio thread catches up.
    if (static_cast<uint32_t>(r >> 32) == epoch_)
      return static_cast<int64_t>(r & 0xffffffffu);
  }
  return playFrame_;
}

void VoiceControl::setPlayPosition(int64_t frame) {
  settle();
  // With 1000 samples, a request for 5000 becomes 999.
  int64_t last = clip_ ? std::max<int64_t>(clip_->samples() - 1, 0) : 0;
  frame = std::clamp<int64_t>(frame, 0, last);
  playFrame_ = frame;
  if (!playing_)
    return;
  ++epoch_;
  Mixer::Command c;
  c.type = Mixer::CommandType::Seek;
  c.voice = this;
  c.value = static_cast<uint64_t>(frame);
  c.epoch = epoch_;
  mixer_.stage(c);
}

void VoiceControl::setVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
}
void VoiceControl::setPan(float pan) {
  pan_ = std::clamp(pan, -1.0f, 1.0f);
}
void VoiceControl::setSpatialBlend(float blend) {
  spatialBlend_ = std::clamp(blend, 0.0f, 1.0f);
}
void VoiceControl::setSpread(float degrees) {
  spread_ = std::clamp(degrees, 0.0f, 360.0f);
}
void VoiceControl::setMinDistance(float d) {
  minDistance_ = std::max(d, 0.0f);
}
void VoiceControl::setMaxDistance(float d) {
  maxDistance_ = std::max(d, 0.0f);
}

StereoGains VoiceControl::gainsFor(Vector3 listenerPosition, Vector3 listenerRight) const {
  float gain = mute_ ? 0.0f : volume_;
  float pan = pan_;
  Vector3 offset = worldPosition_ - listenerPosition;
  float distance = offset.magnitude();
  float maxDistance = std::max(maxDistance_, minDistance_);
  float relative = maxDistance > 0.0f ? distance / maxDistance : 0.0f;
  float blend =
      spatialBlendCurve_ ? std::clamp(spatialBlendCurve_(relative), 0.0f, 1.0f) : spatialBlend_;
  if (blend > 0.0f) {
    float spread = spreadCurve_ ? std::clamp(spreadCurve_(relative), 0.0f, 1.0f) * 360.0f : spread_;
    float attenuation =
        DistanceGain(rolloffMode_, distance, minDistance_, maxDistance, rolloffCurve_);
    // A wide source is heard from all around, so it pulls less to one side.
    float side = distance > 1e-5f ? Vector3::Dot(offset / distance, listenerRight) : 0.0f;
    // A spread of 90 halves the side pull; from 180 degrees up none is left.
    side *= 1.0f - std::min(spread, 180.0f) / 180.0f;
    pan = pan + (side - pan) * blend;
    // With blend 0.5 and attenuation 0.2 the gain is multiplied by 0.6.
    gain *= 1.0f + (attenuation - 1.0f) * blend;
  }
  bool stereo = clip_ && clip_->channels() >= 2;
  StereoGains g = stereo ? StereoPanGains(pan) : MonoPanGains(pan);
  return {g.left * gain, g.right * gain};
}

uint64_t VoiceControl::stepFor() const {
  // Written this way, the test also gives a NaN pitch a step of 0.
  if (!clip_ || !(pitch_ > 0.0f))
    return 0;
  double ratio = static_cast<double>(clip_->frequency()) / Mixer::kSampleRate * pitch_;
  ratio = std::min(ratio, 1024.0);
  // Scales to 32.32 fixed point: a ratio of 0.5 becomes 2147483648.
  return static_cast<uint64_t>(std::llround(ratio * 4294967296.0));
}

} // namespace kalimba
