/*
 * Times how fast the mixer fills 1024-frame stereo blocks with 64 looping voices, first plain or
 * spatial ones, then sampled tines with a room. Clips and voices are built before the timed loop;
 * inside it, the mixer is flushed and then renders one block. A hand-written loop repeats the
 * sampled case without the mixer, so its pitches, pans, volume and room amount must stay equal to
 * the mixer's for the comparison to hold. Each benchmark reports x_real_time, where higher is
 * faster.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/limiter.h"
#include "platform/audio/mixer.h"
#include "platform/audio/room.h"
#include "platform/audio/sample_bank.h"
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
    // Only clips 3 and 7 are stereo, both at 44100 Hz since odd indices take that rate; each holds
    // 44100 * 4 * 2 = 352800 floats for its four seconds.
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
    // The first pass sets 0.5, the volume the voices already have, so the alternation starts with
    // the second block, at 0.45.
    for (VoiceControl* v : voices)
      v->setVolume(volume);
    mixer.flush();
    mixer.renderOnAudioThread(block);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  // Seconds of sound mixed per second of benchmark time (shown with a "/s" suffix).
  double realTime = 1024.0 / Mixer::kSampleRate;
  // A block that takes 1 ms counts as about 21.3.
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

// Sampled tines: 17 clips made by a sample bank from one looped recording, 64 voices of them
// with the room on, against a bare loop that does the same mixing (interpolated reads, two gains
// a voice), the same room and the same limiter. The mixer should stay within 1.5x of it.
std::vector<std::shared_ptr<const Clip>> SampledTines() {
  SampleZone zone;
  zone.rootKey = 60;
  zone.rate = 44100;
  zone.samples.resize(44100);
  for (size_t n = 0; n < zone.samples.size(); ++n) {
    const double t = static_cast<double>(n) / 44100.0;
    zone.samples[n] = static_cast<float>(std::sin(2 * std::numbers::pi * 261.6 * t) +
                                         0.3 * std::sin(2 * std::numbers::pi * 1753.0 * t));
  }
  zone.loops = true;
  // The loop is the second half of the one-second recording; loopEnd equals the sample count, one
  // past the last index.
  zone.loopStart = 22050;
  zone.loopEnd = 44100;
  zone.decay = 2.0;
  zone.sustainDb = 100;
  SampleBank bank("bench", {zone});
  std::vector<std::shared_ptr<const Clip>> clips;
  for (const char* note : {"C4", "D4", "E4", "F4", "G4", "A4", "B4", "C5", "D5", "E5", "F5", "G5",
                           "A5", "B5", "C6", "D6", "E6"})
    clips.push_back(bank.MakeClip({note, 0.5f, {}}));
  return clips;
}

void BM_Mix64SampledVoicesWithRoom(benchmark::State& state) {
  Mixer mixer;
  mixer.setRoom(0.3f);
  const auto clips = SampledTines();
  std::vector<VoiceControl*> voices;
  for (int i = 0; i < 64; ++i) {
    VoiceControl& v = mixer.createVoice();
    voices.push_back(&v);
    // 64 voices over 17 clips: the first 13 clips are played by four voices each, the last four by
    // three.
    v.setClip(clips[static_cast<size_t>(i) % clips.size()]);
    v.setLoop(true);
    v.setPitch(0.9f + 0.003f * static_cast<float>(i));
    v.setPan(static_cast<float>(i % 9) / 4.0f - 1.0f);
    v.setVolume(0.5f);
    v.play();
  }
  std::vector<float> block(1024 * 2);
  mixer.flush();
  for (auto _ : state) {
    mixer.flush();
    mixer.renderOnAudioThread(block);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  state.counters["x_real_time"] =
      benchmark::Counter(1024.0 / Mixer::kSampleRate * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_BareLoop64SampledVoicesWithRoom(benchmark::State& state) {
  const auto clips = SampledTines();
  struct Playing {
    // Not owning: the clips vector above must outlive the playing list.
    const Clip* clip;
    double position = 0;
    double step;
    float left, right;
  };
  std::vector<Playing> playing;
  for (int i = 0; i < 64; ++i) {
    // Maps pan -1..1 to an angle of 0..pi/2, so the squares of the two gains keep the same sum at
    // every pan. Voice 4 has pan 0 and angle pi/4, giving 0.354 on both sides; voice 0 has pan -1,
    // giving 0.5 left and 0 right.
    float pan =
        (static_cast<float>(i % 9) / 4.0f - 1.0f + 1.0f) * 0.25f * std::numbers::pi_v<float>;
    playing.push_back({clips[static_cast<size_t>(i) % clips.size()].get(), 0, 0.9 + 0.003 * i,
                       0.5f * std::cos(pan), 0.5f * std::sin(pan)});
  }
  Room room(Mixer::kSampleRate);
  Limiter limiter(Mixer::kSampleRate);
  std::vector<float> block(1024 * 2);
  for (auto _ : state) {
    std::fill(block.begin(), block.end(), 0.0f);
    for (Playing& p : playing) {
      const float* data = p.clip->data();
      // One less than the sample count, because interpolation also reads data[i + 1]; wrapping at
      // this bound keeps that read inside the clip.
      const auto length = static_cast<double>(p.clip->samples() - 1);
      for (size_t f = 0; f < 1024; ++f) {
        auto i = static_cast<int64_t>(p.position);
        auto x = static_cast<float>(p.position - static_cast<double>(i));
        // At position 10.25 this is three quarters of sample 10 plus one quarter of sample 11.
        float v = data[i] + (data[i + 1] - data[i]) * x;
        block[2 * f] += v * p.left;
        block[2 * f + 1] += v * p.right;
        p.position += p.step;
        if (p.position >= length)
          p.position = 0;
      }
    }
    // The room amount must match the setRoom value in the mixer's benchmark.
    room.processOnAudioThread(block, 2, 0.3f);
    limiter.processOnAudioThread(block, 2);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  state.counters["x_real_time"] =
      benchmark::Counter(1024.0 / Mixer::kSampleRate * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// The 1.5x limit is judged by comparing these two times; neither benchmark fails when it is
// exceeded.
BENCHMARK(BM_Mix64SampledVoicesWithRoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLoop64SampledVoicesWithRoom)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kalimba
