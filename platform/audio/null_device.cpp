/*
 * Runs a mixer from its own thread, overwriting one reused block each round; an atomic flag ends
 * the loop, so stopping waits for the round in progress.
 */
#include "platform/audio/null_device.h"

#include <chrono>

#include "platform/audio/mixer.h"

namespace kalimba {

NullDevice::NullDevice(int blockFrames, bool paced)
    : blockFrames_(blockFrames), paced_(paced),
      block_(static_cast<size_t>(blockFrames) * Mixer::kChannels) {}

NullDevice::~NullDevice() {
  stop();
}

void NullDevice::start(Mixer& mixer) {
  // Assigning to a std::thread that is still joinable terminates the program, so an earlier run is
  // joined first.
  stop();
  running_.store(true, std::memory_order_release);
  thread_ = std::thread([this, m = &mixer] { run(m); });
}

void NullDevice::stop() {
  running_.store(false, std::memory_order_release);
  if (thread_.joinable())
    thread_.join();
}

int NullDevice::sampleRate() const {
  return Mixer::kSampleRate;
}

void NullDevice::run(Mixer* mixer) {
  using SteadyClock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<SteadyClock::duration>(
      std::chrono::duration<double>(static_cast<double>(blockFrames_) / Mixer::kSampleRate));
  auto next = SteadyClock::now();
  while (running_.load(std::memory_order_acquire)) {
    mixer->render(block_);
    blocks_.fetch_add(1, std::memory_order_release);
    if (paced_) {
      // Counting from the previous deadline rather than from now keeps late wake-ups from adding
      // up; 256 frames give about 5.33 ms.
      next += period;
      std::this_thread::sleep_until(next);
    } else {
      std::this_thread::yield();
    }
  }
}

} // namespace kalimba
