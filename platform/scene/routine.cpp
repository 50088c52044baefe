/*
 * Drives coroutines from a flat list of entries. Starting one runs its first step at once; later
 * steps come from tick, which checks the wait stored in the promise. Stopping or finishing only
 * marks an entry dead, and sweep removes it and destroys its frame. start, stop and stopOwnedBy
 * sweep only at depth zero, because removing entries would shift the index that a running resume
 * still holds.
 */
#include "platform/scene/routine.h"

#include <algorithm>
#include <string>

#include "platform/core/log.h"

namespace kalimba {

RoutineRunner::~RoutineRunner() {
  stopAll();
}

RoutineId RoutineRunner::start(Routine routine, const Component* owner) {
  // The id is returned even if the routine ends in its first step; running then gives false for
  // it.
  RoutineId id = nextId_++;
  entries_.push_back(Entry{routine.release(), owner, id});
  resume(entries_.size() - 1);
  if (depth_ == 0)
    sweep();
  return id;
}

void RoutineRunner::resume(std::size_t index) {
  Routine::Handle h = entries_[index].handle;
  ++depth_;
  h.resume();
  --depth_;
  // entries_ may have grown while the routine ran; index stays valid.
  Entry& e = entries_[index];
  auto& p = h.promise();
  if (h.done()) {
    if (p.error) {
      try {
        std::rethrow_exception(p.error);
      } catch (const std::exception& ex) {
        Log::error(std::string("routine failed: ") + ex.what());
      } catch (...) {
        Log::error("routine failed");
      }
    }
    e.dead = true;
    return;
  }
  // The delay counts from the end of the step that asked for it: 0.5 at game time 2.0 gives 2.5.
  if (p.wait == Routine::promise_type::Wait::Delay)
    p.resumeAt = *gameTime_ + p.delay;
}

void RoutineRunner::stop(RoutineId id) {
  for (auto& e : entries_)
    if (e.id == id)
      e.dead = true;
  if (depth_ == 0)
    sweep();
}

void RoutineRunner::stopOwnedBy(const Component* owner) {
  for (auto& e : entries_)
    if (e.owner == owner && owner != nullptr)
      e.dead = true;
  if (depth_ == 0)
    sweep();
}

bool RoutineRunner::running(RoutineId id) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.id == id && !e.dead; });
}

std::size_t RoutineRunner::count() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.dead; }));
}

void RoutineRunner::tick() {
  using Wait = Routine::promise_type::Wait;
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (entries_[i].dead)
      continue;
    auto& p = entries_[i].handle.promise();
    bool due = true;
    if (p.wait == Wait::Delay)
      due = *gameTime_ >= p.resumeAt;
    else if (p.wait == Wait::Condition)
      due = !p.condition || p.condition();
    if (entries_[i].dead) // the condition may have stopped it
      continue;
    if (due) {
      // Cleared before resuming, because the next step may store a new condition that a later
      // reset would wipe.
      if (p.wait == Wait::Condition)
        p.condition = nullptr;
      resume(i);
    }
  }
  sweep();
}

void RoutineRunner::sweep() {
  // A routine's frame is destroyed here, never while it runs. Destroying a frame runs its
  // locals' destructors, which may stop further routines: loop until none is left dead.
  if (sweeping_)
    return;
  sweeping_ = true;
  for (;;) {
    doomed_.clear();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].dead)
        doomed_.push_back(entries_[i].handle);
      else
        entries_[kept++] = entries_[i];
    }
    if (doomed_.empty())
      break;
    // Dead entries leave the list before their frames go, so a destructor that calls stop meets no
    // dangling handle. Its nested sweep returns early and this loop picks up what it marked.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
    for (auto h : doomed_)
      h.destroy();
  }
  sweeping_ = false;
}

void RoutineRunner::stopAll() {
  for (auto& e : entries_)
    e.dead = true;
  sweep();
}

} // namespace kalimba
