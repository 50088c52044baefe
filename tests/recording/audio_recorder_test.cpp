#include <gtest/gtest.h>

#include <algorithm>

#include "platform/async/native_buffer.h"
#include "platform/os/permissions.h"
#include "tests/recording/recording_fixture.h"

namespace kalimba::testing {
namespace {

class AudioRecording : public RecordingFixture {
protected:
  // The values the recorder must have kept for frames [from, to) of the signal.
  static std::vector<std::int16_t> signal(std::uint64_t from, std::uint64_t to) {
    std::vector<std::int16_t> out;
    for (std::uint64_t n = from; n < to; ++n) {
      out.push_back(expectedValue(SignalSource::value(n)));
      out.push_back(expectedValue(-SignalSource::value(n)));
    }
    return out;
  }
};

TEST_F(AudioRecording, WritesTheMixedSamplesBehindAStereoHeaderAtTheMixRateAndSharesTheFile) {
  clock().setLocalTime({2024, 3, 5, 7, 8, 9, 45});
  std::int64_t buffersBefore = NativeBuffers::live();
  step();
  std::uint64_t from = source_->frame;
  ASSERT_TRUE(recorder_->BeginRecording());
  EXPECT_TRUE(recorder_->isRecording());
  std::string expectedPath = outputFolder().string() + "/recording_2024_03_05_07_08_09_060.wav";
  EXPECT_EQ(recorder_->outPath(), expectedPath);
  step(5);
  std::uint64_t to = source_->frame;
  recorder_->EndRecording();
  EXPECT_FALSE(recorder_->isRecording());

  // Inline jobs: written in the stop's own frame; shared in the next drain.
  auto bytes = readFile(expectedPath);
  ASSERT_EQ(bytes.size(), 44 + (to - from) * 4);
  WavHeader h = parseHeader(bytes);
  EXPECT_EQ(h.riff, "RIFF");
  EXPECT_EQ(h.riffSize, 36 + (to - from) * 4);
  EXPECT_EQ(h.wave, "WAVE");
  EXPECT_EQ(h.fmt, "fmt ");
  EXPECT_EQ(h.fmtSize, 16u);
  EXPECT_EQ(h.format, 1);
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.sampleRate, 48000u);
  EXPECT_EQ(h.byteRate, 192000u);
  EXPECT_EQ(h.blockAlign, 4);
  EXPECT_EQ(h.bits, 16);
  EXPECT_EQ(h.data, "data");
  EXPECT_EQ(h.dataSize, (to - from) * 4);
  // Five frames of 1/64 s at 48000 Hz, every sample clamped and truncated toward zero.
  EXPECT_EQ(to - from, 5u * 750u);
  EXPECT_EQ(samplesOf(bytes), signal(from, to));
  EXPECT_EQ(NativeBuffers::live(), buffersBefore);

