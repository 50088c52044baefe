#include "platform/sdl/sdl_audio.h"

#include <atomic>
#include <ctime>
#include <span>

#include <SDL.h>

#include "platform/audio/command_queue.h"
#include "platform/sdl/rate_converter.h"

namespace kalimba {

struct SdlAudioDevice::State {
  std::atomic<AudioCallback*> callback{nullptr};
  std::unique_ptr<RateConverter> converter;
  std::atomic<std::uint64_t> callbacks{0};
  // The callback is the queue's one producer, the main thread its one consumer.
  std::unique_ptr<CommandQueue<CallbackRecord>> records;
  std::atomic<std::uint64_t> recordsDropped{0};
};

namespace {

// The calling thread's processor time; a system call, so only when callbacks are recorded.
std::uint64_t threadNanoseconds() {
#ifdef CLOCK_THREAD_CPUTIME_ID
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0)
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(t.tv_nsec);
#endif
  return 0;
}

void renderMixOnAudioThread(void* context, std::span<float> block) {
  static_cast<AudioCallback*>(context)->renderOnAudioThread(block);
}

void sdlCallbackOnAudioThread(void* userdata, Uint8* stream, int length) {
  auto* state = static_cast<SdlAudioDevice::State*>(userdata);
  const std::uint64_t begin = state->records ? SDL_GetPerformanceCounter() : 0;
  const std::uint64_t cpuBegin = state->records ? threadNanoseconds() : 0;
  std::span<float> out(reinterpret_cast<float*>(stream),
                       static_cast<std::size_t>(length) / sizeof(float));
  AudioCallback* callback = state->callback.load(std::memory_order_acquire);
  if (!callback) {
    std::fill(out.begin(), out.end(), 0.0f);
  } else if (state->converter) {
    state->converter->pullOnAudioThread(out, &renderMixOnAudioThread, callback);
  } else {
    callback->renderOnAudioThread(out);
  }
  state->callbacks.fetch_add(1, std::memory_order_release);
  if (state->records) {
    const SdlAudioDevice::CallbackRecord record{begin, SDL_GetPerformanceCounter(),
                                                threadNanoseconds() - cpuBegin,
                                                callback ? callback->progress() : 0};
    if (!state->records->push(record))
      state->recordsDropped.fetch_add(1, std::memory_order_relaxed);
  }
}

} // namespace

SdlAudioDevice::SdlAudioDevice(int bufferFrames) : state_(std::make_unique<State>()) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    throw AudioDeviceError(std::string("no audio: ") + SDL_GetError());
  SDL_AudioSpec want{};
  want.freq = MixFormat::kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = MixFormat::kChannels;
  want.samples = static_cast<Uint16>(bufferFrames);
  want.callback = &sdlCallbackOnAudioThread;
  want.userdata = state_.get();
  SDL_AudioSpec have{};
  // SDL converts format and channels itself; a rate the card insists on is ours to convert, after
  // the filters. The buffer stays as asked.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw AudioDeviceError("no audio device: " + reason);
  }
  outputRate_ = have.freq;
  bufferFrames_ = have.samples;
  if (outputRate_ != MixFormat::kSampleRate)
    state_->converter =
        std::make_unique<RateConverter>(MixFormat::kSampleRate, outputRate_, bufferFrames_);
}

SdlAudioDevice::~SdlAudioDevice() {
  stop();
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::start(AudioCallback& callback) {
  stop();
  // The converter pulls blocks of the buffer's size at the mix's rate too.
  callback.aboutToStart(MixFormat::kSampleRate, bufferFrames_);
  state_->callback.store(&callback, std::memory_order_release);
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioDevice::stop() {
  SDL_PauseAudioDevice(device_, 1);
  // Taking the device's lock waits for a callback under way; after it none sees the callback.
  SDL_LockAudioDevice(device_);
  AudioCallback* callback = state_->callback.exchange(nullptr, std::memory_order_acq_rel);
  SDL_UnlockAudioDevice(device_);
  if (callback)
    callback->stopped();
}

int SdlAudioDevice::sampleRate() const {
  return MixFormat::kSampleRate;
}

std::string SdlAudioDevice::driverName() const {
  const char* name = SDL_GetCurrentAudioDriver();
  return name ? name : "";
}

std::uint64_t SdlAudioDevice::callbacks() const {
  return state_->callbacks.load(std::memory_order_acquire);
}

void SdlAudioDevice::recordCallbacks(std::size_t capacity) {
  auto records = std::make_unique<CommandQueue<CallbackRecord>>(capacity);
  // No callback runs while the device is locked, so none sees the queue change under it.
  SDL_LockAudioDevice(device_);
  std::swap(state_->records, records);
  SDL_UnlockAudioDevice(device_);
}

bool SdlAudioDevice::takeRecord(CallbackRecord& out) {
  return state_->records && state_->records->pop(out);
}

std::uint64_t SdlAudioDevice::recordsDropped() const {
  return state_->recordsDropped.load(std::memory_order_relaxed);
}

} // namespace kalimba
