// The recordings screen headless, on the offline sound device that keeps what it mixes: takes
// listed newest first with their length and kind, a take played through the mixer until its
// samples reach the device, renamed, deleted only after a confirmation, and a take still being
// written refused. The end to end case records in free play first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "hosts/app/app_types.h"
#include "hosts/app/recording_download.h"
#include "hosts/app/recordings_screen.h"
#include "hosts/session/record_buttons_scene.h"
#include "hosts/session/session.h"
#include "instrument/note_controller.h"
#include "platform/audio/offline_device.h"
#include "platform/input/screen.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"
#include "platform/video/mp4_encoder.h"
#include "recording/audio_recorder.h"
#include "recording/recording_handovers.h"
#include "tests/hosts/app/headless_screen.h"

namespace kalimba {
namespace {

// A 16-bit stereo WAV at 48000 Hz: a 440 Hz tone at `level` of full scale.
void writeWav(const std::filesystem::path& file, double seconds, double level) {
  const auto frames = static_cast<std::uint32_t>(seconds * 48000);
  const std::uint32_t data = frames * 4;
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(48000);
  u32(192000);
  u16(4);
  u16(16);
  out.write("data", 4);
  u32(data);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto v =
        static_cast<std::int16_t>(level * 32767 * std::sin(2 * std::numbers::pi * 440 * i / 48000));
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v));
  }
}

class RecordingsScreenTest : public testing::HeadlessScreenTest {
protected:
  RecordingsScreenTest() : HeadlessScreenTest("RecordingsUI") {}
  void SetUp() override {
    HeadlessScreenTest::SetUp();
    std::filesystem::create_directories(recordings());
    std::filesystem::create_directories(gallery());
  }

  std::filesystem::path recordings() const { return data() / "recordings"; }
  std::filesystem::path gallery() const { return data() / "gallery" / "Dazivar"; }

  app::RecordingsScreen& open() { return load<app::RecordingsScreen>("scenes/recordings.json"); }
  // The loudest sample the device has mixed since the last clear.
  float loudest() const {
    float peak = 0;
    for (const float v : device_->output())
      peak = std::max(peak, std::abs(v));
    return peak;
  }
};

TEST_F(RecordingsScreenTest, ListsTakesNewestFirstAndPlaysOneThroughTheMixer) {
  writeWav(recordings() / "recording_2026_01_02_10_00_00_000.wav", 2.0, 0.5);
  writeWav(recordings() / "recording_2026_01_01_09_30_05_000.wav", 0.5, 0.5);
  {
    Mp4Settings video;
    video.path = (gallery() / "recording_2026_01_03_08_00_00_000.mp4").string();
    video.width = 64;
    video.height = 36;
    Mp4Encoder encoder(video);
    std::vector<std::uint8_t> rgba(64 * 36 * 4, 120);
    std::vector<std::int16_t> sound(48000 * 2, 0);
    for (int slot = 0; slot < 90; ++slot)
      encoder.addFrame(slot, rgba.data(), 64 * 4);
    for (int second = 0; second < 3; ++second)
      encoder.addAudio(sound);
    (void)encoder.finishBlocking();
  }
  std::ofstream(recordings() / "notes.txt") << "not a take";

  open();
  EXPECT_FALSE(shown("Empty"));
  EXPECT_EQ(text("Takes/Take0/Label"),
            "recording_2026_01_03_08_00_00_000  ·  2026-01-03 08:00:00  ·  0:03  ·  video");
  EXPECT_EQ(text("Takes/Take1/Label"),
            "recording_2026_01_02_10_00_00_000  ·  2026-01-02 10:00:00  ·  0:02  ·  audio");
  EXPECT_EQ(text("Takes/Take2/Label"),
            "recording_2026_01_01_09_30_05_000  ·  2026-01-01 09:30:05  ·  0:01  ·  audio");
  EXPECT_FALSE(shown("Takes/Take3"));

  click("Play");
  EXPECT_EQ(text("Status"), "Choose a recording first");
  click("Takes/Take1");
  // A long checkout's path is shortened in its middle; its start and the file's name stay.
  EXPECT_TRUE(text("Where").starts_with("File: /")) << text("Where");
  EXPECT_TRUE(text("Where").ends_with("/recordings/recording_2026_01_02_10_00_00_000.wav"))
      << text("Where");
  device_->clearOutput();
  world().step(8);
  EXPECT_EQ(loudest(), 0.0f) << "nothing plays before Play";
  click("Play");
  EXPECT_EQ(text("Status"), "Playing recording_2026_01_02_10_00_00_000");
  world().step(16);
  // The tone at half scale reaches the device (the master bus keeps some headroom).
  EXPECT_GT(loudest(), 0.2f);
  click("Stop");
  world().step(4);
  device_->clearOutput();
  world().step(8);
  EXPECT_LT(loudest(), 1e-4f) << "Stop ends it";

  // A video's sound plays too: silence here, but its file decodes.
  click("Takes/Take0");
  click("Play");
  EXPECT_EQ(text("Status"), "Playing recording_2026_01_03_08_00_00_000");
}

