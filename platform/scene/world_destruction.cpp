// The world: destruction of objects and components.

#include "platform/scene/world.h"

#include "platform/scene/hook_caller.h"

namespace kalimba {

void World::destroy(SceneObject& object, double delay) {
  if (object.destroyed_)
    return;
  // An immediate request sets the flags now but leaves hooks and freeing to processDestruction;
  // -1.0 makes it due at any non-negative time. A delay of 2 at time 10 is due at 12, and until
  // then the object stays unmarked and can be queued again.
  if (delay <= 0) {
    markDestroyed(object);
    pending_.push_back(Pending{Handle<SceneObject>(&object), {}, -1.0});
  } else {
    pending_.push_back(Pending{Handle<SceneObject>(&object), {}, time_.time + delay});
  }
}

void World::destroy(Component& component, double delay) {
  if (component.destroyed_)
    return;
  if (delay <= 0)
    component.destroyed_ = true;
  pending_.push_back(
      Pending{{}, Handle<Component>(&component), delay <= 0 ? -1.0 : time_.time + delay});
}

void World::markDestroyed(SceneObject& o) {
  auto mark = [](SceneObject& x) {
    x.destroyed_ = true;
    for (auto& c : x.components_)
      c->destroyed_ = true;
  };
  walkPreOrder(o, mark);
}

void World::teardownSubtreeHooks(SceneObject& root) {
  // Every disabled hook in the subtree runs before the first destroyed hook, so the latter finds
  // none of the gathered components still live unless a hook revived one.
  const std::size_t from = gathered_.size();
  auto gather = [&](SceneObject& o) {
    for (auto& c : o.components_)
      gathered_.push_back(Gathered{c.get(), 0});
  };
  walkPreOrder(root, gather);
  const std::size_t end = gathered_.size();
  for (std::size_t i = from; i < end; ++i) {
    Component& c = *gathered_[i].component;
    if (c.live_) {
      c.live_ = false;
      HookCaller::disabled(c);
    }
  }
  for (std::size_t i = from; i < end; ++i) {
    Component& c = *gathered_[i].component;
    if (c.created_) {
      c.created_ = false;
      HookCaller::destroyed(c);
    }
    // Stopped after the destroyed hook, which also catches routines that hook started.
    routines_.stopOwnedBy(&c);
  }
  gathered_.resize(from);
}

void World::destroyNow(SceneObject& o) {
  teardownSubtreeHooks(o);
  // components_ holds raw pointers, so the entries must go before detach frees the components, and
  // after the hooks have run.
  auto unregister = [&](SceneObject& x) {
    for (auto& c : x.components_)
      unregisterComponent(*c);
  };
  walkPreOrder(o, unregister);
  detach(o); // frees the subtree; handles to it read empty from here on
}

void World::destroyNow(Component& c) {
  c.destroyed_ = true;
  if (c.live_) {
    c.live_ = false;
    HookCaller::disabled(c);
  }
  if (c.created_) {
    c.created_ = false;
    HookCaller::destroyed(c);
  }
  routines_.stopOwnedBy(&c);
  unregisterComponent(c);
  // Dropping the object's entry comes last because the steps above still use c; the loop must stop
  // there as the erase invalidates the iterator.
  auto& list = c.object_->components_;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == &c) {
      list.erase(it);
      break;
    }
  }
}

void World::processDestruction() {
  // Hooks run by a destruction may request more; loop until nothing due is left.
  for (;;) {
    dueScratch_.clear();
    // Splits pending_ in place and keeps the order of what stays. At time 10, dues of -1, 12, -1
    // send two entries to dueScratch_ and move the 12 to slot 0. Hooks can then append to pending_
    // without disturbing the list being worked through.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      if (pending_[i].due <= time_.time)
        dueScratch_.push_back(std::move(pending_[i]));
      else
        pending_[kept++] = std::move(pending_[i]);
    }
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(kept), pending_.end());
    if (dueScratch_.empty())
      break;
    // Everything due is marked before the first hook runs, so hooks see the whole group as
    // destroyed. The handles are read again in the second pass because freeing a parent empties
    // the handle of a child that was queued too.
    for (auto& p : dueScratch_) {
      if (SceneObject* o = p.object.get())
        markDestroyed(*o);
      else if (Component* c = p.component.get())
        c->destroyed_ = true;
    }
    for (auto& p : dueScratch_) {
      if (SceneObject* o = p.object.get())
        destroyNow(*o);
      else if (Component* c = p.component.get())
        destroyNow(*c);
    }
  }
  dueScratch_.clear();
}

} // namespace kalimba
