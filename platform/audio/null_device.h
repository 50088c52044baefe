#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "platform/audio/audio_device.h"

namespace kalimba {

// A device with a real audio thread and no sound card: the thread pulls a block from the mixer
// every block period and throws the samples away. With `paced` off it pulls as fast as it can,
// which gives thread tests as many blocks as possible to race against.
class NullDevice : public AudioDevice {
public:
  explicit NullDevice(int blockFrames = 256, bool paced = true);
  ~NullDevice() override;

  void start(AudioCallback& callback) override;
  void stop() override;
  int sampleRate() const override;
  bool threaded() const override { return true; }

  uint64_t blocksRendered() const { return blocks_.load(std::memory_order_acquire); }

private:
  void runOnAudioThread(AudioCallback* callback);

  int blockFrames_;
  bool paced_;
  std::vector<float> block_;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> blocks_{0};
  AudioCallback* callback_ = nullptr; // main thread
  std::thread thread_;
};

} // namespace kalimba
