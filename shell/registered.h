#pragma once

#include "platform/scene/handle.h"

namespace kalimba {

// The registered instance a handle holds, or null once it is destroyed: already while it waits
// for the frame's destruction phase, so the first instance of a scene loaded in its place can
// register itself.
template <class T> T* registered(const Handle<T>& instance) {
  T* target = instance.get();
  return target != nullptr && !target->isDestroyed() ? target : nullptr;
}

} // namespace kalimba
