/*
 * Recycles voices between a free queue and an in-use list, so notes can overlap without adding a
 * component for each one. Playing a clip first reclaims finished voices, then takes a free voice
 * or creates one on the owner object, and returns it at volume 0 for the caller to raise. List
 * nodes of reclaimed entries are kept aside for later entries.
 */
#include "instrument/audio_source_pool.h"

#include "platform/core/append_reusing.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace kalimba {

AudioSourcePool::AudioSourcePool(Voice& first) : owner(&first.object()), _origin(&first) {
  audioSources.push(Handle<Voice>(&first));
}

void AudioSourcePool::CheckInUse() {
  for (auto it = inuse.begin(); it != inuse.end();) {
    // Taken before the splice moves the node: stepping on from it afterwards would walk nodePool
    // instead of inuse.
    auto next = std::next(it);
    Voice* voice = it->get();
    if (!voice || !voice->isPlaying()) {
      if (voice)
        audioSources.push(*it);
      *it = Handle<Voice>();
      nodePool.splice(nodePool.end(), inuse, it);
    }
    it = next;
  }
}

Voice& AudioSourcePool::CreateVoice() {
  Voice& voice = owner->addComponent<Voice>();
  voice.setPlayOnStart(false);
  // Without the first voice there is nothing to copy, and the new one keeps the component's
  // defaults.
  if (const Voice* o = _origin.get()) {
    voice.setOutputGroup(o->outputGroup());
    voice.setPitch(o->pitch());
    voice.setPan(o->pan());
    voice.setSpatialBlend(o->spatialBlend());
    voice.setReverbZoneMix(o->reverbZoneMix());
    voice.setDopplerLevel(o->dopplerLevel());
    voice.setSpread(o->spread());
    voice.setRolloffMode(o->rolloffMode());
    voice.setMinDistance(o->minDistance());
    voice.setMaxDistance(o->maxDistance());
    voice.setVelocityUpdateMode(o->velocityUpdateMode());
    voice.setBypassEffects(o->bypassEffects());
    voice.setBypassListenerEffects(o->bypassListenerEffects());
    voice.setBypassReverbZones(o->bypassReverbZones());
    voice.setCustomRolloffCurve(o->customRolloffCurve());
    voice.setReverbZoneMixCurve(o->reverbZoneMixCurve());
    voice.setSpatialBlendCurve(o->spatialBlendCurve());
    voice.setSpreadCurve(o->spreadCurve());
  }
  return voice;
}

Voice& AudioSourcePool::Play(const std::shared_ptr<const Clip>& clip) {
  // Reclaim at most once per frame, so a voice that stops after this frame's reclaim waits for a
  // later frame.
  const auto frame = static_cast<long long>(owner->world().time().frameCount);
  if (lastCheckFrame != frame) {
    lastCheckFrame = frame;
    CheckInUse();
  }
  Voice* voice = nullptr;
  // Queued handles can outlive their voices, so dead ones are dropped until a live one turns up.
  while (!voice && !audioSources.empty())
    voice = audioSources.pop().get();
  if (!voice)
    voice = &CreateVoice();
  appendReusing(inuse, nodePool, Handle<Voice>(voice));
  if (voice->clip() != clip)
    voice->setClip(clip);
  voice->Play();
  voice->setVolume(0);
  return *voice;
}

} // namespace kalimba
