#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <new>
#include <set>
#include <stdexcept>

#include "platform/async/native_buffer.h"
#include "platform/os/permissions.h"
#include "recording/mix_recorder.h"
#include "tests/platform/data/failing_file_ops.h"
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

// With the disk full, a take recorded over an earlier one at a path the user gave leaves the
// earlier take whole, writes one line saying what, where and why, shares nothing and reports
// the failure; the recorder records again at once.
TEST_F(AudioRecording, AFailedWriteKeepsTheEarlierFileAndIsReportedNotShared) {
  std::vector<AudioRecorder::Result> results;
  recorder_->setFinishedCallback(
      [&](const AudioRecorder::Result& result) { results.push_back(result); });
  const std::string path = outputFolder().string() + "/take.wav";
  recorder_->setFileName("take.wav");
  ASSERT_TRUE(recorder_->BeginRecording());
  step(3);
  recorder_->EndRecording();
  const auto good = readFile(path);
  ASSERT_EQ(good.size(), 44u + 3u * 750u * 4u);

  test::FailingFileOps full(test::FailingFileOps::Step::Write, 1000);
  recorder_->setFileOps(full);
  std::int64_t buffersBefore = NativeBuffers::live();
  recorder_->setFileName("take.wav");
  ASSERT_TRUE(recorder_->BeginRecording());
  step(5);
  recorder_->EndRecording();
  step(2);
  EXPECT_EQ(readFile(path), good);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outputFolder()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left";
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].written);
  EXPECT_FALSE(results[1].written);
  EXPECT_EQ(results[1].path, path);
  auto errors = log().errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Recording not saved to " + path + ": ")) << errors[0];
  EXPECT_NE(errors[0].find("No space left on device"), std::string::npos) << errors[0];
  ASSERT_EQ(sharing().requests().size(), 1u) << "only the good take is shared";
  EXPECT_FALSE(recorder_->isRecording());
  EXPECT_EQ(NativeBuffers::live(), buffersBefore);

  recorder_->setFileOps(FileOps::system());
  ASSERT_TRUE(recorder_->BeginRecording());
  recorder_->EndRecording();
  stepUntilShared(2);
  EXPECT_TRUE(results[2].written);
}

// A generated name never replaces a file: one already there, or one that appears while the
// take records, makes the take take the next free number.
TEST_F(AudioRecording, AGeneratedNameNeverReplacesAFile) {
  clock().setLocalTime({2024, 3, 5, 7, 8, 9, 45});
  std::filesystem::create_directories(outputFolder());
  const auto folder = outputFolder();
  const std::string stem = "recording_2024_03_05_07_08_09_060";
  std::ofstream(folder / (stem + ".wav")) << "earlier run";
  std::string finishedPath;
  recorder_->setFinishedCallback(
      [&](const AudioRecorder::Result& result) { finishedPath = result.path; });
  step();
  ASSERT_TRUE(recorder_->BeginRecording());
  EXPECT_EQ(recorder_->outPath(), (folder / (stem + "_1.wav")).string());
  std::ofstream(folder / (stem + "_1.wav")) << "another program";
  step(2);
  recorder_->EndRecording();
  EXPECT_EQ(finishedPath, (folder / (stem + "_2.wav")).string());
  EXPECT_EQ(readFile(folder / (stem + ".wav")).size(), 11u);
  EXPECT_EQ(readFile(folder / (stem + "_1.wav")).size(), 15u);
  EXPECT_EQ(readFile(finishedPath).size(), 44u + 2u * 750u * 4u);
  stepUntilShared(1);
  EXPECT_EQ(sharing().requests()[0].media, finishedPath);
}

