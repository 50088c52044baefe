#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace kalimba {

class Component;

// A stepwise routine: a coroutine whose first step runs inside the start call and which then
// resumes once per frame, after a game-time delay, or when a condition holds.
class [[nodiscard]] Routine {
public:
  struct promise_type {
    enum class Wait { NextFrame, Delay, Condition };
    Wait wait = Wait::NextFrame;
    double delay = 0;
    double resumeAt = 0;
    std::function<bool()> condition;
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
  Routine& operator=(Routine&&) = delete;
  ~Routine() {
    if (handle_)
      handle_.destroy();
  }
  Handle release() { return std::exchange(handle_, nullptr); }

private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

// co_await nextFrame(): resume in the next frame's routine phase.
struct NextFrameAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = Routine::promise_type::Wait::NextFrame;
  }
  void await_resume() const noexcept {}
};
inline NextFrameAwaiter nextFrame() {
  return {};
}

// co_await waitSeconds(s): resume in the first routine phase at which `s` seconds of game time
// have passed since the wait began (never in the same frame).
struct DelayAwaiter {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = Routine::promise_type::Wait::Delay;
    h.promise().delay = seconds;
  }
  void await_resume() const noexcept {}
};
inline DelayAwaiter waitSeconds(double seconds) {
  return {seconds};
}

// co_await waitUntil(f): resume in the first routine phase, from the next frame on, where f()
// is true.
struct ConditionAwaiter {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    h.promise().wait = Routine::promise_type::Wait::Condition;
    h.promise().condition = std::move(condition);
  }
  void await_resume() const noexcept {}
};
inline ConditionAwaiter waitUntil(std::function<bool()> condition) {
  return {std::move(condition)};
}

using RoutineId = std::uint64_t;

// Runs the routines of a world. A routine belongs to a component and stops when that component
// is destroyed, or to the app (owner null) and runs until the world is torn down.
class RoutineRunner {
public:
  explicit RoutineRunner(const double& gameTime) : gameTime_(&gameTime) {}
  RoutineRunner(const RoutineRunner&) = delete;
  RoutineRunner& operator=(const RoutineRunner&) = delete;
  ~RoutineRunner();

  RoutineId start(Routine routine, const Component* owner);
  // A stopped routine's frame is freed at once unless it is the one running.
  void stop(RoutineId id);
  void stopOwnedBy(const Component* owner);
  bool running(RoutineId id) const;
  std::size_t count() const;

  // The routine phase of a frame: resumes every routine whose wait is over. Routines started
  // during the phase take their next step in the next frame.
  void tick();
  void stopAll();

private:
  struct Entry {
    Routine::Handle handle;
    const Component* owner;
    RoutineId id;
    bool dead = false;
  };
  void resume(std::size_t index);
  void sweep();

  const double* gameTime_;
  std::vector<Entry> entries_;
  RoutineId nextId_ = 1;
  int depth_ = 0;
  bool sweeping_ = false;
  std::vector<Routine::Handle> doomed_;
};

} // namespace kalimba
