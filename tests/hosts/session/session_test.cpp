/*
 * Drives a headless session through taps, recorded takes and sound settings, and checks what comes
 * out at exact frames and samples. A frame is 1/64 s and the mix runs at 48000 samples a second,
 * so one frame mixes 750 samples. Taps are queued for a frame number before the run reaches it.
 * For a recording, the session writes a WAV, readLeft turns it back into samples, and the test
 * finds its last loud sample and its fade. Drone and HeldFiles create the two waits that need a
 * limit: a mix that stays loud and a writer that stays blocked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/session/session.h"
#include "instrument/note_controller.h"
#include "platform/audio/audio_system.h"
#include "platform/data/file_ops.h"
#include "platform/scene/component.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "recording/audio_recorder.h"
#include "tests/platform/data/failing_file_ops.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using host::HeadlessSession;

TEST(HeadlessSession, TapsLandOnTheirTineInTheFrameThatReachesTheirTime) {
  HeadlessSession session;
  NoteController& model = session.loadModel(11);
  std::vector<std::pair<std::uint64_t, int>> heard;
  NoteController::OnNotePlayed(session.world())->add([&](int tine) {
    heard.emplace_back(session.world().time().frameCount, tine);
  });
  // Times round up to a whole frame: 0.5 x 64 is frame 32 exactly, while 0.51 x 64 = 32.64 gives
  // 33. Time 0 gives 1, the lowest frame a tap can name here.
  EXPECT_EQ(session.frameAt(0), 1u) << "no frame before the first";
  EXPECT_EQ(session.frameAt(0.5), 32u);
  EXPECT_EQ(session.frameAt(0.51), 33u);
  ASSERT_TRUE(session.tap(session.frameAt(0.5), model, 4));
  ASSERT_TRUE(session.tap(session.frameAt(1.0), model, 10));
  EXPECT_FALSE(session.tap(1, model, 11)) << "the model has 11 tines";
  session.runUntil(1.25);
  EXPECT_EQ(session.world().time().frameCount, 80u);
  EXPECT_EQ(heard, (std::vector<std::pair<std::uint64_t, int>>{{32, 4}, {64, 10}}));
  EXPECT_EQ(session.framesMixed(), 80 * 750) << "the offline device mixes the elapsed steps";
}

// The process id keeps test processes running side by side from sharing a file. Calls with one
// name in one process return the same path, so callers remove what an earlier take left there.
std::filesystem::path takePath(const std::string& name) {
  return std::filesystem::path(::testing::TempDir()) /
         ("kalimba_session_" + name + "_" + std::to_string(::getpid()) + ".wav");
}

// The left channel of a 16-bit stereo WAV as the recorder writes it, in full scale.
std::vector<float> readLeft(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> left;
  // Samples start after the 44-byte header, four bytes per stereo frame with the left channel
  // first; an incomplete frame at the end is dropped. The cast to 16 bits restores the sign: bytes
  // 00 C0 make 0xC000, which is -16384, or -0.5.
  for (std::size_t at = 44; at + 4 <= bytes.size(); at += 4) {
    const auto lo = static_cast<unsigned char>(bytes[at]);
    const auto hi = static_cast<unsigned char>(bytes[at + 1]);
    left.push_back(static_cast<float>(static_cast<std::int16_t>(lo | hi << 8)) / 32768.0f);
  }
  return left;
}

// A sound that never fades: a constant level added to the mix ahead of the recording.
class Drone final : public Component, public MixFilter {
public:
  void filterOnAudioThread(std::span<float> samples, int, int) override {
    for (float& s : samples)
      s += 0.25f;
  }
};

TEST(HeadlessSession, EndingARecordingRingsOutThenFadesAndWaitsForTheFileAndItsShare) {
  constexpr float kQuiet = 0.001f;            // -60 dBFS
  constexpr std::size_t kQuietStretch = 4800; // 100 ms
  constexpr std::size_t kFrame = 750;
  struct Case {
    const char* name;
    bool drone;
    // The take lasts this long when it ends at the cap; 0 when it must end on the quiet.
    double capped;
  } cases[] = {
      {"a plucked tine rings out until quiet", false, 0},
      {"a sound that never fades ends 5 s after the last note", true, 5.0 + 2.0 / 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = takePath("ring");
    std::filesystem::remove(file);
    std::ostringstream shared;
    {
      HeadlessSession session;
      NoteController& model = session.loadModel(17);
      session.shareTo(shared);
      if (c.drone)
        AudioSystem::Of(session.world()).listener()->object().addComponent<Drone>();
      session.recordMix(file);
      session.tap(session.world().time().frameCount + 1, model, 0);
      session.ringOut(0.5);
      // No frame is stepped between this call and the checks below, so the file must be complete
      // and its path shared by the time it returns.
      const host::RecordedMix take = session.endRecording();
      EXPECT_TRUE(take.written);
      EXPECT_FALSE(take.damaged);
      EXPECT_EQ(take.path, file.string());
      EXPECT_EQ(session.sharedFiles(), 1);
      EXPECT_EQ(shared.str(), file.string() + "\n");
      EXPECT_FALSE(session.recording());
      ASSERT_TRUE(std::filesystem::exists(file));
      // For the capped take, 5.03125 s x 48000 = 241500 samples, which is 322 whole frames of 750.
      const auto frames = static_cast<std::uint64_t>(std::llround(take.seconds * 48000));
      EXPECT_EQ(std::filesystem::file_size(file), 44u + 4u * frames)
          << "16-bit stereo: every frame mixed up to the stop, and no more";
      const std::vector<float> left = readLeft(file);
      ASSERT_GT(left.size(), 2 * kFrame + kQuietStretch);
      // The last frame mixed fades from the level before it to silence within a few ms.
      const std::size_t fade = left.size() - kFrame;
      EXPECT_EQ(left.back(), 0.0f);
      EXPECT_EQ(left[fade + kFrame / 2], 0.0f);
      // 120 samples are 2.5 ms: by then the level is down to 60 %, and the check above wants
      // silence at half a frame. The 1e-4 leaves room for 16-bit rounding when the level before
      // the fade is itself close to zero.
      EXPECT_LE(std::abs(left[fade + 120]), 0.6f * std::abs(left[fade - 1]) + 1e-4f);
      // Stays 0 if the take is silent throughout; the quiet stretch then spans over half a second
      // and fails its upper bound.
      std::size_t lastLoud = 0;
      for (std::size_t i = 0; i < fade; ++i)
        if (std::abs(left[i]) >= kQuiet)
          lastLoud = i;
      if (c.capped > 0) {
        EXPECT_DOUBLE_EQ(take.seconds, c.capped);
        EXPECT_EQ(lastLoud, fade - 1) << "loud up to the fade";
      } else {
        EXPECT_GT(take.seconds, 0.5);
        EXPECT_LT(take.seconds, 5.0);
        // Samples after the last loud one, up to the fade. The stop falls on a frame's end, so the
        // stretch may overshoot 4800 by up to a frame: if the last loud sample closes a frame, six
        // frames give 4500, too few, and seven give 5250.
        const std::size_t quiet = fade - 1 - lastLoud;
        EXPECT_GE(quiet, kQuietStretch) << "quiet for 100 ms before the fade";
        EXPECT_LE(quiet, kQuietStretch + kFrame) << "and stopped in the frame that reached it";
      }
    }
    std::filesystem::remove(file);
  }
}

// Without a recording (a video's take) the ring-out waits for the same quiet, at most 5 s.
TEST(HeadlessSession, RingingOutWithoutARecordingWaitsForQuietAtMostFiveSeconds) {
  for (const bool drone : {false, true}) {
    SCOPED_TRACE(drone ? "a sound that never fades" : "a plucked tine");
    HeadlessSession session;
    NoteController& model = session.loadModel(17);
    if (drone)
      AudioSystem::Of(session.world()).listener()->object().addComponent<Drone>();
    session.tap(session.world().time().frameCount + 1, model, 0);
    session.ringOut(0.1);
    // Taken after ringOut, so the limits below apply to ringOutToQuiet alone.
    const double from = session.world().time().time;
    session.ringOutToQuiet();
    const double took = session.world().time().time - from;
    if (drone) {
      EXPECT_NEAR(took, 5.0, 1.0 / 64);
      continue;
    }
    EXPECT_GT(took, 0.4) << "the tine rings";
    EXPECT_LT(took, 5.0);
    const double again = session.world().time().time;
    session.ringOutToQuiet();
    // A second call still listens for a full quiet stretch. 100 ms is 6.4 frames, so the whole
    // frames it takes cannot add up to exactly 0.1 s, hence the tolerance.
    EXPECT_NEAR(session.world().time().time - again, 0.1, 2.0 / 64) << "quiet already: 100 ms";
  }
}

// Holds every file it is asked to create until released.
class HeldFiles final : public test::SystemFileOps {
public:
  // The flag is set under the mutex so that a waiter cannot miss the wake-up between testing it
  // and going to sleep. It stays set, so later calls to create pass straight through.
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    wake_.notify_all();
  }
  std::unique_ptr<WritableFile> create(const std::filesystem::path& path) override {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return released_; });
    return FileOps::system().create(path);
  }

private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool released_ = false;
};

TEST(HeadlessSession, AWriterThatDoesNotFinishIsAOneLineErrorNotAnEndlessWait) {
  const std::filesystem::path file = takePath("held");
  std::filesystem::remove(file);
  // Declared outside the session's block so that it outlives the recorder that is given a
  // reference to it.
  HeldFiles held;
  {
    HeadlessSession session;
    session.loadModel(11);
    session.recordMix(file);
    session.recorder()->setFileOps(held);
    // With no time allowed, endRecording gives up at once instead of slowing the test down; the
    // writer cannot finish first because its file is held.
    session.setWriterTimeout(std::chrono::milliseconds(0));
    session.runUntil(0.25);
    try {
      (void)session.endRecording();
      ADD_FAILURE() << "the held writer was waited for";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(file.string()), std::string::npos) << what;
      EXPECT_NE(what.find("not written within"), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
    // Must run while the session is still open: a writer blocked in create could otherwise hold up
    // the session's closing with nothing left to release it.
    held.release();
  }
}

TEST(HeadlessSession, TheMasterBusFollowsTheSoundSettings) {
  HeadlessSession session;
  Mixer& mixer = AudioSystem::Of(session.world()).mixer();
  // Unset: full volume and no room.
  EXPECT_FLOAT_EQ(mixer.masterVolume(), 1.0f);
  EXPECT_FLOAT_EQ(mixer.room(), 0.0f);
  // Settings are percentages and the mixer takes fractions, so 30 becomes 0.3. The mixer is read
  // after applySoundSettings, which carries them over.
  session.settings().set(host::Session::kVolumeSetting, 30);
  session.settings().set(host::Session::kRoomSetting, 140); // out of range: the most there is
  session.applySoundSettings();
  EXPECT_FLOAT_EQ(mixer.masterVolume(), 0.3f);
  EXPECT_FLOAT_EQ(mixer.room(), 1.0f);
}

} // namespace
} // namespace kalimba
