#include "platform/audio/audio_system.h"

#include <algorithm>

#include "platform/audio/listener.h"
#include "platform/audio/offline_device.h"
#include "platform/audio/voice.h"
#include "platform/scene/world.h"

namespace kalimba {

AudioSystem::AudioSystem() : device_(std::make_unique<OfflineDevice>()) {
  voices_.reserve(64);
  filters_.reserve(8);
  gathered_.reserve(8);
  device_->start(mixer_);
}

AudioSystem::~AudioSystem() {
  device_->stop();
}

AudioSystem& AudioSystem::Of(World& world) {
  AudioSystem& system = world.state<AudioSystem>();
  system.attach(world);
  return system;
}

void AudioSystem::attach(World& world) {
  if (world_)
    return;
  world_ = &world;
  // Filter components may be freed by the destruction that follows rendering; the audio thread
  // keeps its blocks back from them until the filters are gathered again in the Audio phase.
  world.addPhaseHook(FramePhase::Render, [this] {
    if (!device_->threaded())
      return;
    // The frame's work is done and has set its new notes' gains: the audio thread gets them now
    // rather than after the cameras have drawn, which can take longer than a block. An offline
    // device mixes only at the frame's end, where one batch a frame keeps its output as it was.
    sendVoices();
    mixer_.flush();
    if (!filters_.empty() && !holding_) {
      mixer_.holdFilters();
      holding_ = true;
    }
  });
  world.addPhaseHook(FramePhase::Audio, [this] { frame(world_->time().unscaledDeltaTime); });
}

void AudioSystem::setDevice(std::unique_ptr<AudioDevice> device) {
  device_->stop();
  device_ = std::move(device);
  device_->start(mixer_);
}

void AudioSystem::addVoice(Voice& voice) {
  voices_.push_back(&voice);
}

void AudioSystem::removeVoice(Voice& voice) {
  std::erase(voices_, &voice);
}

void AudioSystem::listenerEnabled(Listener& listener) {
  if (!listener_)
    listener_ = Handle<Listener>(&listener);
}

void AudioSystem::listenerDisabled(Listener& listener) {
  if (listener_.get() != &listener)
    return;
  listener_.reset();
  // The listener's object may be on its way out with its filter components: stop calling them
  // before this returns.
  filters_.clear();
  if (holding_) {
    mixer_.resumeFilters({});
    holding_ = false;
  } else {
    mixer_.setFilters({});
  }
}

void AudioSystem::gatherFilters() {
  gathered_.clear();
  Listener* listener = listener_.get();
  if (!listener || !listener->isActiveAndEnabled())
    return;
  SceneObject& object = listener->object();
  for (std::size_t i = 0; i < object.componentCount(); ++i) {
    Component& c = object.component(i);
    if (auto* filter = dynamic_cast<MixFilter*>(&c);
        filter && c.isActiveAndEnabled() && !c.isDestroyed())
      gathered_.push_back(filter);
  }
}

void AudioSystem::sendVoices() {
  if (Listener* listener = listener_.get()) {
    Transform& t = listener->transform();
    mixer_.setListener(t.position(), t.right());
  }
  for (Voice* voice : voices_) {
    if (voice->control_->isPlaying())
      voice->control_->setPosition(voice->transform().position());
  }
}

void AudioSystem::frame(float step) {
  sendVoices();
  gatherFilters();
  bool same = gathered_ == filters_;
  if (holding_) {
    mixer_.resumeFilters(gathered_);
    holding_ = false;
  } else if (!same) {
    mixer_.setFilters(gathered_);
  }
  filters_.assign(gathered_.begin(), gathered_.end());

  mixer_.flush();
  device_->advance(step);
}

} // namespace kalimba
