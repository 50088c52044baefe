#include <gtest/gtest.h>


#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/session/session.h"
#include "instrument/note_controller.h"
#include "platform/scene/world.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using host::HeadlessSession;

TEST(HeadlessSession, TapsLandOnTheirTineInTheFrameThatReachesTheirTime) {
  HeadlessSession session;
  NoteController& model = session.loadModel(11);
  std::vector<std::pair<std::uint64_t, int>> heard;
  NoteController::OnNotePlayed(session.world())->add(
      [&](int tine) { heard.emplace_back(session.world().time().frameCount, tine); });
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

TEST(HeadlessSession, EndingARecordingWaitsForTheWrittenFileAndItsShare) {
  testing::TempFolder scratch("kalimba-session-take");
  const std::filesystem::path file = scratch / "take.wav";
  std::ostringstream shared;
  {
    HeadlessSession session;
    NoteController& model = session.loadModel(17);
    session.shareTo(shared);
    session.recordMix(file);
    const std::int64_t first = session.framesMixed();
    session.tap(1, model, 0);
    session.ringOut(0.5);
    const std::int64_t frames = session.framesMixed() - first;
    const host::RecordedMix take = session.endRecording();
    EXPECT_TRUE(take.written);
    EXPECT_EQ(take.path, file.string());
    EXPECT_EQ(session.sharedFiles(), 1);
    EXPECT_EQ(shared.str(), file.string() + "\n");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 44u + 4u * static_cast<std::uint64_t>(frames))
        << "16-bit stereo: every frame mixed while recording, and no more";
    EXPECT_EQ(frames, 24000);
    EXPECT_FALSE(session.recording());
  }
}

} // namespace
} // namespace kalimba
