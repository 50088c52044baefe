/*
 * Drives the callback from a dedicated thread, which renders into one reused buffer until the
 * running flag clears.
 */
#include "platform/audio/null_device.h"

#include <chrono>

#include <utility>

namespace kalimba {

NullDevice::NullDevice(int blockFrames, bool paced)
    : blockFrames_(blockFrames), paced_(paced),
      block_(static_cast<size_t>(blockFrames) * MixFormat::kChannels) {}

NullDevice::~NullDevice() {
  stop();
}

void NullDevice::start(AudioCallback& callback) {
  stop();
  // Comes before any state is set: if the callback throws on the rate, no thread exists and the
  // device stays stopped.
  callback.aboutToStart(MixFormat::kSampleRate, blockFrames_);
  callback_ = &callback;
  running_.store(true, std::memory_order_release);
  thread_ = std::thread([this, c = &callback] { runOnAudioThread(c); });
}

void NullDevice::stop() {
  running_.store(false, std::memory_order_release);
  if (thread_.joinable())
    thread_.join();
  // The join above comes first, so stopped() cannot overlap a render. The exchange makes a
  // repeated stop, as from the destructor, do nothing.
  if (AudioCallback* callback = std::exchange(callback_, nullptr))
    callback->stopped();
}

int NullDevice::sampleRate() const {
  return MixFormat::kSampleRate;
}

void NullDevice::runOnAudioThread(AudioCallback* callback) {
  using SteadyClock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<SteadyClock::duration>(
      std::chrono::duration<double>(static_cast<double>(blockFrames_) / MixFormat::kSampleRate));
  auto next = SteadyClock::now();
  while (running_.load(std::memory_order_acquire)) {
    callback->renderOnAudioThread(block_);
    blocks_.fetch_add(1, std::memory_order_release);
    if (paced_) {
      // Advancing the deadline rather than sleeping a period from now keeps render time from
      // adding drift; 256 frames at 48000 Hz give about 5.33 ms.
      next += period;
      std::this_thread::sleep_until(next);
    } else {
      std::this_thread::yield();
    }
  }
}

} // namespace kalimba
