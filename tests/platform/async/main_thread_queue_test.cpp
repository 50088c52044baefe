/*
 * Fixes the order in which a main-thread queue runs its work. Callbacks and coroutine handles
 * share one posting order, and a callback that throws does not stop those behind it. Everything
 * here runs on one thread, so the traces are exact.
 */
#include <gtest/gtest.h>

#include <coroutine>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/main_thread_queue.h"
#include "platform/core/log.h"

namespace kalimba {
namespace {

TEST(MainThreadQueue, DrainRunsOnlyWhatWasPostedBeforeItBegan) {
  MainThreadQueue queue;
  std::vector<std::string> trace;
  queue.post([&] {
    trace.push_back("first");
    queue.post([&] { trace.push_back("posted while draining"); });
  });
  queue.post([&] { trace.push_back("second"); });

  // The count is 2 although a third callback arrives meanwhile. Leaving that one for the next
  // drain means that work which posts itself again can't keep a drain going forever.
  EXPECT_EQ(queue.drain(), 2u);
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(queue.pending(), 1u);
  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_EQ(trace.back(), "posted while draining");
  EXPECT_EQ(queue.drain(), 0u);
}

TEST(MainThreadQueue, FailingWorkIsLoggedAndTheDrainGoesOn) {
  LogCapture log;
  MainThreadQueue queue;
  bool after = false;
  queue.post([] { throw std::runtime_error("callback failed"); });
  queue.post([&] { after = true; });
  queue.drain();
  EXPECT_TRUE(after);
  EXPECT_EQ(log.errors(), (std::vector<std::string>{"callback failed"}));
}

struct Resumable {
  struct promise_type {
    Resumable get_return_object() {
      return {std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    // The body must not run at the call, but only when the queue resumes the handle.
    std::suspend_always initial_suspend() noexcept { return {}; }
    // Keeps the frame alive after the body ends, so done() can be asked; the test must then
    // destroy each frame itself.
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
  std::coroutine_handle<promise_type> handle;
};

TEST(MainThreadQueue, ResumesPostedCoroutinesInOrderWithCallbacks) {
  MainThreadQueue queue;
  std::vector<int> trace;
  // The coroutines reach trace through this lambda object, so it has to outlive both frames.
  auto body = [&](int id) -> Resumable {
    trace.push_back(id);
    co_return;
  };
  Resumable a = body(1);
  Resumable b = body(3);
  queue.post(a.handle);
  queue.post([&] { trace.push_back(2); });
  queue.post(b.handle);
  queue.drain();
  EXPECT_EQ(trace, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(a.handle.done() && b.handle.done());
  a.handle.destroy();
  b.handle.destroy();
}

} // namespace
} // namespace kalimba
