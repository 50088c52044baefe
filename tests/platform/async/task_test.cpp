#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/job_system.h"
#include "platform/async/main_thread_queue.h"
#include "platform/async/task.h"
#include "platform/core/log.h"

namespace kalimba {
namespace {

using Trace = std::vector<std::string>;

Task<int> immediate(int value) {
  co_return value;
}
Task<void> immediateVoid(int& counter) {
  ++counter;
  co_return;
}

Task<int> failing(const char* message) {
  throw std::runtime_error(message);
  co_return 0;
}

// Resumed by hand, for tasks that wait without any thread involved. Awaited through wait(): g++
// copies an awaiter named by an lvalue into the frame, so the gate itself is never the awaiter.
struct Gate {
  std::coroutine_handle<> waiting;
  struct Awaiter {
    Gate* gate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const noexcept { gate->waiting = h; }
    void await_resume() const noexcept {}
  };
  Awaiter wait() { return Awaiter{this}; }
  void open() { std::exchange(waiting, {}).resume(); }
};

TEST(Task, StartsEagerlyAndHandsOverItsValue) {
  Trace trace;
  auto inner = [&]() -> Task<int> {
    trace.push_back("inner");
    co_return 4;
  };
  auto outer = [&]() -> Task<int> {
    trace.push_back("outer begins");
    const int v = co_await inner();
    trace.push_back("outer got " + std::to_string(v));
    co_return v * 10;
  };
  Task<int> task = outer();
  EXPECT_EQ(trace, (Trace{"outer begins", "inner", "outer got 4"}));
  ASSERT_TRUE(task.done());
  EXPECT_EQ(task.result(), 40);
}

TEST(Task, AwaiterResumesWhenTheAwaitedTaskFinishesLater) {
  Gate gate;
  Trace trace;
  auto inner = [&]() -> Task<std::string> {
    co_await gate.wait();
    co_return "late";
  };
  auto outer = [&]() -> Task<void> { trace.push_back(co_await inner()); };
  Task<void> task = outer();
  EXPECT_FALSE(task.done());
  EXPECT_TRUE(trace.empty());
  gate.open();
  EXPECT_TRUE(task.done());
  EXPECT_EQ(trace, (Trace{"late"}));
}

TEST(Task, FailureReachesTheAwaitingTask) {
  Gate gate;
  auto inner = [&]() -> Task<int> {
    co_await gate.wait();
    throw std::runtime_error("disk full");
  };
  auto outer = [&]() -> Task<std::string> {
    try {
      co_await inner();
    } catch (const std::runtime_error& e) {
      co_return std::string("caught ") + e.what();
    }
    co_return "nothing";
  };
  LogCapture log;
  Task<std::string> task = outer();
  gate.open();
  ASSERT_TRUE(task.done());
  EXPECT_EQ(task.result(), "caught disk full");

  // Through two levels, the failure passes the middle task unhandled.
  auto middle = []() -> Task<int> { co_return co_await failing("deep"); };
  auto top = [&]() -> Task<bool> {
    try {
      co_await middle();
    } catch (const std::runtime_error&) {
      co_return true;
    }
    co_return false;
  };
  EXPECT_TRUE(top().result());
  EXPECT_TRUE(log.errors().empty());
}

TEST(Task, ResultRethrowsTheFailure) {
  Task<int> task = failing("bad");
  EXPECT_THROW(task.result(), std::runtime_error);
}

TEST(Task, UnawaitedFailureIsLoggedAndTheFrameFreed) {
  LogCapture log;
  Gate gate;
  // Dropped while suspended: the failure comes when it finishes.
  {
    auto later = [&]() -> Task<void> {
      co_await gate.wait();
      throw std::runtime_error("dropped task failed");
    };
    later().detach();
    EXPECT_TRUE(log.errors().empty());
    gate.open();
  }
  // Dropped after failing, without anyone taking its result.
  { Task<int> finished = failing("finished task failed"); }
  // A failure taken by an awaiter is not logged again.
  auto taker = []() -> Task<void> {
    try {
      co_await failing("taken");
    } catch (const std::exception&) {
    }
  };
  taker().detach();
  EXPECT_EQ(log.errors(),
            (std::vector<std::string>{"dropped task failed", "finished task failed"}));
}

TEST(Task, DetachedTaskWithoutFailureLogsNothing) {
  LogCapture log;
  Gate gate;
  bool ran = false;
  auto work = [&]() -> Task<void> {
    co_await gate.wait();
    ran = true;
  };
  work().detach();
  gate.open();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(log.lines().empty());
}

// Already-complete awaits report ready, so a long chain of them never suspends or resumes and the
// stack stays flat (deep recursion here would overflow under the address sanitizer).
TEST(Task, LongChainOfAlreadyCompleteAwaits) {
  constexpr int kCount = 100000;
  MainThreadQueue queue;
  JobSystem jobs(queue, 0);
  auto chain = [&]() -> Task<long> {
    long sum = 0;
    int counter = 0;
    for (int i = 0; i < kCount; ++i) {
      sum += co_await immediate(i);
      co_await immediateVoid(counter);
      sum += co_await jobs.schedule([i] { return i; });
    }
    co_return sum + counter;
  };
  Task<long> task = chain();
  ASSERT_TRUE(task.done());
  EXPECT_EQ(task.result(), 2L * kCount * (kCount - 1) / 2 + kCount);
  EXPECT_EQ(queue.pending(), 0u);
}

TEST(Task, InlineJobsGiveAnExactTrace) {
  MainThreadQueue queue;
  JobSystem jobs(queue, 2);
  jobs.setInline(true);
  Trace trace;
  auto work = [&]() -> Task<void> {
    trace.push_back("before");
    const int v = co_await jobs.schedule([&] {
      trace.push_back("job");
      return 3;
    });
    trace.push_back("after " + std::to_string(v));
    try {
      co_await jobs.schedule([] { throw std::runtime_error("job failed"); });
    } catch (const std::runtime_error& e) {
      trace.push_back(e.what());
    }
  };
  Task<void> task = work();
  EXPECT_EQ(trace, (Trace{"before", "job", "after 3", "job failed"}));
  EXPECT_TRUE(task.done());
}

// The job runs on a worker; the task goes on only when the main thread drains the queue.
TEST(Task, ResumesOnTheMainThreadAfterAWorkerCompletes) {
  MainThreadQueue queue;
  JobSystem jobs(queue, 1);
  const std::thread::id mainThread = std::this_thread::get_id();
  std::thread::id jobThread;
  std::thread::id resumedOn;
  auto work = [&]() -> Task<int> {
    jobThread = co_await jobs.schedule([] { return std::this_thread::get_id(); });
    resumedOn = std::this_thread::get_id();
    try {
      co_await jobs.schedule([]() -> int { throw std::runtime_error("worker failed"); });
    } catch (const std::runtime_error&) {
      co_return 1;
    }
    co_return 0;
  };
  Task<int> task = work();
  int drains = 0;
  while (!task.done()) {
    queue.waitForWork();
    drains += static_cast<int>(queue.drain());
  }
  // A job that finished before its await began needs no drain, so this is at most 2.
  EXPECT_LE(drains, 2);
  EXPECT_NE(jobThread, mainThread);
  EXPECT_EQ(resumedOn, mainThread);
  EXPECT_EQ(task.result(), 1);
}

TEST(Task, UnawaitedJobFailureIsLogged) {
  LogCapture log;
  {
    MainThreadQueue queue;
    JobSystem jobs(queue, 1);
    (void)jobs.schedule([] { throw std::runtime_error("nobody waits"); });
    // The pool runs what it was given before its workers stop.
  }
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"nobody waits"}));
}

} // namespace
} // namespace kalimba
