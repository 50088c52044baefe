#include "platform/scene/world.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <string>

#include "platform/core/log.h"

namespace kalimba {

namespace {

World* g_current = nullptr;

// A failing hook is logged and the frame goes on, as the rest of the scene still has to run.
template <class F> void guarded(const char* hook, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::error(std::string(hook) + " hook failed: " + e.what());
  } catch (...) {
    Log::error(std::string(hook) + " hook failed");
  }
}

template <class F> void walkPreOrder(SceneObject& o, F& fn);

} // namespace

// Component hooks are protected; the world is their only caller.
struct HookCaller {
  static void created(Component& c) { guarded("created", [&] { c.onCreated(); }); }
  static void enabled(Component& c) { guarded("enabled", [&] { c.onEnabled(); }); }
  static void started(Component& c) { guarded("started", [&] { c.onStarted(); }); }
  static void frame(Component& c) { guarded("frame", [&] { c.onFrame(); }); }
  static void afterFrame(Component& c) { guarded("after-frame", [&] { c.onAfterFrame(); }); }
  static void afterRender(Component& c) { guarded("after-render", [&] { c.onAfterRender(); }); }
  static void disabled(Component& c) { guarded("disabled", [&] { c.onDisabled(); }); }
  static void destroyed(Component& c) { guarded("destroyed", [&] { c.onDestroyed(); }); }
};

World::World(WorldOptions options)
    : clock_(options.clock ? std::move(options.clock) : std::make_unique<FixedStepClock>()),
      random_(options.seed), routines_(time_.time), workerThreads_(options.workerThreads) {
  scenes_.push_back(std::make_unique<Scene>(*this, "Persistent"));
  persistent_ = scenes_.back().get();
  scenes_.push_back(std::make_unique<Scene>(*this, "Main"));
  active_ = scenes_.back().get();
  graveyard_ = std::make_unique<Scene>(*this, "Unloaded");
  if (!g_current)
    g_current = this;
}

World::~World() {
  stepping_ = false;
  // Hooks run while the class-wide state still exists, so they can unsubscribe from it.
  std::vector<SceneObject*> roots;
  for (auto& s : scenes_)
    for (auto& r : s->roots_)
      roots.push_back(r.get());
  for (auto& r : graveyard_->roots_)
    roots.push_back(r.get());
  for (auto* r : roots)
    markDestroyed(*r);
  for (auto* r : roots)
    teardownSubtreeHooks(*r);
  routines_.stopAll();
  // Pending jobs finish before anything they may point at goes.
  jobs_.reset();
  graveyard_.reset();
  scenes_.clear();
  components_.clear();
  hooks_.clear();
  hostEvents_.clear();
  while (!states_.empty()) {
    // A state's destructor may still look up states made before it.
    for (auto& slot : stateBySlot_)
      if (slot == states_.back().value)
        slot = nullptr;
    states_.pop_back();
  }
  if (g_current == this)
    g_current = nullptr;
}

World* World::current() { return g_current; }

std::size_t detail::nextStateSlot() {
  static std::atomic<std::size_t> next{0};
  return next++;
}

JobSystem& World::jobs() {
  if (!jobs_)
    jobs_ = std::make_unique<JobSystem>(mainThread_, workerThreads_);
  return *jobs_;
}

// ---------------------------------------------------------------- objects and scenes

SceneObject& World::createObject(std::string name, SceneObject* parent) {
  auto owned = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject& o = *owned;
  if (parent) {
    o.parent_ = parent;
    parent->children_.push_back(std::move(owned));
  } else {
    Scene* s = loading_ ? loading_ : active_;
    o.scene_ = s;
    s->roots_.push_back(std::move(owned));
  }
  refreshActiveInHierarchy(o);
  return o;
}

std::vector<std::unique_ptr<SceneObject>>& World::siblingsOf(SceneObject& o) {
  return o.parent_ ? o.parent_->children_ : o.scene_->roots_;
}

std::unique_ptr<SceneObject> World::detach(SceneObject& o) {
  auto& list = siblingsOf(o);
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == &o) {
      auto owned = std::move(*it);
      list.erase(it);
      return owned;
    }
  }
  return nullptr;
}