// Everything that would make the write fail for certain refuses the start, with one line, so
// no take is played into a file that cannot be kept; nothing is written anywhere, not at the
// root of the file system either.
TEST_F(AudioRecording, AStartThatCannotReachAFileIsRefusedWithOneLine) {
  std::filesystem::create_directories(dataFolder() / "x" / "take.wav");
  { std::ofstream(dataFolder() / "blocker") << "a file where the folder should be"; }
  using R = DataPath::Root;
  struct Case {
    const char* name;
    R root;
    std::string leaf;
    std::string fileName; // empty: generated
    bool noDataFolder;
    std::string line;
  };
  const Case cases[] = {
      {"folder cannot be made", R::PersistentData, "blocker/recordings", "", false,
       "Error on directory creation: "},
      {"no folder given", R::Absolute, "", "", false,
       "Recording not started: no output folder is set"},
      {"NUL in the path", R::PersistentData, std::string("rec\0x", 5), "", false,
       "Recording not started: the file system cannot hold a path with a NUL character: "},
      {"name too long", R::PersistentData, "recordings", std::string(240, 'n') + ".wav", false,
       "Recording not started: the file name is longer than "},
      {"a folder at the path given", R::PersistentData, "x", "take.wav", false,
       "Recording not started: " + (dataFolder() / "x" / "take.wav").string() + " is a folder"},
      {"no data folder", R::PersistentData, "recordings", "", true,
       "Recording not started: no writable data folder: set KALIMBA_DATA, --data-dir or HOME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.noDataFolder) {
      AppFolderFlags flags;
      flags.content = (root_ / "content").string();
      AppFolders::setCurrent(AppFolders::resolve(
          AppFolders::runningExecutable(), flags,
          [](std::string_view) -> std::optional<std::string> { return std::nullopt; }));
    }
    LogCapture lines;
    recorder_->MOutputDir.m_root = c.root;
    recorder_->MOutputDir.m_leaf = c.leaf;
    if (!c.fileName.empty())
      recorder_->setFileName(c.fileName);
    EXPECT_FALSE(recorder_->BeginRecording());
    EXPECT_FALSE(recorder_->isRecording());
    ASSERT_EQ(lines.errors().size(), 1u);
    EXPECT_TRUE(lines.errors()[0].starts_with(c.line)) << lines.errors()[0];
    EXPECT_EQ(recorder_->startError(), lines.errors()[0]);
    step(2);
    recorder_->EndRecording();
    step(2);
    EXPECT_EQ(lines.errors().size(), 1u);
    EXPECT_TRUE(sharing().requests().empty());
  }

  // A host's MixRecorder gets the line as its exception and nothing is logged.
  LogCapture lines;
  EXPECT_THROW(
      {
        try {
          MixRecorder wav(world(), dataFolder() / "blocker" / "take.wav");
        } catch (const std::runtime_error& e) {
          EXPECT_TRUE(std::string(e.what()).starts_with("Error on directory creation: "))
              << e.what();
          throw;
        }
      },
      std::runtime_error);
  EXPECT_TRUE(lines.errors().empty());
}

// Paths are UTF-8 bytes here and reach the file system as given: a data folder named "José"
// and a file "café.wav" are written under exactly those names.
TEST_F(AudioRecording, PathsOutsideAsciiAreWrittenAsGiven) {
  const std::string jose = "Jos\xc3\xa9";
  const std::string cafe = "caf\xc3\xa9.wav";
  AppFolderFlags flags;
  flags.data = (root_ / jose).string();
  flags.content = (root_ / "content").string();
  AppFolders::setCurrent(AppFolders::resolve(AppFolders::runningExecutable(), flags));
  const std::string folder = (root_ / jose / "recordings").string();
  std::vector<std::string> written;
  recorder_->setFinishedCallback([&](const AudioRecorder::Result& result) {
    EXPECT_TRUE(result.written);
    written.push_back(result.path);
  });

  ASSERT_TRUE(recorder_->BeginRecording());
  step();
  recorder_->EndRecording();
  recorder_->setFileName(cafe);
  ASSERT_TRUE(recorder_->BeginRecording());
  step();
  recorder_->EndRecording();
  stepUntilShared(2);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1], folder + "/" + cafe);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names,
            (std::set<std::string>{std::filesystem::path(written[0]).filename().string(), cafe}));
  EXPECT_EQ(readFile(written[1]).size(), 44u + 750u * 4u);
  EXPECT_EQ(sharing().requests()[1].media, folder + "/" + cafe);
  EXPECT_TRUE(log().errors().empty());
}

