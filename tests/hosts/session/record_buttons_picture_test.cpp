// The record buttons loaded over the lesson, clicked through the UI, and what the video they
// make shows: the lesson's camera, without the buttons.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/session/headless_picture.h"
#include "hosts/session/record_buttons_scene.h"
#include "hosts/session/session.h"
#include "platform/data/app_folders.h"
#include "platform/input/scripted_input.h"
#include "platform/render/image/image.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"
#include "recording/audio_recorder.h"
#include "recording/recording_handovers.h"
#include "recording/video_recorder.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using host::HeadlessPicture;
using host::HeadlessSession;

// The first picture of an MP4 at its size, RGB rows top-down, decoded by ffmpeg.
std::vector<std::uint8_t> firstPicture(const std::filesystem::path& file, int width, int height) {
  // ffmpeg writes a single frame as bare pixels to its stdout, with no header, so the caller has
  // to know the size. At 1280x720 that is 1280 * 720 * 3 = 2764800 bytes.
  const std::string command =
      "ffmpeg -v error -i '" + file.string() + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 pipe:";
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return {};
  // A short read means that ffmpeg failed or the picture is smaller than asked for. Both give an
  // empty vector, which the caller has to check before indexing.
  const std::size_t got = std::fread(rgb.data(), 1, rgb.size(), pipe);
  pclose(pipe);
  return got == rgb.size() ? rgb : std::vector<std::uint8_t>{};
}

// Compares red, green and blue one by one on the 0 to 255 scale and ignores alpha. It reads three
// bytes from the pointer, so it serves RGBA and RGB pixels alike; a difference equal to the
// tolerance still passes.
bool near(const std::uint8_t* rgb, Color c, int tolerance) {
  const float want[3] = {c.r * 255, c.g * 255, c.b * 255};
  for (int i = 0; i < 3; ++i)
    if (std::abs(static_cast<float>(rgb[i]) - want[i]) > static_cast<float>(tolerance))
      return false;
  return true;
}

