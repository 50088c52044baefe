/*
 * Runs a coroutine that awaits a worker job and checks which thread each half of it uses. The
 * tests alternate waitForWork with step until their tasks are done, since the second half resumes
 * in the world's frame and not on the worker. A frame limit ends the loop if tasks stay
 * unfinished, and the assertion after it then reports that.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/async/job_system.h"
#include "platform/async/main_thread_queue.h"
#include "platform/async/task.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

class WorldAsync : public testing::WorldFixture {};

Task<int> sumOnWorker(World& world, std::thread::id& resumedOn, std::thread::id& ranOn) {
  int value = co_await world.jobs().schedule([&ranOn] {
    ranOn = std::this_thread::get_id();
    return 41;
  });
  resumedOn = std::this_thread::get_id();
  co_return value + 1;
}

TEST_F(WorldAsync, TaskResumesOnTheMainThreadInAFrameAfterTheWorkerCompletes) {
  std::thread::id resumedOn, ranOn;
  Task<int> task = sumOnWorker(world(), resumedOn, ranOn);
  for (int frames = 0; !task.done() && frames < 1000; ++frames) {
    world().mainThread().waitForWork();
    step();
  }
  ASSERT_TRUE(task.done());
  EXPECT_EQ(task.result(), 42);
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST_F(WorldAsync, ManyTasksAcrossFramesAllResumeOnTheMainThread) {
  constexpr int kTasks = 64;
  std::vector<Task<int>> tasks;
  // Sized in full before the first task starts, because each coroutine keeps references to its
  // elements and later growth would leave them dangling.
  std::vector<std::thread::id> resumed(kTasks), ran(kTasks);
  for (int i = 0; i < kTasks; ++i)
    tasks.push_back(sumOnWorker(world(), resumed[i], ran[i]));
  auto allDone = [&] {
    return std::all_of(tasks.begin(), tasks.end(), [](const Task<int>& t) { return t.done(); });
  };
  for (int frames = 0; !allDone() && frames < 10000; ++frames) {
    world().mainThread().waitForWork();
    step();
  }
  ASSERT_TRUE(allDone());
  for (int i = 0; i < kTasks; ++i)
    EXPECT_EQ(resumed[i], std::this_thread::get_id());
}

} // namespace
} // namespace kalimba
