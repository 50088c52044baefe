#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/tine_synth.h"

namespace kalimba {
namespace {

// 64 voices playing at once into one 1024-frame block: half are 44100 Hz clips (resampled), the
// rest 48000 Hz, some stereo, all with different pitches and pans. Real time for a block is
// 1024 / 48000 s = 21.3 ms.
void MixSixtyFourVoices(benchmark::State& state, bool spatial) {
  Mixer mixer;
  std::vector<std::shared_ptr<const Clip>> clips;
  for (int i = 0; i < 8; ++i) {
    int rate = i % 2 ? 44100 : 48000;
    int channels = i % 4 == 3 ? 2 : 1;
    std::vector<float> s(static_cast<size_t>(rate * 4 * channels));
    for (size_t n = 0; n < s.size(); ++n)
      s[n] = static_cast<float>(std::sin(0.01 * static_cast<double>(n) * (i + 1)));
    clips.push_back(Clip::Create("bench", channels, rate, std::move(s)));
  }
  std::vector<VoiceControl*> voices;
  for (int i = 0; i < 64; ++i) {
    VoiceControl& v = mixer.createVoice();
    voices.push_back(&v);
    v.setClip(clips[static_cast<size_t>(i % 8)]);
    v.setLoop(true);
    v.setPitch(0.8f + 0.01f * static_cast<float>(i));
    v.setPan(static_cast<float>(i % 9) / 4.0f - 1.0f);
    v.setVolume(0.5f);
    if (spatial) {
      v.setSpatialBlend(1.0f);
      v.setPosition({static_cast<float>(i % 5), 0, static_cast<float>(i % 7 + 1)});
    }
    v.play();
  }
  std::vector<float> block(1024 * 2);
  mixer.flush();
  int frame = 0;
  for (auto _ : state) {
    // Volumes change every block, as the tines' envelopes do, so the gain ramps are timed too.
    float volume = ++frame % 2 ? 0.5f : 0.45f;
    for (VoiceControl* v : voices)
      v->setVolume(volume);
    mixer.flush();
    mixer.renderOnAudioThread(block);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  // Seconds of sound mixed per second of benchmark time (shown with a "/s" suffix).
  double realTime = 1024.0 / Mixer::kSampleRate;
  state.counters["x_real_time"] = benchmark::Counter(
      realTime * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Mix64Voices1024Frames(benchmark::State& state) {
  MixSixtyFourVoices(state, false);
}
void BM_Mix64SpatialVoices1024Frames(benchmark::State& state) {
  MixSixtyFourVoices(state, true);
}
BENCHMARK(BM_Mix64Voices1024Frames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix64SpatialVoices1024Frames)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kalimba