  ASSERT_EQ(sharing().requests().size(), 1u);
  EXPECT_EQ(sharing().completed(), 0); // committed now, completed in a later drain
  step();
  EXPECT_EQ(sharing().completed(), 1);
  EXPECT_EQ(sharing().requests()[0].kind, TestSharing::Kind::Share);
  EXPECT_EQ(sharing().requests()[0].media, expectedPath);
  EXPECT_TRUE(std::filesystem::exists(expectedPath)); // the file stays
}

TEST_F(AudioRecording, AStopBeforeTheFirstBlockWritesAnEmptyFile) {
  ASSERT_TRUE(recorder_->BeginRecording());
  recorder_->EndRecording();
  auto bytes = readFile(recorder_->outPath());
  ASSERT_EQ(bytes.size(), 44u);
  WavHeader h = parseHeader(bytes);
  EXPECT_EQ(h.dataSize, 0u);
  EXPECT_EQ(h.riffSize, 36u);
  EXPECT_EQ(h.sampleRate, 48000u);
  stepUntilShared(1);
  EXPECT_EQ(sharing().requests()[0].media, recorder_->outPath());
}

TEST_F(AudioRecording, AStartWhileRecordingIsRefusedAndLeavesTheRecordingAlone) {
  step();
  std::uint64_t from = source_->frame;
  ASSERT_TRUE(recorder_->BeginRecording());
  std::string path = recorder_->outPath();
  step(2);
  clock().setLocalTime({2030, 1, 1, 0, 0, 0, 0});
  EXPECT_FALSE(recorder_->BeginRecording());
  recorder_->isRecording(true); // through the switch too
  EXPECT_EQ(recorder_->outPath(), path);
  EXPECT_TRUE(recorder_->isRecording());
  step(2);
  std::uint64_t to = source_->frame;
  recorder_->isRecording(false);
  recorder_->isRecording(false); // a second stop does nothing
  EXPECT_EQ(samplesOf(readFile(path)), signal(from, to));
  step();
  EXPECT_EQ(sharing().requests().size(), 1u);
}

TEST_F(AudioRecording, FileNamesComeFromTheLocalTimeAtTheStartAndNeverRepeat) {
  clock().setLocalTime({2025, 12, 31, 23, 59, 59, 998});
  std::vector<std::string> names;
  auto record = [&] {
    ASSERT_TRUE(recorder_->BeginRecording());
    names.push_back(std::filesystem::path(recorder_->outPath()).filename().string());
    recorder_->EndRecording();
  };
  record();
  record(); // the same millisecond
  step();   // 1/64 s later
  record();
  EXPECT_EQ(names, (std::vector<std::string>{"recording_2025_12_31_23_59_59_998.wav",
                                             "recording_2025_12_31_23_59_59_998_1.wav",
                                             "recording_2026_01_01_00_00_00_013.wav"}));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  stepUntilShared(3);
  for (const auto& name : names)
    EXPECT_EQ(readFile(outputFolder() / name).size(), 44u) << name;
}

TEST_F(AudioRecording, TwoRecordersOnOneListenerWriteTwoFilesOfTheSameMix) {
  AudioRecorder& second = addRecorder();
  step();
  std::uint64_t from = source_->frame;
  ASSERT_TRUE(recorder_->BeginRecording());
  ASSERT_TRUE(second.BeginRecording());
  EXPECT_NE(recorder_->outPath(), second.outPath());
  step(3);
  std::uint64_t to = source_->frame;
  recorder_->EndRecording();
  second.EndRecording();
  EXPECT_EQ(samplesOf(readFile(recorder_->outPath())), signal(from, to));
  EXPECT_EQ(samplesOf(readFile(second.outPath())), signal(from, to));
}

// A worker writes the first file while the second recording runs; neither disturbs the other.
TEST_F(AudioRecording, ARecordingStartedWhileThePreviousFileIsWrittenKeepsItsOwnSamples) {
  world().jobs().setInline(false);
  step();
  std::uint64_t a0 = source_->frame;
  ASSERT_TRUE(recorder_->BeginRecording());
  std::string first = recorder_->outPath();
  step(3);
  std::uint64_t a1 = source_->frame;
  recorder_->EndRecording();
  ASSERT_TRUE(recorder_->BeginRecording()); // at once, in the same frame
  std::string second = recorder_->outPath();
  EXPECT_NE(first, second);
  stepUntilShared(1);
  EXPECT_EQ(sharing().requests()[0].media, first);
  step(2);
  std::uint64_t b1 = source_->frame;
  recorder_->EndRecording();
  stepUntilShared(2);
  EXPECT_EQ(samplesOf(readFile(first)), signal(a0, a1));
  EXPECT_EQ(samplesOf(readFile(second)), signal(a1, b1));
}

TEST_F(AudioRecording, DisablingWhileRecordingHandsTheFileOverAndDisablingWhenIdleDoesNothing) {
  recorder_->setEnabled(false);
  recorder_->setEnabled(true);
  step(2);
  EXPECT_TRUE(sharing().requests().empty());

  std::uint64_t from = source_->frame;
  ASSERT_TRUE(recorder_->BeginRecording());
  step(2);
  std::uint64_t to = source_->frame;
  ears_->setActive(false);
  EXPECT_FALSE(recorder_->isRecording());
  stepUntilShared(1);
  EXPECT_EQ(sharing().requests()[0].media, recorder_->outPath());
  EXPECT_EQ(samplesOf(readFile(recorder_->outPath())), signal(from, to));
}

// The hand-over belongs to the app, not to the component: it finishes, frees every buffer of the
// job and shares the file after the recorder is gone.
TEST_F(AudioRecording, ARecorderDestroyedWhileItsFileIsWrittenStillFinishesAndShares) {
  world().jobs().setInline(false);
  std::int64_t buffersBefore = NativeBuffers::live();
  step();
  std::uint64_t from = source_->frame;
  ASSERT_TRUE(recorder_->BeginRecording());
  std::string path = recorder_->outPath();
  step(4);
  std::uint64_t to = source_->frame;
  world().destroy(*recorder_);
  recorder_ = nullptr;
  stepUntilShared(1);
  EXPECT_EQ(sharing().requests()[0].media, path);
  EXPECT_EQ(samplesOf(readFile(path)), signal(from, to));
  EXPECT_EQ(NativeBuffers::live(), buffersBefore);
}

TEST_F(AudioRecording, AFileThatCannotBeWrittenIsLoggedNotSharedAndTheRecorderStaysUsable) {
  std::filesystem::create_directories(dataFolder());
  { std::ofstream(dataFolder() / "blocker") << "a file where the folder should be"; }
  recorder_->MOutputDir.m_leaf = "blocker/recordings";
  std::int64_t buffersBefore = NativeBuffers::live();
  ASSERT_TRUE(recorder_->BeginRecording());
  auto creation = log().errors();
  ASSERT_EQ(creation.size(), 1u);
  EXPECT_TRUE(creation[0].starts_with("Error on directory creation: ")) << creation[0];
  step(2);
  recorder_->EndRecording();
  step(2);
  EXPECT_TRUE(sharing().requests().empty());
  auto errors = log().errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[1].find("blocker/recordings/recording_"), std::string::npos) << errors[1];
  EXPECT_FALSE(recorder_->isRecording());
  EXPECT_EQ(NativeBuffers::live(), buffersBefore);