Scene& World::loadScene(std::string name, const std::function<void(Scene&)>& build,
                        LoadMode mode) {
  scenes_.push_back(std::make_unique<Scene>(*this, std::move(name)));
  Scene& scene = *scenes_.back();
  Scene* previousLoading = loading_;
  loading_ = &scene;
  ++batchDepth_;
  try {
    build(scene);
  } catch (...) {
    // Nothing of a half-built scene may run: mark it destroyed before the batch ends.
    loading_ = previousLoading;
    for (auto& r : scene.roots_)
      markDestroyed(*r);
    if (--batchDepth_ == 0)
      endBatch();
    auto it = std::find_if(scenes_.begin(), scenes_.end(),
                           [&](const auto& s) { return s.get() == &scene; });
    scenes_.erase(it);
    throw;
  }
  loading_ = previousLoading;
  if (mode == LoadMode::Single) {
    std::vector<Scene*> others;
    for (auto& s : scenes_)
      if (s.get() != &scene && s.get() != persistent_)
        others.push_back(s.get());
    for (Scene* s : others)
      unloadScene(*s);
  }
  active_ = &scene;
  if (--batchDepth_ == 0)
    endBatch();
  return scene;
}

void World::unloadScene(Scene& scene) {
  if (&scene == persistent_)
    return;
  for (auto& r : scene.roots_) {
    markDestroyed(*r);
    r->scene_ = graveyard_.get();
    pending_.push_back(Pending{Handle<SceneObject>(r.get()), {}, -1.0});
    graveyard_->roots_.push_back(std::move(r));
  }
  scene.roots_.clear();
  auto it = std::find_if(scenes_.begin(), scenes_.end(),
                         [&](const auto& s) { return s.get() == &scene; });
  if (active_ == &scene)
    active_ = nullptr;
  std::unique_ptr<Scene> doomed = std::move(*it);
  scenes_.erase(it);
  if (!active_) {
    for (auto& s : scenes_)
      if (s.get() != persistent_)
        active_ = s.get();
    if (!active_) {
      scenes_.push_back(std::make_unique<Scene>(*this, "Main"));
      active_ = scenes_.back().get();
    }
  }
  if (!stepping_)
    processDestruction();
}

void World::keepAcrossScenes(SceneObject& object) {
  if (object.parent_)
    object.setParent(nullptr);
  if (object.scene_ == persistent_)
    return;
  auto owned = detach(object);
  object.scene_ = persistent_;
  persistent_->roots_.push_back(std::move(owned));
}

SceneObject* World::find(std::string_view path) const {
  for (const auto& s : scenes_)
    if (SceneObject* o = s->find(path))
      return o;
  return nullptr;
}

World::LoadBatch::LoadBatch(World& world) : world_(&world) { ++world_->batchDepth_; }

World::LoadBatch::~LoadBatch() {
  if (--world_->batchDepth_ == 0)
    world_->endBatch();
}

// ---------------------------------------------------------------- activation

void World::refreshActiveInHierarchy(SceneObject& o) {
  o.activeInHierarchy_ = o.activeSelf_ && (!o.parent_ || o.parent_->activeInHierarchy_);
  for (auto& c : o.children_)
    refreshActiveInHierarchy(*c);
}

bool World::shouldBeLive(const Component& c) {
  return !c.destroyed_ && c.enabled_ && c.created_ && !c.object_->destroyed_ &&
         c.object_->activeInHierarchy_;
}

void World::registerComponent(Component& c) {
  c.sequence_ = nextSequence_++;
  auto it = std::upper_bound(components_.begin(), components_.end(), c.order_,
                             [](int order, const Component* x) { return order < x->order_; });
  components_.insert(it, &c);
}

void World::unregisterComponent(Component& c) {
  auto it = std::lower_bound(components_.begin(), components_.end(), &c,
                             [](const Component* a, const Component* b) {
                               return a->order_ != b->order_ ? a->order_ < b->order_
                                                             : a->sequence_ < b->sequence_;
                             });
  if (it != components_.end() && *it == &c)
    components_.erase(it);
}

void World::markPending(Component& c) {
  if (!c.pendingActivation_) {
    c.pendingActivation_ = true;
    ++batchPending_;
  }
}

void World::attached(Component& c) {
  registerComponent(c);
  if (batchDepth_ > 0)
    markPending(c);
  else if (c.object_->activeInHierarchy_)
    runActivation(c);
}

