#pragma once

#include <list>
#include <memory>

#include "platform/audio/clip.h"
#include "platform/audio/voice.h"
#include "platform/core/fifo.h"
#include "platform/scene/handle.h"

namespace kalimba {

// The voices of one tine: hands out a voice that is not playing, and makes a new one (a copy of
// the first voice's sound settings) only when all are busy. Main thread only.
class AudioSourcePool {
public:
  explicit AudioSourcePool(Voice& first);

  // The voice that now plays `clip`, at volume 0.
  Voice& Play(const std::shared_ptr<const Clip>& clip);

  std::size_t freeCount() const { return audioSources.size(); }
  std::size_t inUseCount() const { return inuse.size(); }

  Handle<SceneObject> owner;
  Fifo<Handle<Voice>> audioSources;
  std::list<Handle<Voice>> inuse;
  std::list<Handle<Voice>> nodePool;
  long long lastCheckFrame = -1;
  Handle<Voice> _origin;

private:
  void CheckInUse();
  Voice& CreateVoice();
};

} // namespace kalimba