  recorder_->MOutputDir.m_leaf = "recordings";
  ASSERT_TRUE(recorder_->BeginRecording());
  recorder_->EndRecording();
  stepUntilShared(1);
}

// The 32-bit sizes of the header: appending stops at the limit with one error line.
TEST_F(AudioRecording, ARecordingStopsGrowingAtTheSizeLimitWithOneErrorLine) {
  recorder_->setDataSizeLimit(4000);
  step();
  std::uint64_t from = source_->frame;
  ASSERT_TRUE(recorder_->BeginRecording());
  step(4); // 12000 bytes mixed
  recorder_->EndRecording();
  auto bytes = readFile(recorder_->outPath());
  EXPECT_EQ(parseHeader(bytes).dataSize, 4000u);
  EXPECT_EQ(samplesOf(bytes), signal(from, from + 1000));
  auto errors = log().errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("largest size"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(recorder_->outPath()), std::string::npos) << errors[0];
  EXPECT_EQ(JobWaveEncode::kMaxDataSize, 4294967256u);
}

TEST_F(AudioRecording, StartingAsksForTheStoragePermissionOnceWithoutWaitingForTheAnswer) {
  Permissions& permissions = Permissions::Of(world());
  permissions.refuseStorage(true);
  ASSERT_TRUE(recorder_->BeginRecording()); // recording at once
  EXPECT_EQ(permissions.requests(), std::vector<std::string>{std::string(kWriteExternalStorage)});
  recorder_->EndRecording();
  step();
  EXPECT_FALSE(permissions.isGranted(kWriteExternalStorage));
  permissions.refuseStorage(false);
  ASSERT_TRUE(recorder_->BeginRecording());
  recorder_->EndRecording();
  step();
  EXPECT_TRUE(permissions.isGranted(kWriteExternalStorage));
  ASSERT_TRUE(recorder_->BeginRecording());
  recorder_->EndRecording();
  EXPECT_EQ(permissions.requests().size(), 2u);
  // The audio recorder always shares, granted or not.
  stepUntilShared(3);
  for (const auto& r : sharing().requests())
    EXPECT_EQ(r.kind, TestSharing::Kind::Share);
}

TEST_F(AudioRecording, APathOutsideAsciiReachesTheFileSystemWithQuestionMarks) {
  auto path = JobWaveEncode::EncodeAscii("/tmp/r\xc3\xa9"
                                         "c/\xe2\x82\xac.wav",
                                         Allocator::Temp);
  EXPECT_EQ(std::string(path.span().begin(), path.span().end()), "/tmp/r?c/?.wav");
  path.free();
}

} // namespace
} // namespace kalimba::testing