void World::runActivation(Component& c) {
  if (c.destroyed_ || c.object_->destroyed_ || !c.object_->activeInHierarchy_)
    return;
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

namespace {

template <class F> void walkPreOrder(SceneObject& o, F& fn) {
  fn(o);
  for (std::size_t i = 0; i < o.childCount(); ++i)
    walkPreOrder(*o.child(i), fn);
}

} // namespace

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
    Component& c = *gathered_[i].component;
    // A nested hook may already have disabled it.
    if (c.live_ && !shouldBeLive(c)) {
      c.live_ = false;
      HookCaller::disabled(c);
    }
  }
  gathered_.resize(from);
}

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
  batchPending_ = 0;
  const std::size_t from = gathered_.size();
  std::uint32_t index = 0;
  auto gather = [&](SceneObject& o) {
    for (auto& c : o.components_) {
      if (!c->pendingActivation_)
        continue;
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

// ---------------------------------------------------------------- destruction

void World::destroy(SceneObject& object, double delay) {
  if (object.destroyed_)
    return;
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
    routines_.stopOwnedBy(&c);
  }
  gathered_.resize(from);
}

void World::destroyNow(SceneObject& o) {
  teardownSubtreeHooks(o);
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

// ---------------------------------------------------------------- frames

World::HookId World::addPhaseHook(FramePhase phase, std::function<void()> hook) {
  HookId id = nextHookId_++;
  hooks_.push_back(std::make_unique<PhaseHook>(PhaseHook{id, phase, std::move(hook)}));
  return id;
}

void World::removePhaseHook(HookId id) {
  for (auto& h : hooks_)
    if (h->id == id)
      h->removed = true;
  if (runningHooks_ == 0)
    std::erase_if(hooks_, [](const auto& h) { return h->removed; });
}

void World::runPhase(FramePhase phase) {
  ++runningHooks_;
  const std::size_t n = hooks_.size();
  for (std::size_t i = 0; i < n; ++i) {
    PhaseHook& h = *hooks_[i];
    if (h.phase == phase && !h.removed)
      guarded("phase", [&] { h.fn(); });
  }
  if (--runningHooks_ == 0)
    std::erase_if(hooks_, [](const auto& h) { return h->removed; });
}

void World::postHostEvent(std::function<void()> event) { hostEvents_.push_back(std::move(event)); }

template <class F> void World::forEachLive(bool Component::*skip, F&& fn) {
  phaseScratch_.clear();
  for (Component* c : components_)
    if (c->live_ && c->started_ && !c->destroyed_ && !(c->*skip))
      phaseScratch_.push_back(c);
  for (Component* c : phaseScratch_)
    if (c->live_ && c->started_ && !c->destroyed_)
      fn(*c);
}

void World::step() {
  stepping_ = true;

  ClockTick tick = clock_->tick();
  double scaled = tick.step * static_cast<double>(time_.timeScale);
  time_.unscaledDeltaTime = static_cast<float>(tick.step);
  time_.deltaTime = static_cast<float>(scaled);
  time_.time += scaled;
  time_.realtime += tick.real;
  ++time_.frameCount;

  phaseScratch_.clear();
  for (Component* c : components_)
    if (c->live_ && !c->started_ && !c->destroyed_)
      phaseScratch_.push_back(c);
  for (Component* c : phaseScratch_) {
    if (c->live_ && !c->started_ && !c->destroyed_) {
      c->started_ = true;
      HookCaller::started(*c);
    }
  }

  runPhase(FramePhase::Input);
  hostScratch_.clear();
  std::swap(hostScratch_, hostEvents_);
  for (auto& e : hostScratch_)
    guarded("host event", [&] { e(); });
  hostScratch_.clear();

  forEachLive(&Component::noFrame_, [](Component& c) { HookCaller::frame(c); });
  mainThread_.drain();
  runPhase(FramePhase::Continuations);
  routines_.tick();
  runPhase(FramePhase::Tweens);
  forEachLive(&Component::noAfterFrame_, [](Component& c) { HookCaller::afterFrame(c); });
  runPhase(FramePhase::Render);
  forEachLive(&Component::noAfterRender_, [](Component& c) { HookCaller::afterRender(c); });
  processDestruction();
  runPhase(FramePhase::Audio);

  stepping_ = false;
}

} // namespace kalimba
