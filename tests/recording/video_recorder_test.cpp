// The video recorder's start wait, stop and hand-over to the gallery, and the record buttons.
// No renderer here: the files hold sound only, which is enough for what these check.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/input/screen.h"
#include "platform/os/permissions.h"
#include "recording/record_buttons.h"
#include "recording/recording_handovers.h"
#include "recording/recording_types.h"
#include "recording/video_recorder.h"
#include "tests/recording/recording_fixture.h"

namespace kalimba::testing {
namespace {

// Puts a video recorder on the fixture's ears_ object, beside the sound-only setup that
// RecordingFixture brings. Time moves only through step(), so a start or a hand-over makes no
// progress until a test steps.
class VideoRecording : public RecordingFixture {
protected:
  VideoRecording() {
    registerRecordingTypes();
    video_ = &ears_->addComponent<VideoRecorder>();
    video_->MOutputDir.m_root = DataPath::Root::PersistentData;
    video_->MOutputDir.m_leaf = "videos";
    // A start needs a screen with a height, because the frame width comes from its aspect ratio.
    // Tests that care about the shape overwrite this one.
    world().state<Screen>() = Screen{1280, 720};
  }
  // Steps through the one-second wait of a start.
  void stepPastWait() {
    // The wait takes 64 steps, so 200 is only a bound against hanging. The loop also ends when a
    // start was given up, which is why callers check isRecording() afterwards.
    for (int i = 0; i < 200 && video_->starting(); ++i)
      step();
  }
  void stepUntilHandedOver() {
    // Saving goes on after a stop, over later steps. The loop gives up silently at 1000 steps, so
    // the checks that follow it must prove the result.
    for (int i = 0; i < 1000 && RecordingHandovers::pending(world()) > 0; ++i)
      step();
  }
  // Belongs to the scene object; the fixture only points at it.
  VideoRecorder* video_ = nullptr;
};

TEST_F(VideoRecording, FrameWidthIsTheAspectRatioTimes720TruncatedAndMadeEven) {
  struct Case {
    int width, height, frame;
    const char* line;
  };
  // 1080 / 1920 is 0.5625, times 720 gives 405, which is odd and becomes 404. 1080 / 2340 gives
  // 332.3, which truncates to 332 and is already even.
  const Case cases[] = {
      {1080, 2340, 332, "aspectRatio 0.46153846 videoHeight 720 videoWidth 332"},
      {2340, 1080, 1560, "aspectRatio 2.1666667 videoHeight 720 videoWidth 1560"},
      {1080, 1920, 404, "aspectRatio 0.5625 videoHeight 720 videoWidth 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(VideoRecorder::FrameWidth(c.width, c.height), c.frame);
    // Set before the start, so that the take's settings are worked out from this shape.
    world().state<Screen>() = Screen{c.width, c.height};
    video_->isRecording(true);
    stepPastWait();
    ASSERT_TRUE(video_->isRecording());
    // The three lines differ, so a line logged by an earlier case cannot satisfy a later one.
    EXPECT_TRUE(log().contains(c.line));
    EXPECT_EQ(video_->settings()->width, c.frame);
    EXPECT_EQ(video_->settings()->height, 720);
    EXPECT_EQ(video_->settings()->frameRate, 30);
    // The bit rate is the same for the three widths; it does not follow the frame size.
    EXPECT_EQ(video_->settings()->bitRate, 5909760);
    EXPECT_EQ(video_->settings()->sampleRate, 48000);
    EXPECT_EQ(video_->settings()->channels, 2);
    // Ends the take and drains its hand-over, so the next case starts with an idle recorder.
    video_->isRecording(false);
    stepUntilHandedOver();
  }
}

TEST_F(VideoRecording, AScreenWithoutHeightStartsNothingWithOneErrorLine) {
  EXPECT_EQ(VideoRecorder::FrameWidth(1280, 0), 0);
  EXPECT_EQ(VideoRecorder::FrameWidth(0, 0), 0);
  // Without its own rule a negative width would come out as -1280; 0 is the one answer for a
  // screen that cannot be recorded.
  EXPECT_EQ(VideoRecorder::FrameWidth(-1280, 720), 0);
  world().state<Screen>() = Screen{1280, 0};
  video_->isRecording(true);
  stepPastWait();
  EXPECT_FALSE(video_->isRecording());
  EXPECT_TRUE(log().contains("Recording not started: "));
  // A start that failed leaves no file to hand over, so nothing may be queued.
  EXPECT_EQ(RecordingHandovers::pending(world()), 0);
}

TEST_F(VideoRecording, StartsAfterASecondThenStopFinishesSavesToTheAlbumAndDeletes) {
  // True means only that the request was accepted; recording begins when the wait is over.
  EXPECT_TRUE(video_->BeginRecording());
  EXPECT_FALSE(video_->isRecording());
  // One encoder at a time: a second start in the wait is refused, a stop does nothing.
  EXPECT_FALSE(video_->BeginRecording());
  // The stop does not cancel the wait either: the recording still begins below.
  video_->EndRecording();
  // 63 steps fall just short of the second and the 64th completes it, which pins the length of the
  // wait to the step.
  step(63);
  EXPECT_FALSE(video_->isRecording());
  step();
  ASSERT_TRUE(video_->isRecording());
  EXPECT_FALSE(video_->BeginRecording());
  const std::string path = video_->outPath();
  // The name carries the time at which recording began, not the time of the request: one second
  // in, with 000 milliseconds.
  EXPECT_EQ(path, (dataFolder() / "videos/recording_2026_01_01_00_00_01_000.mp4").string());
  EXPECT_TRUE(std::filesystem::exists(path));
  step(32);

  video_->isRecording(false);
  EXPECT_FALSE(video_->isRecording());
  // The recorder is free at once, while the finished file waits in the hand-over queue.
  EXPECT_EQ(RecordingHandovers::pending(world()), 1);
  stepUntilHandedOver();
  // An assertion that ends the test, since the lines below index the first request.
  ASSERT_EQ(sharing().requests().size(), 1u);
  EXPECT_EQ(sharing().requests()[0].kind, TestSharing::Kind::Gallery);
  EXPECT_EQ(sharing().requests()[0].album, std::optional<std::string>("Dazivar"));
  EXPECT_EQ(sharing().requests()[0].media, path);
  EXPECT_TRUE(log().contains("Saved recording to: " + path));
  EXPECT_TRUE(log().contains("Successfully saved items: True"));
  // The recorder's own copy goes only after the gallery has taken it; the next test covers the
  // answers that keep it.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(log().errors().empty());
}

TEST_F(VideoRecording, AGalleryThatRefusesOrFailsLeavesTheFileWhereItIs) {
  struct Case {
    TestSharing::Outcome outcome;
    const char* line; // logged after the save
  };
  const Case cases[] = {{TestSharing::Outcome::Refuse, "Successfully saved items: False"},
                        {TestSharing::Outcome::Fail, "sharing failed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Set before the stop, so that it is in place when the save is asked for.
    sharing().setOutcome(c.outcome);
    video_->isRecording(true);
    stepPastWait();
    step(8);
    // Read while the take is running, so the checks below are about this take's file.
    const std::string path = video_->outPath();
    video_->isRecording(false);
    stepUntilHandedOver();
    EXPECT_TRUE(log().contains(c.line));
    EXPECT_TRUE(std::filesystem::exists(path));
    // The line naming the kept file is asked for only after a refusal. A failure is checked by its
    // own message and by the file still being there.
    if (c.outcome == TestSharing::Outcome::Refuse) {
      EXPECT_TRUE(log().contains("Kept recording at: " + path));
    }
    // Apart in time, so the next file has a name of its own.
    step(2);
  }
}

// A take kept after a refused save, or any file, under the name a recording would take: the
// recording takes the next free name and the file stays as it was.
TEST_F(VideoRecording, AFileWithTheRecordingsNameIsNeverOpened) {
  std::filesystem::create_directories(dataFolder() / "videos");
  // Exactly the name a start at the beginning of the test would get, as its recording begins one
  // second in.
  const std::filesystem::path kept = dataFolder() / "videos/recording_2026_01_01_00_00_01_000.mp4";
  std::ofstream(kept) << "kept";
  video_->isRecording(true);
  stepPastWait();
  ASSERT_TRUE(video_->isRecording());
  // The number goes before the extension, so the file is still an mp4 by name.
  EXPECT_EQ(video_->outPath(),
            (dataFolder() / "videos/recording_2026_01_01_00_00_01_000_1.mp4").string());
  step(8);
  video_->isRecording(false);
  stepUntilHandedOver();
  ASSERT_EQ(sharing().requests().size(), 1u);
  // outPath() still names the last take after the stop, and the gallery must get that file and not
  // the kept one.
  EXPECT_EQ(sharing().requests()[0].media, video_->outPath());
  std::ifstream in(kept);
  // Truncating the old file or appending to it would both change this text.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

TEST_F(VideoRecording, ARefusedPermissionOrADisabledRecorderStartsNothing) {
  Permissions::Of(world()).refuseStorage(true);
  // The refusal shows only after the wait: the request itself is still accepted.
  EXPECT_TRUE(video_->BeginRecording());
  stepPastWait();
  EXPECT_FALSE(video_->isRecording());
  // The output folder is not made for a start that comes to nothing.
  EXPECT_FALSE(std::filesystem::exists(dataFolder() / "videos"));

  // Allowed again, so that disabling is the only thing left to prevent the second start.
  Permissions::Of(world()).refuseStorage(false);
  EXPECT_TRUE(video_->BeginRecording());
  // Disabling during the wait drops the start, unlike EndRecording(), which leaves it running.
  video_->setEnabled(false);
  stepPastWait();
  EXPECT_FALSE(video_->isRecording());
  EXPECT_FALSE(std::filesystem::exists(dataFolder() / "videos"));
  EXPECT_EQ(RecordingHandovers::pending(world()), 0);
}

TEST_F(VideoRecording, AnOutputFolderThatIsAFileStartsNothingWithOneErrorLine) {
  // The data folder must exist first, or the blocking file could not be written.
  std::filesystem::create_directories(dataFolder());
  { std::ofstream(dataFolder() / "videos") << "in the way"; }
  EXPECT_TRUE(video_->BeginRecording());
  stepPastWait();
  EXPECT_FALSE(video_->isRecording());
  // Checked first because back() on an empty list is undefined.
  ASSERT_FALSE(log().errors().empty());
  EXPECT_NE(log().errors().back().find("Recording not started: "), std::string::npos);
  EXPECT_EQ(RecordingHandovers::pending(world()), 0);
}

TEST_F(VideoRecording, DisablingWhileRecordingFinishesSavesAndDeletesAsAStopWould) {
  video_->isRecording(true);
  stepPastWait();
  step(8);
  const std::string path = video_->outPath();
  // Disabling takes the same way out as a stop: recording ends at once and the file is handed over
  // in later steps.
  video_->setEnabled(false);
  EXPECT_FALSE(video_->isRecording());
  stepUntilHandedOver();
  ASSERT_EQ(sharing().requests().size(), 1u);
  EXPECT_EQ(sharing().requests()[0].media, path);
  EXPECT_TRUE(log().contains("Successfully saved items: True"));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(VideoRecording, ANewRecordingStartsWhileTheLastOneIsStillBeingSaved) {
  video_->isRecording(true);
  stepPastWait();
  step(4);
  const std::string first = video_->outPath();
  video_->isRecording(false);
  // Asked for with no step in between, so the first file's hand-over has had no chance to finish.
  EXPECT_TRUE(video_->BeginRecording());
  stepPastWait();
  ASSERT_TRUE(video_->isRecording());
  EXPECT_NE(video_->outPath(), first);
  video_->isRecording(false);
  // Waits for the queue to empty, so both takes are counted below.
  stepUntilHandedOver();
  EXPECT_EQ(sharing().requests().size(), 2u);
}

// The stop button stops one recorder a click, the video one first; the start button leaves a
// recording recorder alone.
TEST_F(VideoRecording, RecordButtonsStopOneRecorderAClickVideoFirst) {
  SceneObject& buttons = world().createObject("buttons");
  auto& startAudio = buttons.addComponent<StartRecordButton>();
  // Start buttons hold the abstract recorder, so one button type serves sound and video alike.
  startAudio.recorder = Handle<AbstractRecorder>(recorder_);
  auto& startVideo = world().createObject("video").addComponent<StartRecordButton>();
  startVideo.recorder = Handle<AbstractRecorder>(video_);
  auto& stop = world().createObject("stop").addComponent<RecordController>();
  stop.videoRec = Handle<VideoRecorder>(video_);
  stop.audioReс = Handle<AudioRecorder>(recorder_);

  stop.onClick(); // nothing runs: nothing happens
  EXPECT_TRUE(sharing().requests().empty());

  startAudio.onClick();
  ASSERT_TRUE(recorder_->isRecording());
  // The path identifies the take: a restart would change it.
  const std::string wav = recorder_->outPath();
  startAudio.onClick(); // already recording: the same take goes on
  EXPECT_EQ(recorder_->outPath(), wav);

  // In the video's wait the stop passes to the audio recorder.
  startVideo.onClick();
  EXPECT_TRUE(video_->starting());
  stop.onClick();
  EXPECT_FALSE(recorder_->isRecording());
  // The click went to the audio recorder and left the video's wait untouched.
  EXPECT_TRUE(video_->starting());
  stepPastWait();
  ASSERT_TRUE(video_->isRecording());

  step(2);
  startAudio.onClick();
  ASSERT_TRUE(recorder_->isRecording());
  // Both run now, so the first click takes the video and the second the audio.
  stop.onClick();
  EXPECT_FALSE(video_->isRecording());
  EXPECT_TRUE(recorder_->isRecording());
  stop.onClick();
  EXPECT_FALSE(recorder_->isRecording());
  stepUntilHandedOver();
  // Three takes were stopped above: two of sound and one of video.
  stepUntilShared(3);
}

} // namespace
} // namespace kalimba::testing
