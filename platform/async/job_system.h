#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/async/main_thread_queue.h"

namespace kalimba {

namespace detail {

// The part of a job shared by the thread that runs it and the task that awaits it.
class JobStateBase {
public:
  explicit JobStateBase(MainThreadQueue& queue) : queue_(&queue) {}
  // Runs on whichever thread lets go of the job last; logs a failure nobody took.
  virtual ~JobStateBase();
  JobStateBase(const JobStateBase&) = delete;
  JobStateBase& operator=(const JobStateBase&) = delete;

  // Called on the thread that runs the job: a worker, or the scheduling thread when inline.
  virtual void run() = 0;

  // Called from any thread.
  bool complete() const noexcept { return phase_.load(std::memory_order_acquire) == kComplete; }

  // Called on the main thread. Returns false if the job completed meanwhile, so the caller goes
  // on without suspending; otherwise the continuation is posted to the main thread on completion.
  bool awaitCompletion(std::coroutine_handle<> continuation) noexcept;

protected:
  // Called on the running thread once the outcome is stored.
  void finish() noexcept;
  // Called on the main thread by the awaiter.
  void rethrowFailure();

  std::exception_ptr failure_;

private:
  static constexpr int kPending = 0;
  static constexpr int kAwaited = 1;
  static constexpr int kComplete = 2;

  MainThreadQueue* queue_;
  std::coroutine_handle<> continuation_;
  std::atomic<int> phase_{kPending};
  bool observed_ = false;
};

template <class T> class JobResult : public JobStateBase {
public:
  using JobStateBase::JobStateBase;

  T take() {
    rethrowFailure();
    return std::move(*value_);
  }

protected:
  std::optional<T> value_;
};

template <> class JobResult<void> : public JobStateBase {
public:
  using JobStateBase::JobStateBase;

  void take() { rethrowFailure(); }
};

template <class T, class Fn> class JobState final : public JobResult<T> {
public:
  JobState(MainThreadQueue& queue, Fn fn) : JobResult<T>(queue), fn_(std::move(fn)) {}

  void run() override {
    try {
      if constexpr (std::is_void_v<T>)
        std::invoke(*fn_);
      else
        this->value_.emplace(std::invoke(*fn_));
    } catch (...) {
      this->failure_ = std::current_exception();
    }
    // What the job captured is released on the thread that ran it, before the awaiter resumes.
    fn_.reset();
    this->finish();
  }

private:
  std::optional<Fn> fn_;
};

} // namespace detail

// A job scheduled on the JobSystem, awaited from a Task. Once a worker completes it, the awaiting
// task resumes on the main thread in a later MainThreadQueue::drain; a job already complete
// (inline, or simply done by then) lets the task go on at once. Its failure is rethrown to the
// awaiter; a job nobody awaits writes its failure to the error log. Awaited at most once, on the
// main thread.
template <class T> class [[nodiscard]] Job {
public:
  Job() = default;

  // Called from any thread.
  bool done() const noexcept { return state_ && state_->complete(); }

  // Called on the main thread by the awaiting task. A copy of a Job awaits the same job.
  bool await_ready() const noexcept { return state_->complete(); }
  bool await_suspend(std::coroutine_handle<> awaiting) noexcept {
    return state_->awaitCompletion(awaiting);
  }
  T await_resume() { return state_->take(); }

private:
  friend class JobSystem;
  explicit Job(std::shared_ptr<detail::JobResult<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::JobResult<T>> state_;
};

// Runs jobs on a pool of worker threads, or inline for tests that need an exact trace.
//
// Destroying the pool runs every job already scheduled (including jobs those schedule) and then
// joins the workers, so work handed to it is never lost; continuations of those jobs are posted
// to the MainThreadQueue as usual and run in a drain after that, if there is one.
class JobSystem {
public:
  // Called on the main thread. threads < 1 makes every job run inline.
  JobSystem(MainThreadQueue& queue, int threads);
  // Called on the main thread; blocks until every scheduled job has run.
  ~JobSystem();
  JobSystem(const JobSystem&) = delete;
  JobSystem& operator=(const JobSystem&) = delete;

  // Called on the main thread. Inline, schedule runs the job on the calling thread and returns it
  // complete.
  void setInline(bool runInline) { inline_.store(runInline, std::memory_order_relaxed); }
  // Called from any thread.
  bool isInline() const { return inline_.load(std::memory_order_relaxed) || workers_.empty(); }

  // Called from any thread.
  int threadCount() const { return static_cast<int>(workers_.size()); }

  // Called from any thread: true while a scheduled job has not finished running on a worker.
  bool busy();
  // Called from any thread that no job waits on. Blocks until no scheduled job is left to run
  // on a worker, or until `deadline`; false when the deadline came first. The completions are
  // still posted to the main thread's queue as usual.
  bool waitIdle(std::chrono::steady_clock::time_point deadline);

  // Called from any thread, the main thread or a job.
  template <class Fn> auto schedule(Fn fn) -> Job<std::invoke_result_t<Fn&>> {
    using T = std::invoke_result_t<Fn&>;
    auto state = std::make_shared<detail::JobState<T, Fn>>(queue_, std::move(fn));
    if (isInline())
      state->run();
    else
      enqueue(state);
    return Job<T>(std::move(state));
  }

private:
  void enqueue(std::shared_ptr<detail::JobStateBase> job);
  void workerLoop();

  MainThreadQueue& queue_;
  std::atomic<bool> inline_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::shared_ptr<detail::JobStateBase>> jobs_;
  int running_ = 0; // jobs taken by a worker and not finished
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

} // namespace kalimba
