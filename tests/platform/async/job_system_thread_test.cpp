#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/async/job_system.h"
#include "platform/async/main_thread_queue.h"
#include "platform/async/task.h"

namespace kalimba {
namespace {

// Many tasks each await a run of jobs on four workers, while the main thread drains the
// continuations the workers post. Every step resumes on the main thread and sees its job's result.
TEST(JobSystemThreads, ContinuationsFromWorkersResumeOnTheMainThread) {
  constexpr int kTasks = 200;
  constexpr int kSteps = 5;
  MainThreadQueue queue;
  JobSystem jobs(queue, 4);
  const std::thread::id mainThread = std::this_thread::get_id();
  int wrongThread = 0; // touched only on the main thread
  std::atomic<int> callbacks{0};

  auto work = [&](int id) -> Task<int> {
    int total = 0;
    for (int step = 0; step < kSteps; ++step) {
      total += co_await jobs.schedule([id, step, &queue, &callbacks] {
        // Workers also post plain callbacks, racing the continuations.
        queue.post([&callbacks] { callbacks.fetch_add(1, std::memory_order_relaxed); });
        return id * 100 + step;
      });
      if (std::this_thread::get_id() != mainThread)
        ++wrongThread;
    }
    try {
      co_await jobs.schedule([] { throw std::runtime_error("last step fails"); });
    } catch (const std::runtime_error&) {
      total = -total;
    }
    co_return total;
  };

  std::vector<Task<int>> tasks;
  for (int id = 0; id < kTasks; ++id)
    tasks.push_back(work(id));

  auto allDone = [&] {
    for (const Task<int>& t : tasks)
      if (!t.done())
        return false;
    return true;
  };
  while (!allDone()) {
    queue.waitForWork();
    queue.drain();
  }
  // The last callbacks may be posted after the last continuation.
  while (callbacks.load() < kTasks * kSteps) {
    queue.waitForWork();
    queue.drain();
  }

  EXPECT_EQ(wrongThread, 0);
  for (int id = 0; id < kTasks; ++id)
    EXPECT_EQ(tasks[static_cast<std::size_t>(id)].result(), -(id * 100 * kSteps + 10)) << id;
  EXPECT_EQ(callbacks.load(), kTasks * kSteps);
}

// Jobs scheduled by jobs, and jobs still queued when the pool is destroyed, all run.
TEST(JobSystemThreads, DestructionRunsEveryScheduledJob) {
  constexpr int kJobs = 500;
  MainThreadQueue queue;
  std::atomic<int> ran{0};
  {
    JobSystem jobs(queue, 2);
    for (int i = 0; i < kJobs; ++i)
      (void)jobs.schedule([&] {
        ran.fetch_add(1);
        (void)jobs.schedule([&] { ran.fetch_add(1); });
      });
  }
  EXPECT_EQ(ran.load(), 2 * kJobs);
}

// Waiting for the workers blocks until the last job, including one a job scheduled, has run, or
// gives up at its deadline while one is still running; the completions then reach the main
// thread's queue as usual.
TEST(JobSystemThreads, WaitIdleBlocksUntilTheJobsHaveRunOrTheDeadline) {
  using Clock = std::chrono::steady_clock;
  MainThreadQueue queue;
  JobSystem jobs(queue, 2);
  EXPECT_FALSE(jobs.busy());
  EXPECT_TRUE(jobs.waitIdle(Clock::now())) << "nothing scheduled";

  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  Job<void> held = jobs.schedule([&] {
    while (!release.load())
      std::this_thread::yield();
    (void)jobs.schedule([&] { ran.fetch_add(1); });
    ran.fetch_add(1);
  });
  EXPECT_TRUE(jobs.busy());
  EXPECT_FALSE(jobs.waitIdle(Clock::now())) << "the deadline comes first";
  release.store(true);
  ASSERT_TRUE(jobs.waitIdle(Clock::now() + std::chrono::minutes(1)));
  EXPECT_EQ(ran.load(), 2) << "idle only once the job it scheduled has run too";
  EXPECT_FALSE(jobs.busy());
  EXPECT_TRUE(held.done());
}

} // namespace
} // namespace kalimba
