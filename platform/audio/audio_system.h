#pragma once

#include <memory>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/listener.h"
#include "platform/audio/mixer.h"
#include "platform/scene/handle.h"

namespace kalimba {

class Component;
class Voice;
class World;

// The world's audio: one mixer, one device, the listener and the voices. It lives as the world's
// class-wide state (world.state<AudioSystem>(), or Of(world), which also hooks it into the
// frame). In the frame's last phase it sends the frame's voice changes to the audio thread and
// advances the device, which mixes the frame's samples when it has no thread of its own (the
// offline device, the default). A device with a thread of its own also gets the changes before
// the cameras draw, so a note struck in a frame starts in the next block, not a drawing later.
class AudioSystem {
public:
  AudioSystem();
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // The world's audio system, hooked into its frame loop on first use. Main thread.
  static AudioSystem& Of(World& world);

  // Replaces the device; the old one is stopped first. Main thread.
  void setDevice(std::unique_ptr<AudioDevice> device);
  AudioDevice& device() const { return *device_; }

  // The output as the components read it.
  int sampleRate() const { return Mixer::kSampleRate; }
  SpeakerMode speakerMode() const { return device_->speakerMode(); }
  // The mixer runs at 48000 Hz only: a request for that rate is honoured (true), any other is
  // refused and the rate stays.
  bool requestSampleRate(int hz) const { return hz == Mixer::kSampleRate; }

  Mixer& mixer() { return mixer_; }
  Listener* listener() const { return listener_.get(); }

  // Runs this frame's audio work; the Audio frame phase calls it. Main thread.
  void frame(float step);

private:
  friend class Voice;
  friend class Listener;

  void attach(World& world);
  void addVoice(Voice& voice);
  void removeVoice(Voice& voice);
  void listenerEnabled(Listener& listener);
  void listenerDisabled(Listener& listener);
  // The listener's pose and the playing voices' positions, for the next flush.
  void sendVoices();
  // Filter components of the listener's object that are live now.
  void gatherFilters();

  Mixer mixer_;
  std::unique_ptr<AudioDevice> device_;
  World* world_ = nullptr;
  std::vector<Voice*> voices_;
  Handle<Listener> listener_;
  std::vector<MixFilter*> filters_;
  std::vector<MixFilter*> gathered_;
  bool holding_ = false;
};

} // namespace kalimba
