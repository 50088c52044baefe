// The encoder's hand-over between the main thread, its encoding thread and the worker that
// finishes the file, as the recorder uses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// The grey level of each picture of an MP4 as ffmpeg decodes it (its first pixel).
std::vector<int> lumaOfEachPicture(const std::string& file, int width, int height) {
  const std::string command = "ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt gray pipe:";
  std::vector<int> out;
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height);
  FILE* pipe = popen(command.c_str(), "r");
  while (pipe && std::fread(picture.data(), 1, picture.size(), pipe) == picture.size())
    out.push_back(picture[0]);
  if (pipe)
    pclose(pipe);
  return out;
}

// A lent picture is read by the intake thread while the caller goes on; once waitForPixels
// returns, the caller may write over it (as the feed maps the next picture into the same
// memory), and what was lent is what the file shows.
TEST(Mp4EncoderThreads, ALentPictureIsCopiedBeforeItsMemoryIsHandedBack) {
  testing::TempFolder folder;
  Mp4Settings settings;
  settings.path = (folder / "lent.mp4").string();
  settings.width = 128;
  settings.height = 72;
  settings.queuedBytes = 3 * 128 * 72 * 4; // the encoding thread falls behind the intake
  std::vector<std::uint8_t> rgba(128 * 72 * 4);
  const std::vector<std::int16_t> block(1600 * 2, 1000);
  {
    Mp4Encoder encoder(settings);
    for (int slot = 0; slot < 24; ++slot) {
      std::fill(rgba.begin(), rgba.end(), static_cast<std::uint8_t>(20 + slot * 8));
      const Mp4Encoder::Ticket lent = encoder.lendFrame(slot, rgba.data(), 128 * 4);
      EXPECT_NE(lent, 0u);
      encoder.addAudio(block);
      encoder.waitForPixels(lent);
      std::fill(rgba.begin(), rgba.end(), std::uint8_t{255});
    }
    EXPECT_EQ(encoder.lendFrame(3, rgba.data(), 128 * 4), 0u) << "a past slot is dropped";
    encoder.waitForPixels(0);
    EXPECT_EQ(encoder.finishBlocking(), settings.path);
    EXPECT_EQ(encoder.lendFrame(30, rgba.data(), 128 * 4), 0u) << "input has ended";
  }
  const std::vector<int> luma = lumaOfEachPicture(settings.path, 128, 72);
  ASSERT_EQ(luma.size(), 24u);
  for (int slot = 0; slot < 24; ++slot)
    EXPECT_NEAR(luma[static_cast<std::size_t>(slot)], 20 + slot * 8, 4) << "picture " << slot;
}

} // namespace
} // namespace kalimba
