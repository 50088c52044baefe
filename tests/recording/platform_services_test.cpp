/*
 * Exercises the services a finished take passes through: storage permission, sharing, gallery
 * saves and the base recorder's hand-over, plus the counting of native buffers. Permission and
 * sharing calls only queue their work, and step() completes it. The tests therefore make requests,
 * step the world, and only then read answers or task results.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/async/native_buffer.h"
#include "platform/os/permissions.h"
#include "recording/abstract_recorder.h"
#include "tests/recording/recording_fixture.h"

namespace kalimba::testing {
namespace {

class PlatformServices : public RecordingFixture {};

TEST_F(PlatformServices, APermissionRequestReturnsAtOnceAndIsAnsweredInALaterDrain) {
  Permissions& p = Permissions::Of(world());
  std::vector<bool> answers;
  p.request(kWriteExternalStorage, [&](bool granted) { answers.push_back(granted); });
  EXPECT_FALSE(p.isGranted(kWriteExternalStorage));
  EXPECT_TRUE(answers.empty());
  // Queued behind the storage request and answered in the same step. The answers come back in
  // request order: storage granted, camera refused.
  p.request("android.permission.CAMERA", [&](bool granted) { answers.push_back(granted); });
  step();
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  EXPECT_TRUE(p.isGranted(kWriteExternalStorage));
  EXPECT_FALSE(p.isGranted("android.permission.CAMERA"));

  // A second world keeps the grant made above apart from the refusal tested here. This request
  // passes no callback, so its outcome is read through isGranted.
  World other;
  Permissions& refusing = Permissions::Of(other);
  refusing.refuseStorage(true);
  refusing.request(kWriteExternalStorage);
  other.step();
  EXPECT_FALSE(refusing.isGranted(kWriteExternalStorage));
}

TEST_F(PlatformServices, HostSharingPrintsThePathAndCopiesIntoTheGalleryOrAnAlbum) {
  std::filesystem::create_directories(dataFolder());
  std::filesystem::path media = dataFolder() / "take.wav";
  { std::ofstream(media) << "RIFF...."; }
  std::ostringstream printed;
  // With no gallery folder given, the host falls back to "gallery" under the app's data folder.
  // The stream stands in for the place where shared paths are printed.
  HostSharing host(world(), std::nullopt, &printed);
  EXPECT_EQ(host.galleryFolder(), dataFolder() / "gallery");

  Task<bool> shared = host.share(ShareRequest{media.string()});
  Task<bool> saved = host.saveToGallery(GallerySaveRequest{std::nullopt, media.string()});
  Task<bool> inAlbum = host.saveToGallery(GallerySaveRequest{"Takes", media.string()});
  // A missing source ends as a false result and one error line, and the saves queued beside it
  // still succeed.
  Task<bool> missing = host.saveToGallery(GallerySaveRequest{"Takes", "/no/such/file.wav"});
  EXPECT_FALSE(shared.done()); // committed, not yet complete
  EXPECT_TRUE(printed.str().empty());
  step();
  // Must stop the test on failure, because result() is read from these tasks next.
  ASSERT_TRUE(shared.done() && saved.done() && inAlbum.done() && missing.done());
  EXPECT_TRUE(shared.result());
  EXPECT_EQ(printed.str(), media.string() + "\n");
  EXPECT_TRUE(saved.result());
  EXPECT_TRUE(inAlbum.result());
  EXPECT_EQ(readFile(dataFolder() / "gallery/take.wav").size(), 8u);
  EXPECT_EQ(readFile(dataFolder() / "gallery/Takes/take.wav").size(), 8u);
  EXPECT_FALSE(missing.result());
  ASSERT_EQ(log().errors().size(), 1u);
  EXPECT_NE(log().errors()[0].find("/no/such/file.wav"), std::string::npos);
}

TEST_F(PlatformServices, AGallerySaveNeverReplacesAFileAlreadyThere) {
  std::filesystem::create_directories(dataFolder());
  std::filesystem::path media = dataFolder() / "take.mp4";
  HostSharing host(world());
  for (const char* content : {"first", "second", "third"}) {
    { std::ofstream(media) << content; }
    Task<bool> saved = host.saveToGallery(GallerySaveRequest{"Dazivar", media.string()});
    // Each copy has to finish before the next pass overwrites the source file.
    step();
    ASSERT_TRUE(saved.done() && saved.result());
  }
  const std::filesystem::path album = dataFolder() / "gallery/Dazivar";
  // Sizes tell the copies apart: "first" has 5 bytes and "second" 6, so a replaced take.mp4 would
  // show. Later saves get a numbered suffix before the extension.
  EXPECT_EQ(readFile(album / "take.mp4").size(), 5u);
  EXPECT_EQ(readFile(album / "take_1.mp4").size(), 6u);
  EXPECT_EQ(readFile(album / "take_2.mp4").size(), 5u);
}

TEST_F(PlatformServices, TheTestSharingRecordsRequestsAndCanRefuseOrFailThem) {
  sharing().setOutcome(TestSharing::Outcome::Refuse);
  Task<bool> refused = sharing().share(ShareRequest{"a.wav"});
  // Changed while the first request is still pending, yet that one still ends as refused: the
  // outcome is fixed when the request is made.
  sharing().setOutcome(TestSharing::Outcome::Fail);
  Task<bool> failed = sharing().saveToGallery(GallerySaveRequest{"Album", "b.mp4"});
  step();
  ASSERT_EQ(sharing().requests().size(), 2u);
  EXPECT_EQ(sharing().requests()[1].kind, TestSharing::Kind::Gallery);
  EXPECT_EQ(sharing().requests()[1].album, std::optional<std::string>("Album"));
  EXPECT_FALSE(refused.result());
  // A refusal is an ordinary false, while a failure is thrown when the result is read.
  EXPECT_THROW((void)failed.result(), std::runtime_error);
}

TEST(NativeBuffer, IsZeroedSharedByCopiesAndCountedUntilFreed) {
  // The counters are static and may already include other buffers, so the test compares against
  // their starting values.
  std::int64_t before = NativeBuffers::live();
  std::int64_t bytesBefore = NativeBuffers::liveBytes();
  NativeBuffer<std::int32_t> a(4, Allocator::Persistent);
  EXPECT_EQ(NativeBuffers::live(), before + 1);
  // Four elements of 4 bytes each make 16.
  EXPECT_EQ(NativeBuffers::liveBytes(), bytesBefore + 16);
  for (std::int32_t v : a.span())
    EXPECT_EQ(v, 0);
  // Copying the handle allocates nothing: both see the same memory, and a single free returns the
  // counters to their start. The copy is not used after that.
  NativeBuffer<std::int32_t> copy = a;
  copy[2] = 7;
  EXPECT_EQ(a[2], 7);
  a.free();
  EXPECT_FALSE(a.isCreated());
  EXPECT_THROW(a.free(), std::logic_error);
  EXPECT_EQ(NativeBuffers::live(), before);
  EXPECT_EQ(NativeBuffers::liveBytes(), bytesBefore);
}

// The base hand-over: into the gallery (the default album) once storage is granted, else the
// share sheet.
class BaseRecorder : public AbstractRecorder {
public:
  // Short-circuits while a take is running, so a second begin returns false and changes nothing.
  // When idle, the assignment sets the flag and yields true.
  bool BeginRecording() override { return !m_recording && (m_recording = true); }
  void EndRecording() override {
    if (!m_recording)
      return;
    m_recording = false;
    // The counter is raised first, so names start at take_1. The detached task has no owner
    // waiting for it, so the test sees its effect only in the sharing requests.
    OnReplayAsync("take_" + std::to_string(++takes) + ".mp4").detach();
  }
  void requestStorage() { RequestStoragePermission(); }
  int takes = 0;
};

TEST_F(PlatformServices, TheBaseHandOverSavesToTheGalleryWhenStorageIsGrantedElseShares) {
  auto& r = world().createObject("recorder").addComponent<BaseRecorder>();
  r.isRecording(true);
  r.isRecording(false);
  // Asked for only after the first take has ended, so take_1 goes to the share sheet. The step
  // then answers the request before take_2 begins.
  r.requestStorage();
  step();
  r.isRecording(true);
  r.setEnabled(false); // stops and hands over like isRecording = false
  step();
  ASSERT_EQ(sharing().requests().size(), 2u);
  EXPECT_EQ(sharing().requests()[0].kind, TestSharing::Kind::Share);
  EXPECT_EQ(sharing().requests()[0].media, "take_1.mp4");
  EXPECT_EQ(sharing().requests()[1].kind, TestSharing::Kind::Gallery);
  // No album is named, which leaves the choice to the sharing service.
  EXPECT_EQ(sharing().requests()[1].album, std::nullopt);
  EXPECT_EQ(sharing().requests()[1].media, "take_2.mp4");
}

} // namespace
} // namespace kalimba::testing