// Where the host can hand a take over as a download (the web page), the chosen one goes; its
// refusal is the status. Elsewhere there is no such button.
TEST_F(RecordingsScreenTest, DownloadsTheChosenTakeWhereTheHostCan) {
  const auto take = recordings() / "recording_2026_01_01_09_30_05_000.wav";
  writeWav(take, 0.5, 0.5);
  open();
  EXPECT_FALSE(shown("Download"));

  std::vector<std::string> saved;
  std::string refusal;
  world().state<app::RecordingDownload>().save = [&](const std::string& path) {
    saved.push_back(path);
    return refusal;
  };
  open();
  ASSERT_TRUE(shown("Download"));
  click("Download");
  EXPECT_EQ(text("Status"), "Choose a recording first");
  EXPECT_TRUE(saved.empty());
  click("Takes/Take0");
  click("Download");
  EXPECT_EQ(saved, std::vector<std::string>{take.string()});
  EXPECT_EQ(text("Status"), "Downloading recording_2026_01_01_09_30_05_000.wav");
  refusal = "recording_2026_01_01_09_30_05_000.wav could not be read";
  click("Download");
  EXPECT_EQ(text("Status"), refusal);
}

TEST_F(RecordingsScreenTest, RenamesAndDeletesOnlyAfterTheConfirmationAndRefusesATakeBeingWritten) {
  const auto first = recordings() / "recording_2026_01_01_09_30_05_000.wav";
  writeWav(first, 0.5, 0.5);
  app::RecordingsScreen& screen = open();
  click("Takes/Take0");

  struct Case {
    const char* name;
    const char* says;
  };
  std::ofstream(recordings() / "taken.wav") << "another file";
  const Case refused[] = {{"", "a name is needed"},
                          {"../up", "cannot hold /"},
                          {".hidden", "cannot start with a dot"},
                          {"taken", "is already there"}};
  for (const Case& c : refused) {
    world().find("RecordingsUI/NameInput")->getComponent<UiInput>()->setValue(c.name);
    click("Rename");
    EXPECT_NE(text("Status").find(c.says), std::string::npos) << c.name << ": " << text("Status");
    EXPECT_TRUE(std::filesystem::exists(first)) << c.name;
  }
  std::filesystem::remove(recordings() / "taken.wav");
  world().find("RecordingsUI/NameInput")->getComponent<UiInput>()->setValue("Morning take");
  click("Rename");
  EXPECT_EQ(text("Status"), "Renamed to Morning take");
  const auto renamed = recordings() / "Morning take.wav";
  EXPECT_TRUE(std::filesystem::exists(renamed));
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_EQ(screen.selected(), 0) << "the renamed take stays chosen";
  EXPECT_EQ(text("Takes/Take0/Label").rfind("Morning take  ·  ", 0), 0u)
      << text("Takes/Take0/Label");

  click("Delete");
  ASSERT_TRUE(shown("Confirm"));
  EXPECT_EQ(text("Confirm/Question"), "Delete Morning take for good?");
  click("Confirm/No");
  EXPECT_FALSE(shown("Confirm"));
  EXPECT_TRUE(std::filesystem::exists(renamed)) << "kept";

  // A take a recorder is still writing shows as such and is not deleted.
  const auto busy = recordings() / "recording_2026_01_05_00_00_00_000.wav";
  {
    RecordingHandovers::Hold hold(world(), busy.string());
    std::ofstream(busy) << "half";
    screen.refresh();
    EXPECT_EQ(text("Takes/Take0/Label").find("being written") != std::string::npos, true)
        << text("Takes/Take0/Label");
    click("Takes/Take0");
    click("Delete");
    EXPECT_FALSE(shown("Confirm"));
    EXPECT_NE(text("Status").find("cannot be deleted yet"), std::string::npos) << text("Status");
    EXPECT_TRUE(std::filesystem::exists(busy));
  }
  world().step(); // its hand-over is over: the list is read again
  EXPECT_EQ(text("Takes/Take0/Label").find("being written"), std::string::npos)
      << text("Takes/Take0/Label");
  std::filesystem::remove(busy);
  screen.refresh();

  click("Takes/Take0");
  click("Delete");
  click("Confirm/Yes");
  EXPECT_EQ(text("Status"), "Deleted Morning take");
  EXPECT_FALSE(std::filesystem::exists(renamed));
  EXPECT_FALSE(shown("Takes/Take0"));
  EXPECT_TRUE(shown("Empty"));
}

