// The devices drive any AudioCallback the same way: aboutToStart, blocks no longer than it said,
// then stopped once, with no block after it.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/audio/null_device.h"
#include "platform/audio/offline_device.h"

namespace kalimba {
namespace {

// Counts what a device does to it. The audio thread touches only the atomics.
class CountingCallback final : public AudioCallback {
public:
  void aboutToStart(int rate, int maxFrames) override {
    ++starts;
    sampleRate = rate;
    maxBlockFrames = maxFrames;
  }
  void renderOnAudioThread(std::span<float> out) override {
    const auto frames = static_cast<int>(out.size() / 2);
    if (starts == stops.load())
      blocksOutside.fetch_add(1);
    if (frames > maxBlockFrames)
      blocksTooLong.fetch_add(1);
    for (float& s : out)
      s = 0.25f;
    frameCount.fetch_add(frames);
    blocks.fetch_add(1, std::memory_order_release);
  }
  void stopped() override { stops.fetch_add(1); }

  int starts = 0;
  int sampleRate = 0;
  int maxBlockFrames = 0;
  std::atomic<int> stops{0};
  std::atomic<int> blocks{0};
  std::atomic<int> blocksOutside{0}; // before aboutToStart or after stopped
  std::atomic<int> blocksTooLong{0};
  std::atomic<long> frameCount{0};
};

TEST(AudioCallbackDevices, TheOfflineDeviceMixesTheFrameStepInBlocksItAnnounced) {
  CountingCallback callback;
  OfflineDevice device(true);
  device.start(callback);
  EXPECT_EQ(callback.starts, 1);
  EXPECT_EQ(callback.sampleRate, 48000);
  EXPECT_EQ(callback.maxBlockFrames, OfflineDevice::kBlockFrames);
  // 0.05 s is 2400 frames: two full blocks and one of 352.
  device.advance(0.05);
  EXPECT_EQ(callback.blocks.load(), 3);
  EXPECT_EQ(callback.frameCount.load(), 2400);
  EXPECT_EQ(device.output().size(), 2u * 2400);
  EXPECT_EQ(device.output().back(), 0.25f);
  device.stop();
  device.stop(); // once stopped, a second stop says nothing more
  EXPECT_EQ(callback.stops.load(), 1);
  // A stopped device mixes silence and calls nothing.
  device.advance(0.05);
  EXPECT_EQ(callback.blocks.load(), 3);
  EXPECT_EQ(device.output().back(), 0.0f);
  EXPECT_EQ(callback.blocksOutside.load(), 0);
  EXPECT_EQ(callback.blocksTooLong.load(), 0);
}

TEST(AudioCallbackDevices, StartingADeviceOnAnotherCallbackStopsTheFirst) {
  CountingCallback first, second;
  OfflineDevice device;
  device.start(first);
  device.start(second);
  EXPECT_EQ(first.stops.load(), 1);
  device.advance(0.01);
  EXPECT_EQ(first.blocks.load(), 0);
  EXPECT_GT(second.blocks.load(), 0);
  device.stop();
  EXPECT_EQ(second.stops.load(), 1);
}

TEST(AudioCallbackDevices, TheNullDevicesThreadRendersOnlyBetweenStartAndStopped) {
  CountingCallback callback;
  {
    NullDevice device(64, false);
    device.start(callback);
    EXPECT_EQ(callback.maxBlockFrames, 64);
    while (callback.blocks.load(std::memory_order_acquire) < 3)
      std::this_thread::yield();
    device.stop();
    EXPECT_EQ(callback.stops.load(), 1);
    const int blocks = callback.blocks.load();
    EXPECT_EQ(callback.frameCount.load(), 64L * blocks);
  }
  EXPECT_EQ(callback.stops.load(), 1) << "the device's end does not stop it twice";
  EXPECT_EQ(callback.blocksOutside.load(), 0);
  EXPECT_EQ(callback.blocksTooLong.load(), 0);
}

} // namespace
} // namespace kalimba
