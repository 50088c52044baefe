/*
 * Each tap moves a shared index to the next voice and restarts that voice, while the frame step
 * fades out every other voice still playing. The index is the only link between the two: the tap
 * writes it and the frame step reads it to know which voice to spare. Particle copies take a
 * separate path and are left to a timed destroy.
 */
#include "instrument/tap_object.h"

#include <cstdint>

#include "platform/data/clone.h"
#include "platform/data/component_types.h"
#include "platform/math/mathf.h"
#include "platform/scene/transform.h"
#include "platform/scene/world.h"

namespace kalimba {

void TapObject::onPointerDown() {
  Spawn(particles_1, kParticles1Life);
  Spawn(particles_2, kParticles2Life);
  if (audioSources.empty())
    return;
  // An index from a scene may be anything: wrap it into range, negative and largest ones too.
  const auto count = static_cast<std::int64_t>(audioSources.size());
  // With 3 voices, index 2 gives 3 % 3 = 0, and index -5 gives -4 % 3 = -1, which the next step
  // lifts to 2.
  std::int64_t next = (static_cast<std::int64_t>(audioSourceIndex) + 1) % count;
  if (next < 0)
    next += count;
  audioSourceIndex = static_cast<int>(next);
  // The index has already moved on, so an empty slot costs one silent tap and the next tap reaches
  // the voice after it.
  Voice* voice = audioSources[static_cast<std::size_t>(audioSourceIndex)].get();
  if (!voice)
    return;
  if (voice->isPlaying())
    voice->Stop();
  // A fade may have left this voice quiet or at 0, so the volume is restored before it plays.
  voice->setVolume(1);
  voice->Play();
}

void TapObject::Spawn(const Handle<SceneObject>& effect, double life) {
  const SceneObject* source = effect.get();
  if (!source || !source->activeSelf())
    return;
  SceneObject* copy = nullptr;
  {
    // The copy is in place before its hooks run: an emitter's burst starts where it stands.
    World::LoadBatch batch(world());
    copy = &clone(*source);
    copy->transform().setPosition(transform().position());
    copy->transform().setRotation(transform().rotation());
  }
  world().destroy(*copy, life);
}

void TapObject::onFrame() {
  const float step = kFadePerSecond * world().time().deltaTime;
  for (std::size_t i = 0; i < audioSources.size(); ++i) {
    Voice* voice = audioSources[i].get();
    if (!voice || static_cast<int>(i) == audioSourceIndex || !voice->isPlaying())
      continue;
    // Clamping makes the last step land on exactly 0, which the equality test below relies on.
    const float volume = math::Clamp01(voice->volume() - step);
    voice->setVolume(volume);
    if (volume == 0)
      voice->Stop();
  }
}

void TapObject::registerType() {
  ComponentTypes::add<TapObject>("TapObject")
      .field("particles_1", &TapObject::particles_1)
      .field("particles_2", &TapObject::particles_2)
      .field("audioSources", &TapObject::audioSources)
      .field("audioSourceIndex", &TapObject::audioSourceIndex);
}

} // namespace kalimba
