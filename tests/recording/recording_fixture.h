#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/job_system.h"
#include "platform/audio.h"
#include "platform/data/app_folders.h"
#include "platform/os/sharing.h"
#include "recording/audio_recorder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/world_fixture.h"

namespace kalimba::testing {

// Writes a known signal into the mix it is handed, in place, so a recorder after it on the
// listener's object records values the test can predict: frame n holds left = value(n) and
// right = -value(n). Touched only by the thread that mixes.
class SignalSource : public Component, public MixFilter {
public:
  void filterOnAudioThread(std::span<float> samples, int channels, int) override {
    for (std::size_t i = 0; i + 1 < samples.size(); i += static_cast<std::size_t>(channels)) {
      samples[i] = value(frame);
      samples[i + 1] = -value(frame);
      ++frame;
    }
  }
  // Past full scale now and then, so clamping shows.
  static float value(std::uint64_t n) {
    return static_cast<float>(static_cast<std::int64_t>(n % 997) - 498) / 400.0f;
  }
  std::uint64_t frame = 0;
};

// The 16-bit value the recorder must store for a sample.
inline std::int16_t expectedValue(float s) {
  float c = s > 1.0f ? 1.0f : s < -1.0f ? -1.0f : s;
  return static_cast<std::int16_t>(c * 32767.0f);
}

struct WavHeader {
  std::string riff, wave, fmt, data;
  std::uint32_t riffSize, fmtSize, sampleRate, byteRate, dataSize;
  std::uint16_t format, channels, blockAlign, bits;
};

inline std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

inline WavHeader parseHeader(const std::vector<std::uint8_t>& b) {
  auto tag = [&](std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); };
  return WavHeader{tag(0),     tag(8),     tag(12),    tag(36),    u32(b, 4),
                   u32(b, 16), u32(b, 24), u32(b, 28), u32(b, 40), u16(b, 20),
                   u16(b, 22), u16(b, 32), u16(b, 34)};
}

// The samples of a file, after its 44-byte header.
inline std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& b) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 44; i + 1 < b.size(); i += 2)
    out.push_back(static_cast<std::int16_t>(u16(b, i)));
  return out;
}

// A world with the app's folders in a fresh temporary folder, the test sharing service, and a
// listener object carrying a SignalSource and an AudioRecorder writing into "<data>/recordings".
// Worker jobs run inline unless a test turns that off.
class RecordingFixture : public WorldFixture {
protected:
  RecordingFixture();
  ~RecordingFixture() override;

  // Lets the share requests still on their way complete: the main-thread queue frees no
  // coroutine still waiting in it when the world goes.
  void TearDown() override {
    for (int i = 0;
         i < 100 && sharing_->completed() < static_cast<int>(sharing_->requests().size()); ++i)
      step();
    WorldFixture::TearDown();
    // A world's end lets its workers finish writing; only then can the files go.
    resetWorld();
  }

  std::filesystem::path dataFolder() const { return root_ / "data"; }
  std::filesystem::path outputFolder() const { return dataFolder() / "recordings"; }
  TestSharing& sharing() { return *sharing_; }
  AudioRecorder& addRecorder();
  // Steps frames until `count` share requests were made: with worker jobs that takes as many
  // frames as the workers need, so the bound is generous.
  void stepUntilShared(std::size_t count, int frames = 1000000);

  // Goes after TearDown has ended the world whose workers write in it.
  TempFolder scratch_{"kalimba-recording"};
  std::filesystem::path root_ = scratch_.path();
  TestSharing* sharing_ = nullptr;
  SceneObject* ears_ = nullptr;
  SignalSource* source_ = nullptr;
  AudioRecorder* recorder_ = nullptr;
};

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline RecordingFixture::RecordingFixture() {
  AppFolderFlags flags;
  flags.data = (root_ / "data").string();
  flags.cache = (root_ / "cache").string();
  flags.installed = (root_ / "installed").string();
  flags.content = (root_ / "content").string();
  AppFolders::setCurrent(AppFolders::resolve(AppFolders::runningExecutable(), flags));

  world().jobs().setInline(true);
  auto sharing = std::make_unique<TestSharing>(world());
  sharing_ = sharing.get();
  Sharing::install(world(), std::move(sharing));
  ears_ = &world().createObject("ears");
  ears_->addComponent<Listener>();
  source_ = &ears_->addComponent<SignalSource>();
  recorder_ = &addRecorder();
}

inline RecordingFixture::~RecordingFixture() = default;

inline AudioRecorder& RecordingFixture::addRecorder() {
  AudioRecorder& r = ears_->addComponent<AudioRecorder>();
  r.MOutputDir.m_root = DataPath::Root::PersistentData;
  r.MOutputDir.m_leaf = "recordings";
  return r;
}

inline void RecordingFixture::stepUntilShared(std::size_t count, int frames) {
  for (int i = 0; i < frames && sharing_->requests().size() < count; ++i) {
    step();
    std::this_thread::yield(); // let a busy machine's workers run
  }
  ASSERT_GE(sharing_->requests().size(), count);
}

} // namespace kalimba::testing
