#pragma once

#include "platform/audio/voice.h"
#include "platform/scene/handle.h"
#include "platform/scene/routine.h"

namespace kalimba {

// Linear volume fades for any voice, as stepwise routines: start them on the component they
// belong to (Component::startRoutine). A fade whose voice is destroyed ends.
class AudioController {
public:
  // Starts the voice from volume 0 and raises it to 1 over about FadeTime seconds.
  static Routine FadeIn(Handle<Voice> voice, float FadeTime);
  // Lowers the voice from its current volume to 0 over about FadeTime seconds, then stops it.
  static Routine FadeOut(Handle<Voice> voice, float FadeTime);
};

} // namespace kalimba
