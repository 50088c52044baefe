#pragma once

#include <cstddef>
#include <list>

#include "platform/core/append_reusing.h"
#include "platform/core/fifo.h"
#include "platform/data/clone.h"
#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace kalimba {

// Pool of scene-object components made from one template. An item handed out by Get is given
// back by deactivating its object; the pool never destroys items. Main thread only.
template <class T> class Pooler {
public:
  Pooler(T& template_, int total, SceneObject* root) : origin(&template_), _root(root) {
    for (int i = 0; i < total; ++i) {
      T& item = instantiate();
      item.object().setActive(false);
      sources.push(Handle<T>(item));
    }
  }
  Pooler(const Pooler&) = delete;
  Pooler& operator=(const Pooler&) = delete;
  ~Pooler() { Dispose(); }

  // A free or new item, not activated: the caller activates it.
  T* Get() {
    const auto frame = static_cast<long long>(origin->world().time().frameCount);
    if (lastCheckFrame != frame) {
      lastCheckFrame = frame;
      CheckInUse();
    }
    T* item = nullptr;
    while (!item && !sources.empty())
      item = sources.pop().get(); // an item destroyed meanwhile is dropped
    if (!item)
      item = &instantiate();
    appendReusing(inuse, nodePool, Handle<T>(item));
    return item;
  }

  // Deactivates every item and takes all back.
  void Free() {
    for (const Handle<T>& entry : stack) {
      T* item = entry.get();
      if (!item)
        continue;
      if (item->isDestroyed() || item->object().isDestroyed())
        return; // an item going away ends the walk quietly, without the reclaim
      item->object().setActive(false);
    }
    CheckInUse();
  }

  // Forgets all items; the items themselves stay.
  void Dispose() {
    sources.clear();
    inuse.clear();
    nodePool.clear();
    stack.clear();
  }

  std::size_t freeCount() const { return sources.size(); }
  std::size_t inUseCount() const { return inuse.size(); }
  std::size_t createdCount() const { return stack.size(); }

  Fifo<Handle<T>> sources;
  std::list<Handle<T>> inuse;
  std::list<Handle<T>> nodePool;
  std::list<Handle<T>> stack;
  long long lastCheckFrame = -1;
  Handle<T> origin;
  Handle<SceneObject> _root;

private:
  T& instantiate() {
    SceneObject& made = clone(origin->object(), _root.get());
    T* item = made.getComponent<T>();
    stack.push_back(Handle<T>(item));
    return *item;
  }

  void CheckInUse() {
    for (auto it = inuse.begin(); it != inuse.end();) {
      auto next = std::next(it);
      T* item = it->get();
      if (!item || !item->object().activeSelf()) {
        if (item)
          sources.push(*it);
        *it = Handle<T>();
        nodePool.splice(nodePool.end(), inuse, it);
      }
      it = next;
    }
  }
};

} // namespace kalimba
