// The record panel over free play (a model without a song): the time recorded so far, counted
// from the start of each recording, whichever recorder runs, and gone once it stops.
#include <gtest/gtest.h>

#include <string>

#include "hosts/session/record_buttons_scene.h"
#include "hosts/session/session.h"
#include "platform/data/app_folders.h"
#include "platform/input/scripted_input.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"
#include "recording/audio_recorder.h"
#include "recording/record_status.h"
#include "recording/recording_handovers.h"
#include "recording/video_recorder.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using host::HeadlessSession;

TEST(RecordPanelTime, ElapsedTextIsMinutesAndSecondsThenHours) {
  struct Case {
    double seconds;
    const char* text;
  };
  const Case cases[] = {{0, "0:00"},       {0.99, "0:00"},    {59.999, "0:59"}, {61, "1:01"},
                        {3599.5, "59:59"}, {3723, "1:02:03"}, {-0.01, "0:00"}};
  for (const Case& c : cases)
    EXPECT_EQ(RecordStatus::elapsedText(c.seconds), c.text) << c.seconds;
}

TEST(RecordPanelTime, FreePlayShowsTheTimeOfEachRecordingWhileItRuns) {
  testing::TempFolder folder;
  const AppFolders previous = AppFolders::current();
  AppFolderFlags flags;
  flags.data = (folder / "data").string();
  AppFolders::setCurrent(AppFolders::resolve(AppFolders::runningExecutable(), flags));
  {
    HeadlessSession session; // 1/64 s steps: whole seconds land on known frames
    World& world = session.world();
    session.loadModel(11);
    UiEvents::install(world);
    const host::RecordButtonsScene buttons = host::loadRecordButtons(session);
    world.step();
    EXPECT_EQ(buttons.elapsed.text, "");
    auto click = [&](SceneObject& button) {
      const Rect r = button.getComponent<UiSprite>()->screenRect();
      session.input().click(world.time().frameCount + 1, {r.x + r.width / 2, r.y + r.height / 2});
      world.step(2);
    };

    click(buttons.startAudio);
    ASSERT_TRUE(buttons.audio.isRecording());
    EXPECT_EQ(buttons.elapsed.text, "0:00");
    session.runUntil(world.time().time + 2.5);
    EXPECT_EQ(buttons.elapsed.text, "0:02");
    click(buttons.stop);
    EXPECT_FALSE(buttons.audio.isRecording());
    EXPECT_EQ(buttons.elapsed.text, "");
    // Without a flow to send it to (no app around the panel), there is no way to the takes.
    EXPECT_FALSE(world.find("RecordButtons/Panel/Takes")->activeSelf());

    // The video counts from when it records, not from its start click.
    click(buttons.startVideo);
    session.runUntil(world.time().time + 0.9);
    EXPECT_EQ(buttons.elapsed.text, "") << "still in the video's start wait";
    session.runUntil(world.time().time + 0.2);
    ASSERT_TRUE(buttons.video.isRecording());
    EXPECT_EQ(buttons.elapsed.text, "0:00") << "a new recording starts from nothing";
    session.runUntil(world.time().time + 1.1);
    EXPECT_EQ(buttons.elapsed.text, "0:01");
    click(buttons.stop);
    EXPECT_EQ(buttons.elapsed.text, "");
    EXPECT_TRUE(RecordingHandovers::waitAll(world));
  }
  AppFolders::setCurrent(previous);
}

} // namespace
} // namespace kalimba
