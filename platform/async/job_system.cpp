/*
 * Moves jobs from a locked queue to worker threads and their completions back to the main thread.
 * A worker runs its job outside the lock and counts it in running_ meanwhile. The job's phase_
 * settles the race between its finishing and a task starting to await it: whichever side comes
 * second sees the other.
 */
#include "platform/async/job_system.h"

#include "platform/async/task.h"

namespace kalimba {

namespace detail {

JobStateBase::~JobStateBase() {
  if (failure_ && !observed_)
    logUnobservedFailure(failure_);
}

bool JobStateBase::awaitCompletion(std::coroutine_handle<> continuation) noexcept {
  // Stored before the exchange, whose release makes it visible to finish() on the running thread.
  continuation_ = continuation;
  int expected = kPending;
  // Publishes the continuation to the running thread, or learns that it has already finished.
  return phase_.compare_exchange_strong(expected, kAwaited, std::memory_order_acq_rel,
                                        std::memory_order_acquire);
}

void JobStateBase::finish() noexcept {
  // Without an awaiter nothing is posted; a later awaitCompletion finds kComplete and returns
  // false.
  if (phase_.exchange(kComplete, std::memory_order_acq_rel) == kAwaited)
    queue_->post(continuation_);
}

void JobStateBase::rethrowFailure() {
  observed_ = true;
  if (failure_)
    std::rethrow_exception(failure_);
}

} // namespace detail

JobSystem::JobSystem(MainThreadQueue& queue, int threads) : queue_(queue) {
  for (int i = 0; i < threads; ++i)
    workers_.emplace_back([this] { workerLoop(); });
}

JobSystem::~JobSystem() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so a worker about to wait cannot miss it.
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

void JobSystem::enqueue(std::shared_ptr<detail::JobStateBase> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

bool JobSystem::busy() {
  std::lock_guard lock(mutex_);
  return running_ > 0 || !jobs_.empty();
}

bool JobSystem::waitIdle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return idle_.wait_until(lock, deadline, [this] { return running_ == 0 && jobs_.empty(); });
}

void JobSystem::workerLoop() {
  for (;;) {
    std::shared_ptr<detail::JobStateBase> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping alone does not end a worker; it leaves only once the queue is empty.
      if (jobs_.empty())
        return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++running_;
    }
    job->run();
    // Released before running_ drops, so waitIdle returns true only after the workers have let go
    // of their finished jobs.
    job.reset();
    {
      std::lock_guard lock(mutex_);
      if (--running_ == 0 && jobs_.empty())
        idle_.notify_all();
    }
  }
}

} // namespace kalimba
