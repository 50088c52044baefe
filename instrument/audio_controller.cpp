/*
 * Both fades change the volume once per frame and test the handle again on resuming, because the
 * voice may be destroyed between steps.
 */
#include "instrument/audio_controller.h"

#include "platform/scene/world.h"

namespace kalimba {

namespace {
float frameStep(const Voice& voice) {
  return voice.world().time().deltaTime;
}
} // namespace

Routine AudioController::FadeIn(Handle<Voice> voice, float FadeTime) {
  if (!voice)
    co_return;
  voice->Play();
  voice->setVolume(0);
  while (voice && voice->volume() < 1) {
    voice->setVolume(voice->volume() + frameStep(*voice) / FadeTime);
    co_await nextFrame();
  }
}

Routine AudioController::FadeOut(Handle<Voice> voice, float FadeTime) {
  if (!voice)
    co_return;
  // Steps are scaled by the starting volume, so fading from 0.5 takes as long as from 1.
  const float start = voice->volume();
  while (voice && voice->volume() > 0) {
    voice->setVolume(voice->volume() - start * frameStep(*voice) / FadeTime);
    co_await nextFrame();
  }
  if (voice)
    voice->Stop();
}

} // namespace kalimba
