#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/async/native_buffer.h"
#include "platform/audio/mix_filter.h"
#include "tests/recording/recording_fixture.h"

namespace kalimba::testing {
namespace {

// Frame n carries left = n mod 30000 and right = its negation once recorded, so a file with a
// lost, repeated or foreign block shows a break in the count.
class CountingSource : public Component, public MixFilter {
public:
  void filterOnAudioThread(std::span<float> samples, int channels, int) override {
    for (std::size_t i = 0; i + 1 < samples.size(); i += static_cast<std::size_t>(channels)) {
      float v = (static_cast<float>(next % 30000) + 0.5f) / 32767.0f;
      samples[i] = v;
      samples[i + 1] = -v;
      ++next;
    }
    frames.store(next, std::memory_order_relaxed);
  }
  std::uint64_t next = 0; // audio thread only
  std::atomic<std::uint64_t> frames{0};
};

class AudioRecorderThreads : public RecordingFixture {};

// The device's thread delivers blocks while the main thread starts and stops recordings, stops
// and restarts in one frame, and destroys a recorder in the middle of its recording. Every file
// must hold an unbroken run of the signal.
TEST_F(AudioRecorderThreads, RecordingsStartAndStopWhileTheAudioThreadDeliversBlocks) {
  world().jobs().setInline(false);
  std::int64_t buffersBefore = NativeBuffers::live();
  world().destroy(*source_);
  world().destroy(*recorder_);
  step();
  auto& counter = ears_->addComponent<CountingSource>();
  AudioRecorder& a = addRecorder();
  auto device = std::make_unique<NullDevice>(64, /*paced=*/true);
  NullDevice* null = device.get();
  AudioSystem::Of(world()).setDevice(std::move(device));

  std::size_t started = 0;
  AudioRecorder* b = nullptr;
  for (int f = 0; f < 300 || (f < 1000000 && null->blocksRendered() < 300); ++f) {
    if (f % 5 == 0) {
      if (a.isRecording()) {
        a.isRecording(false);
        if (f % 10 == 0 && a.BeginRecording()) // at once, before the old blocks are handed over
          ++started;
      } else if (a.BeginRecording()) {
        ++started;
      }
    }
    if (f % 37 == 3) {
      b = &addRecorder();
      if (b->BeginRecording())
        ++started;
    }
    if (f % 37 == 20 && b) {
      world().destroy(*b); // while recording
      b = nullptr;
    }
    step();
  }
  a.isRecording(false);
  if (b)
    world().destroy(*b);
  stepUntilShared(started);
  EXPECT_GT(null->blocksRendered(), 0u);
  EXPECT_GT(counter.frames.load(), 0u);

  std::set<std::string> files;
  std::size_t withSound = 0;
  for (const auto& request : sharing().requests()) {
    EXPECT_TRUE(files.insert(request.media).second) << request.media;
    auto bytes = readFile(request.media);
    ASSERT_GE(bytes.size(), 44u) << request.media;
    WavHeader h = parseHeader(bytes);
    EXPECT_EQ(h.sampleRate, 48000u);
    EXPECT_EQ(h.channels, 2);
    EXPECT_EQ(h.dataSize, bytes.size() - 44);
    ASSERT_EQ(h.dataSize % 4, 0u);
    auto s = samplesOf(bytes);
    withSound += s.empty() ? 0 : 1;
    for (std::size_t i = 0; i < s.size(); i += 2) {
      ASSERT_EQ(s[i + 1], -s[i]) << request.media << " frame " << i / 2;
      if (i > 0) {
        ASSERT_EQ(s[i], (s[i - 2] + 1) % 30000) << request.media << " frame " << i / 2;
      }
    }
  }
  EXPECT_GT(withSound, 0u);
  EXPECT_TRUE(log().errors().empty()) << log().errors().front();
  EXPECT_EQ(NativeBuffers::live(), buffersBefore);
}

// A main thread that stalls for longer than the capture ring holds loses sound. The take is
// still written, but it is reported as damaged in the result, on one error line and on the share
// request, never handed over as whole. The ring here holds only a few blocks, so a stall of a few
// blocks shows it.
TEST_F(AudioRecorderThreads, SoundLostWhileTheMainThreadStallsMarksTheRecordingDamaged) {
  world().destroy(*source_);
  world().destroy(*recorder_);
  step();
  auto& counter = ears_->addComponent<CountingSource>();
  AudioRecorder& recorder = addRecorder();
  recorder.setCaptureCapacity(1024); // seven blocks of 64 stereo frames with their headers
  std::vector<AudioRecorder::Result> results;
  recorder.setFinishedCallback(
      [&](const AudioRecorder::Result& result) { results.push_back(result); });
  auto device = std::make_unique<NullDevice>(64, /*paced=*/false);
  NullDevice* null = device.get();
  AudioSystem::Of(world()).setDevice(std::move(device));

  ASSERT_TRUE(recorder.BeginRecording());
  step();
  // The stall: no frame while the audio thread mixes far more blocks than the ring holds.
  const std::uint64_t until = null->blocksRendered() + 40;
  while (null->blocksRendered() < until)
    std::this_thread::yield();
  step();
  // Blocks after the stall fit again, so the file holds sound on both sides of the gap.
  const std::uint64_t after = null->blocksRendered() + 2;
  while (null->blocksRendered() < after)
    std::this_thread::yield();
  step();
  recorder.EndRecording();
  for (int i = 0; i < 1000000 && results.empty(); ++i)
    step();
  ASSERT_EQ(results.size(), 1u);
  const AudioRecorder::Result& result = results[0];
  EXPECT_TRUE(result.written);
  EXPECT_TRUE(result.damaged());
  EXPECT_GE(result.lost, 2u * 64u * 30u) << "most of the stall's blocks did not fit";
  EXPECT_EQ(result.lost % 128u, 0u) << "whole blocks are lost";

  // The gaps are real: the file's count breaks where blocks were dropped.
  auto s = samplesOf(readFile(result.path));
  std::size_t breaks = 0;
  for (std::size_t i = 2; i < s.size(); i += 2)
    breaks += s[i] != (s[i - 2] + 1) % 30000 ? 1 : 0;
  EXPECT_GT(breaks, 0u);
  EXPECT_GE(counter.frames.load(), s.size() / 2 + result.lost / 2);

  auto errors = log().errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Recording damaged: ")) << errors[0];
  EXPECT_NE(errors[0].find(result.path), std::string::npos) << errors[0];
  stepUntilShared(1);
  EXPECT_EQ(sharing().requests()[0].media, result.path);
  EXPECT_TRUE(sharing().requests()[0].note.starts_with("damaged: "))
      << sharing().requests()[0].note;
}

} // namespace
} // namespace kalimba::testing
