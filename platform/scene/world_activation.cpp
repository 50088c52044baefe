// The world: activation and deactivation of components.

#include "platform/scene/world.h"

#include <algorithm>

#include "platform/scene/hook_caller.h"

namespace kalimba {

// Only the direct parent's flag is read, so it must be current on entry; the recursion then hands
// fresh values downward. An object with activeSelf_ true under an inactive parent comes out
// inactive.
void World::refreshActiveInHierarchy(SceneObject& o) {
  o.activeInHierarchy_ = o.activeSelf_ && (!o.parent_ || o.parent_->activeInHierarchy_);
  for (auto& c : o.children_)
    refreshActiveInHierarchy(*c);
}

// Because created_ is part of the test, a component whose created hook has not run cannot receive
// its enabled hook first.
bool World::shouldBeLive(const Component& c) {
  return !c.destroyed_ && c.enabled_ && c.created_ && !c.object_->destroyed_ &&
         c.object_->activeInHierarchy_;
}

void World::registerComponent(Component& c) {
  c.sequence_ = nextSequence_++;
  // upper_bound lands behind equal orders and sequence_ keeps rising, so the list stays sorted by
  // order_, then sequence_. With orders 0, 0, 5 a new 0 goes to index 2. The binary search in
  // unregisterComponent depends on this.
  auto it = std::upper_bound(components_.begin(), components_.end(), c.order_,
                             [](int order, const Component* x) { return order < x->order_; });
  components_.insert(it, &c);
}

void World::unregisterComponent(Component& c) {
  auto it = std::lower_bound(
      components_.begin(), components_.end(), &c, [](const Component* a, const Component* b) {
        return a->order_ != b->order_ ? a->order_ < b->order_ : a->sequence_ < b->sequence_;
      });
  // The pointer check makes this a no-op for a component that is not in the list.
  if (it != components_.end() && *it == &c)
    components_.erase(it);
}

void World::markPending(Component& c) {
  // The flag keeps a component marked twice from being counted twice.
  if (!c.pendingActivation_) {
    c.pendingActivation_ = true;
    ++batchPending_;
  }
}

void World::attached(Component& c) {
  registerComponent(c);
  // Inside a batch even a component on an inactive object is marked; endBatch tests activity when
  // it gathers.
  if (batchDepth_ > 0)
    markPending(c);
  else if (c.object_->activeInHierarchy_)
    runActivation(c);
}

void World::runActivation(Component& c) {
  if (c.destroyed_ || c.object_->destroyed_ || !c.object_->activeInHierarchy_)
    return;
  // enabled_ is not consulted here, so a disabled component on an active object still gets its
  // created hook. The flag goes up before the call so that an activation nested in the hook cannot
  // run it again.
  if (!c.created_) {
    c.created_ = true;
    HookCaller::created(c);
  }
  // The created hook may have disabled, destroyed or deactivated it.
  if (!c.live_ && shouldBeLive(c)) {
    c.live_ = true;
    HookCaller::enabled(c);
  }
}

void World::activateGathered(std::size_t from) {
  // Only the range from `from` to `end` belongs to this call; entries below it are an outer
  // activation's. Indices are used because nested pushes may reallocate gathered_. The index
  // breaks ties since std::sort is not stable.
  const std::size_t end = gathered_.size();
  std::sort(gathered_.begin() + static_cast<std::ptrdiff_t>(from),
            gathered_.begin() + static_cast<std::ptrdiff_t>(end),
            [](const Gathered& a, const Gathered& b) {
              return a.component->order_ != b.component->order_
                         ? a.component->order_ < b.component->order_
                         : a.index < b.index;
            });
  // Nested activations push above `end` and pop back to it before returning.
  for (std::size_t i = from; i < end; ++i)
    runActivation(*gathered_[i].component);
  gathered_.resize(from);
}

void World::activateSubtree(SceneObject& root) {
  const std::size_t from = gathered_.size();
  std::uint32_t index = 0;
  auto gather = [&](SceneObject& o) {
    if (!o.activeInHierarchy_)
      return;
    for (auto& c : o.components_)
      gathered_.push_back(Gathered{c.get(), index++});
  };
  walkPreOrder(root, gather);
  activateGathered(from);
}

void World::deactivateSubtree(SceneObject& root) {
  // Gathering first keeps the walk apart from hooks that may change the tree. There is no sort, so
  // disabled hooks run in walk order, not by order_.
  const std::size_t from = gathered_.size();
  std::uint32_t index = 0;
  auto gather = [&](SceneObject& o) {
    for (auto& c : o.components_)
      if (c->live_)
        gathered_.push_back(Gathered{c.get(), index++});
  };
  walkPreOrder(root, gather);
  const std::size_t end = gathered_.size();
  for (std::size_t i = from; i < end; ++i) {
    // If an earlier hook reactivated the object, shouldBeLive holds again and the component stays
    // live without a disabled and enabled pair.
    Component& c = *gathered_[i].component;
    // A nested hook may already have disabled it.
    if (c.live_ && !shouldBeLive(c)) {
      c.live_ = false;
      HookCaller::disabled(c);
    }
  }
  gathered_.resize(from);
}

// The caller passes the flag as it was before the change. Switching an object under an inactive
// parent gives false before and after, so no hook runs. Deactivation takes effect at once even in
// a batch; only activation waits.
void World::objectActiveChanged(SceneObject& o, bool wasActiveInHierarchy) {
  refreshActiveInHierarchy(o);
  bool now = o.activeInHierarchy_;
  if (wasActiveInHierarchy && !now) {
    deactivateSubtree(o);
  } else if (!wasActiveInHierarchy && now) {
    if (batchDepth_ == 0) {
      activateSubtree(o);
    } else {
      auto mark = [this](SceneObject& x) {
        for (auto& c : x.components_)
          markPending(*c);
      };
      walkPreOrder(o, mark);
    }
  }
}

void World::componentEnabledChanged(Component& c) {
  if (c.enabled_) {
    if (batchDepth_ > 0) {
      // The mark is not withdrawn if the component is disabled again before the batch ends;
      // runActivation then finds it disabled and leaves it off.
      markPending(c);
    } else if (!c.live_ && shouldBeLive(c)) {
      c.live_ = true;
      HookCaller::enabled(c);
    }
  } else if (c.live_) {
    c.live_ = false;
    HookCaller::disabled(c);
  }
}

void World::endBatch() {
  // Only what this batch made or activated: a batch that ends inside another activation (a
  // created hook that clones a template during a scene load) must not run the hooks the outer
  // activation has still to reach.
  if (batchPending_ == 0)
    return;
  // Reset before any hook runs, so that marks made by a batch nested in those hooks are counted
  // for that batch's own end.
  batchPending_ = 0;
  const std::size_t from = gathered_.size();
  std::uint32_t index = 0;
  auto gather = [&](SceneObject& o) {
    for (auto& c : o.components_) {
      if (!c->pendingActivation_)
        continue;
      // Cleared even when the test below rejects the component, so a stale mark cannot leak into a
      // later batch.
      c->pendingActivation_ = false;
      if (o.activeInHierarchy_ && !o.destroyed_ && !c->destroyed_ && (!c->created_ || !c->live_))
        gathered_.push_back(Gathered{c.get(), index++});
    }
  };
  for (auto& s : scenes_)
    for (std::size_t i = 0; i < s->roots_.size(); ++i)
      walkPreOrder(*s->roots_[i], gather);
  activateGathered(from);
}

} // namespace kalimba
