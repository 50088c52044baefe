// The world: the frame loop and its phases.

#include "platform/scene/world.h"

#include <algorithm>
#include <utility>

#include "platform/async/main_thread_queue.h"
#include "platform/scene/after_render_hooks.h"
#include "platform/scene/hook_caller.h"

namespace kalimba {

// Runs one frame of the world: step() advances time, starts waiting components, then goes through
// phase hooks, host events, component passes, rendering and destruction in a fixed order. The
// component passes share phaseScratch_, a snapshot taken before their hooks run, so a hook may
// change components_ without upsetting the loop. Phase hooks are kept in the order they were
// added, and their ids count up.
World::HookId World::addPhaseHook(FramePhase phase, std::function<void()> hook) {
  HookId id = nextHookId_++;
  hooks_.push_back(std::make_unique<PhaseHook>(PhaseHook{id, phase, std::move(hook)}));
  return id;
}

// A hook may remove itself or another while hooks run; erasing it then would destroy the function
// being called and shift the indices runPhase() walks. So it is just marked, and the outermost
// runPhase() erases it.
void World::removePhaseHook(HookId id) {
  for (auto& h : hooks_)
    if (h->id == id)
      h->removed = true;
  if (runningHooks_ == 0)
    std::erase_if(hooks_, [](const auto& h) { return h->removed; });
}

void World::runPhase(FramePhase phase) {
  ++runningHooks_;
  runningPhase_ = phase;
  // The count is fixed up front, so a hook added by a running hook waits for a later runPhase().
  // The add may regrow hooks_, but h stays valid because each PhaseHook has its own allocation.
  const std::size_t n = hooks_.size();
  for (std::size_t i = 0; i < n; ++i) {
    PhaseHook& h = *hooks_[i];
    if (h.phase == phase && !h.removed)
      detail::guarded("phase", [&] { h.fn(); });
  }
  runningPhase_.reset();
  if (--runningHooks_ == 0)
    std::erase_if(hooks_, [](const auto& h) { return h->removed; });
}

void World::postHostEvent(std::function<void()> event) {
  hostEvents_.push_back(std::move(event));
}

template <class F> void World::forEachLive(bool Component::*skip, F&& fn) {
  phaseScratch_.clear();
  for (Component* c : components_)
    if (c->live_ && c->started_ && !c->destroyed_ && !(c->*skip))
      phaseScratch_.push_back(c);
  for (Component* c : phaseScratch_)
    if (c->live_ && c->started_ && !c->destroyed_)
      fn(*c);
}

void World::renderStep() {
  // One list for the whole step, as for the other passes.
  phaseScratch_.clear();
  for (Component* c : components_)
    if (c->live_ && c->started_ && !c->destroyed_ && !c->noAfterRender_)
      phaseScratch_.push_back(c);
  afterRenderDone_.clear();
  AfterRenderHooks hooks(*this);
  if (renderStep_)
    renderStep_->run(hooks);
  else
    hooks.runRest();
  if (renderStep_)
    renderStep_->finish();
}

void World::afterRenderOn(const SceneObject& object) {
  if (std::find(afterRenderDone_.begin(), afterRenderDone_.end(), &object) !=
      afterRenderDone_.end())
    return;
  // Noted before the hooks run, so a repeated call for this object returns early and
  // afterRenderRest() passes over it.
  afterRenderDone_.push_back(&object);
  for (Component* c : phaseScratch_)
    if (c->object_ == &object && c->live_ && c->started_ && !c->destroyed_)
      HookCaller::afterRender(*c);
}

void World::afterRenderRest() {
  for (Component* c : phaseScratch_)
    if (c->live_ && c->started_ && !c->destroyed_ &&
        std::find(afterRenderDone_.begin(), afterRenderDone_.end(), c->object_) ==
            afterRenderDone_.end())
      HookCaller::afterRender(*c);
}

void World::step() {
  stepping_ = true;

  ClockTick tick = clock_->tick();
  // With a step of 0.02 and a timeScale of 0.5, deltaTime is 0.01 and time grows by 0.01, while
  // unscaledDeltaTime stays 0.02.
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
  // Swapped out first, so an event posted by a running event waits for the next step instead of
  // growing the list under the loop.
  std::swap(hostScratch_, hostEvents_);
  for (auto& e : hostScratch_)
    detail::guarded("host event", [&] { e(); });
  hostScratch_.clear();

  forEachLive(&Component::noFrame_, [](Component& c) { HookCaller::frame(c); });
  mainThread_->drain();
  runPhase(FramePhase::Continuations);
  routines_.tick();
  runPhase(FramePhase::Tweens);
  forEachLive(&Component::noAfterFrame_, [](Component& c) { HookCaller::afterFrame(c); });
  runPhase(FramePhase::Render);
  renderStep();
  processDestruction();
  runPhase(FramePhase::Audio);

  stepping_ = false;
}

} // namespace kalimba
