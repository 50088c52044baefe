// The encoder's hand-over between the main thread, its encoding thread and the worker that
// finishes the file, as the recorder uses them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/job_system.h"
#include "platform/async/main_thread_queue.h"
#include "platform/async/task.h"
#include "platform/video/mp4_encoder.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

Task<std::string> finishOn(JobSystem& jobs, std::shared_ptr<Mp4Encoder> encoder) {
  Job<std::string> finishing = Mp4Encoder::finish(jobs, std::move(encoder));
  co_return co_await finishing;
}

TEST(Mp4EncoderThreads, PicturesAndSoundGivenWhileItEncodesAreFinishedOnAWorker) {
  testing::TempFolder folder;
  MainThreadQueue queue;
  JobSystem jobs(queue, 2);
  Mp4Settings settings;
  settings.path = (folder / "threads.mp4").string();
  settings.width = 128;
  settings.height = 72;
  settings.queuedBytes = 6 * 128 * 72 * 4;
  auto encoder = std::make_shared<Mp4Encoder>(settings);
  std::vector<std::uint8_t> rgba(128 * 72 * 4);
  const std::vector<std::int16_t> block(1600 * 2, 1000);
  // More pictures than the queue holds, so the main thread waits for the encoding thread.
  for (int slot = 0; slot < 40; ++slot) {
    std::fill(rgba.begin(), rgba.end(), static_cast<std::uint8_t>(slot * 6));
    encoder->addFrame(slot, rgba.data(), 128 * 4);
    encoder->addAudio(block);
  }
  Task<std::string> finished = finishOn(jobs, encoder);
  encoder.reset();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!finished.done() && std::chrono::steady_clock::now() < deadline) {
    queue.waitForWork();
    queue.drain();
  }
  ASSERT_TRUE(finished.done());
  EXPECT_EQ(finished.result(), settings.path);
  EXPECT_GT(std::filesystem::file_size(settings.path), 1000u);
}

} // namespace
} // namespace kalimba