TEST(RecordButtons, ClicksStartAndStopTheRecordersAndTheVideoShowsNoneOfTheButtons) {
  testing::TempFolder folder;
  // The current folders are static state shared beyond this test, so they are kept here and put
  // back at the end. The temporary data folder must be set before the session starts, as the
  // recordings and the gallery are looked for under it.
  const AppFolders previous = AppFolders::current();
  AppFolderFlags flags;
  flags.data = (folder / "data").string();
  AppFolders::setCurrent(AppFolders::resolve(AppFolders::runningExecutable(), flags));
  {
    // The inner block ends the session and its recorders while the temporary folders are still the
    // current ones.
    HeadlessSession session({.step = 1.0 / 60});
    World& world = session.world();
    session.loadLesson();
    UiEvents::install(world);
    const host::RecordButtonsScene buttons = host::loadRecordButtons(session);
    HeadlessPicture picture(world, session.assets().folder());
    picture.stepAndRead();
    EXPECT_EQ(buttons.state.text, "Not recording");

    // Aims at the middle of the button and schedules the click for the next frame. The steps then
    // carry the world past that frame, so the effects can be checked as soon as this returns.
    auto click = [&](SceneObject& button) {
      const Rect r = button.getComponent<UiSprite>()->screenRect();
      session.input().click(world.time().frameCount + 1, {r.x + r.width / 2, r.y + r.height / 2});
      world.step(2);
    };
    // The panel, where the picture shows it: its colour in the middle of the bottom strip,
    // right of the buttons.
    SceneObject& panel = *world.find("RecordButtons/Panel");
    const Rect strip = panel.getComponent<UiSprite>()->screenRect();
    const Color box = panel.getComponent<UiSprite>()->color;
    const int px = static_cast<int>(strip.x + strip.width * 0.9f);
    // Screen y grows upwards while picture rows count from the top, hence the flip: y = 0 is the
    // last row.
    const int row = picture.picture().height - 1 - static_cast<int>(strip.y + strip.height / 2);
    // A pixel index, not a byte offset: it is multiplied by 4 for the RGBA picture here and by 3
    // for the RGB video frame later. That works only because both are 1280 pixels wide.
    const auto at = static_cast<std::size_t>(row * picture.picture().width + px);
    // The panel is translucent, so the expected colour is its own weighted by alpha plus the
    // background weighted by the rest. With an alpha of 0.5, for instance, a red of 0.3 over 0.1
    // would give 0.2, or 51 of 255.
    ASSERT_TRUE(near(&picture.picture().rgba[at * 4],
                     Color{box.r * box.a + 0.1f * (1 - box.a), box.g * box.a + 0.095f * (1 - box.a),
                           box.b * box.a + 0.09f * (1 - box.a), 1},
                     12));

    // The state label's text: white pixels within its rectangle.
    const Rect text = buttons.state.screenRect();
    // Counts the pixels with all three channels above 200 inside the label's rectangle. The 719
    // and 1280 fix the picture size at 1280x720, and channels is the bytes per pixel, 4 or 3.
    auto whiteIn = [&](const std::uint8_t* rgb, int channels) {
      int n = 0;
      for (int y = static_cast<int>(text.y); y < static_cast<int>(text.y + text.height); ++y)
        for (int x = static_cast<int>(text.x); x < static_cast<int>(text.x + text.width); ++x) {
          const std::uint8_t* p = rgb + ((719 - y) * 1280 + x) * channels;
          n += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
        }
      return n;
    };
    // Proves that the count can find the text at all; without it the zero expected from the video
    // would mean nothing.
    ASSERT_GT(whiteIn(picture.picture().rgba.data(), 4), 50) << "the label is in the picture";

    click(buttons.startAudio);
    EXPECT_TRUE(buttons.audio.isRecording());
    click(buttons.startVideo);
    EXPECT_TRUE(buttons.video.starting());
    EXPECT_EQ(buttons.state.text, "Starting video...");
    // In the video's wait the stop click stops the audio.
    click(buttons.stop);
    EXPECT_FALSE(buttons.audio.isRecording());
    EXPECT_EQ(buttons.savedPath.text, "Saved " + buttons.audio.outPath());
    // That stop left the pending video alone: its wait runs on, and it is recording by the end of
    // this second.
    session.runUntil(world.time().time + 1.0);
    ASSERT_TRUE(buttons.video.isRecording());
    EXPECT_EQ(buttons.state.text, "Recording video");
    session.runUntil(world.time().time + 0.5);
    // Taken while the video still records, so the label after the stop and the file in the gallery
    // are both held against the same path.
    const std::string video = buttons.video.outPath();
    click(buttons.stop);
    EXPECT_FALSE(buttons.video.isRecording());
    EXPECT_EQ(buttons.savedPath.text, "Saved " + video);
    // The handover to the gallery may still be running after the stop click. Both the missing
    // original and the saved copy can be checked only once it is done.
    ASSERT_TRUE(RecordingHandovers::waitAll(world));
    EXPECT_FALSE(std::filesystem::exists(video)) << "deleted once in the gallery";

    const std::filesystem::path saved =
        folder / "data/gallery/Dazivar" / std::filesystem::path(video).filename();
    ASSERT_TRUE(std::filesystem::exists(saved));
    const std::vector<std::uint8_t> frame = firstPicture(saved, 1280, 720);
    ASSERT_FALSE(frame.empty());
    // No match is wanted here, so the tolerance of 24, twice that of the check on the live
    // picture, makes the test stricter: even a colour roughly like the panel's fails.
    EXPECT_FALSE(near(&frame[at * 3], box, 24)) << "the panel is not in the video";
    EXPECT_EQ(whiteIn(frame.data(), 3), 0) << "nor is the label";
    // The lesson's camera is: the background colour in the corner the panel leaves free.
    EXPECT_TRUE(near(&frame[(10 * 1280 + 10) * 3], Color{0.10f, 0.095f, 0.09f, 1}, 6));
    // Unlike the video, the audio file stays where it was recorded.
    EXPECT_TRUE(std::filesystem::exists(buttons.audio.outPath()));
  }
  AppFolders::setCurrent(previous);
}

} // namespace
} // namespace kalimba