// NaN passes any clamp; converted to an integer it is undefined, so it becomes silence.
TEST(AudioCaptureConversion, SamplesAreClampedTruncatedAndNaNIsSilence) {
  AudioCapture capture(1024);
  AudioCapture::Session session = capture.open("x.wav", 1000);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float in[] = {nan, -nan, 2.0f, -2.0f, 0.5f, -0.5f, 1e-6f, 1.0f};
  capture.append(in, 48000);
  (void)capture.close();
  AudioCapture::Finished finished = capture.finish(session, 44100);
  EXPECT_EQ(finished.rate, 48000);
  ASSERT_TRUE(finished.samples);
  std::vector<std::uint8_t> bytes(44, 0);
  bytes.insert(bytes.end(), finished.samples->bytes().begin(), finished.samples->bytes().end());
  EXPECT_EQ(samplesOf(bytes),
            (std::vector<std::int16_t>{0, 0, 32767, -32767, 16383, -16383, 0, 32767}));
}

// A video's sound is taken frame by frame: blocks the full ring dropped come back as silence
// after those it kept, so the sound keeps its length and stays in step with the pictures.
TEST(AudioCaptureTake, BlocksDroppedWhileTheRingWasFullFollowAsSilence) {
  AudioCapture capture(64);
  AudioCapture::Session session = capture.open("x.mp4", ~std::uint64_t{0});
  const std::vector<float> block(20, 0.5f);
  for (int i = 0; i < 4; ++i) // the ring holds two blocks and their headers; two are dropped
    capture.append(block, 48000);
  std::vector<std::int16_t> out;
  capture.take(session, out);
  ASSERT_EQ(out.size(), 80u);
  EXPECT_EQ(std::count(out.begin(), out.begin() + 40, std::int16_t{16383}), 40);
  EXPECT_EQ(std::count(out.begin() + 40, out.end(), std::int16_t{0}), 40);
  out.clear();
  capture.append(block, 48000);
  capture.take(session, out);
  EXPECT_EQ(out, std::vector<std::int16_t>(20, 16383)) << "each drop is made up for once";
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

// Memory that runs out while recording ends that recording at once: not written, one line, its
// samples freed; the ring goes on, so the next take holds exactly its own sound.
TEST_F(AudioRecording, ARecordingWhoseSamplesNoLongerFitInMemoryEndsUnwrittenWithOneLine) {
  std::vector<AudioRecorder::Result> results;
  recorder_->setFinishedCallback(
      [&](const AudioRecorder::Result& result) { results.push_back(result); });
  recorder_->setCaptureGrowHook([](std::uint64_t newSize) {
    if (newSize > 6000) // two frames of sound
      throw std::bad_alloc();
  });
  std::int64_t buffersBefore = NativeBuffers::live();
  recorder_->setFileName("take.wav");
  ASSERT_TRUE(recorder_->BeginRecording());
  const std::string path = recorder_->outPath();
  step(5);
  EXPECT_FALSE(recorder_->isRecording()) << "ended in the frame that failed";
  step(50);
  recorder_->EndRecording(); // the host's stop comes later and finds nothing to stop
  step(2);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].written);
  EXPECT_EQ(results[0].path, path);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(outputFolder())) << "no temporary file is left";
  EXPECT_TRUE(sharing().requests().empty());
  auto errors = log().errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Recording stopped: out of memory after 6000 bytes of sound; the file "
                       "is not written: " +
                           path);
  EXPECT_EQ(NativeBuffers::live(), buffersBefore);

  recorder_->setCaptureGrowHook(nullptr);
  step();
  std::uint64_t from = source_->frame;
  ASSERT_TRUE(recorder_->BeginRecording());
  step(3);
  std::uint64_t to = source_->frame;
  recorder_->EndRecording();
  stepUntilShared(1);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[1].written);
  EXPECT_EQ(samplesOf(readFile(results[1].path)), signal(from, to));
  EXPECT_EQ(log().errors().size(), 1u);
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

} // namespace
} // namespace kalimba::testing