// Done as a user would: a take recorded in free play (the record panel over a model), then the
// recordings screen instead of free play: it lists the take, plays it, and deletes it.
TEST_F(RecordingsScreenTest, ATakeRecordedInFreePlayIsListedPlayedAndDeleted) {
  session_->world().state<Screen>() = Screen{1280, 720};
  const NoteController& model = session_->loadModel(11);
  const host::RecordButtonsScene buttons = host::loadRecordButtons(*session_);
  world().step();
  auto press = [&](SceneObject& button) {
    const Rect r = button.getComponent<UiSprite>()->screenRect();
    input_->click(world().time().frameCount + 1, {r.x + r.width / 2, r.y + r.height / 2});
    world().step(2);
  };
  press(buttons.startAudio);
  ASSERT_TRUE(buttons.audio.isRecording());
  const auto tine = host::Session::pointOnTine(model, 5, 0.7f);
  ASSERT_TRUE(tine);
  input_->addStroke(world().time().frameCount + 2, 1, *tine, *tine, 6);
  session_->runUntil(world().time().time + 1.5);
  press(buttons.stop);
  ASSERT_TRUE(RecordingHandovers::waitAll(world()));
  const std::string take = buttons.audio.outPath();
  ASSERT_TRUE(std::filesystem::exists(take)) << take;

  open(); // replaces free play, as the app's screens do
  ASSERT_TRUE(shown("Takes/Take0"));
  EXPECT_FALSE(shown("Takes/Take1"));
  EXPECT_EQ(text("Takes/Take0/Label").rfind(std::filesystem::path(take).stem().string(), 0), 0u);
  EXPECT_NE(text("Takes/Take0/Label").find("audio"), std::string::npos);
  click("Takes/Take0");
  device_->clearOutput();
  click("Play");
  world().step(64);
  EXPECT_GT(loudest(), 0.01f) << "the struck tine, played back, reaches the device";
  click("Delete");
  click("Confirm/Yes");
  EXPECT_FALSE(std::filesystem::exists(take));
  EXPECT_TRUE(shown("Empty"));
}

} // namespace
} // namespace kalimba
