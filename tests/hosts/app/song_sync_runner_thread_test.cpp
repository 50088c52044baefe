#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hosts/app/song_sync_runner.h"
#include "platform/auth/embedded_auth_service.h"
#include "platform/data/settings_store.h"
#include "tests/support/temp_folder.h"

namespace kalimba::app {
namespace {

// The app's background sync of songs and the account's settings: nothing before a sign-in, a
// pass at the sign-in, the next one only after the interval; frames go on while a pass runs.
TEST(SongSyncRunner, SyncsAtTheSignInAndThenEveryInterval) {
  testing::TempFolder data{"song-sync-runner"};
  auth::EmbeddedAuthOptions options;
  options.dataFolder = data.path();
  options.limits = auth::PasswordLimits::minimum();
  options.hashThreads = 0;
  auto service = auth::makeEmbeddedAuthService(options);
  service->fixDependencies();
  std::filesystem::create_directories(data / "songs");
  std::ofstream(data / "songs" / "mine.json") << "{}";
  SettingsStore settings;
  settings.set("Gesture", 2);
  settings.set("WindowWidth", 800); // the device's own
  SongSyncRunner runner(service, {data / "songs", data / "songs-sync.json", {}}, &settings,
                        data / "settings-sync.json");

  // Steps frames at one game time until a pass has reported: a pass takes wall time, the frames
  // go on meanwhile.
  auto runUntilReported = [&](double time) {
    const int before = runner.passes();
    runner.frame(time);
    while (runner.passes() == before)
      runner.frame(time);
  };
  for (int frame = 0; frame < 10; ++frame)
    runner.frame(frame / 60.0);
  EXPECT_EQ(runner.passes(), 0) << "nobody signed in";

  ASSERT_EQ(service->createUser("me@example.org", "secret1")->state(),
            auth::OperationState::Succeeded);
  runUntilReported(1.0);
  EXPECT_EQ(runner.status(), "synced");
  EXPECT_EQ(runner.screenText(), "Songs synced");
  auto listed = service->listSongs();
  ASSERT_EQ(listed->state(), auth::OperationState::Succeeded);
  ASSERT_EQ(listed->result().size(), 1u);
  EXPECT_EQ(listed->result()[0].name, "mine.json");
  EXPECT_EQ(service->getSettings()->result().text, "Gesture=2\n");

  // Signed out: no pass, and the change made meanwhile waits.
  std::ofstream(data / "songs" / "mine.json") << "{\"changed\": 1}";
  service->signOut();
  runner.frame(100.0);
  EXPECT_EQ(runner.passes(), 1);
  EXPECT_EQ(runner.screenText(), "") << "nobody signed in";
  ASSERT_EQ(service->signInWithCredential({"me@example.org", "secret1"})->state(),
            auth::OperationState::Succeeded);
  // The sign-in starts a pass at once, though the interval has not passed since the last.
  runUntilReported(101.0);
  EXPECT_EQ(runner.status(), "synced");
  EXPECT_EQ(service->getSong("mine.json")->result().revision, 2);

  // While signed in, a change goes with the pass after the interval.
  // Settings changed on another device arrive with it.
  std::ofstream(data / "songs" / "mine.json") << "{\"changed\": 2}";
  const auto revision = service->getSettings()->result().revision;
  ASSERT_EQ(service->putSettings("Gesture=3\nTuning=1\n", revision)->state(),
            auth::OperationState::Succeeded);
  runUntilReported(101.0 + SongSyncRunner::kInterval);
  EXPECT_EQ(service->getSong("mine.json")->result().revision, 3);
  EXPECT_EQ(settings.get("Gesture"), 3);
  EXPECT_EQ(settings.get("Tuning"), 1);
  EXPECT_EQ(settings.get("WindowWidth"), 800);

  // A change made here goes out within a look, not at the interval: a song written whole (through
  // a rename, as every writer of songs does) and a setting of the account's.
  double now = 101.0 + SongSyncRunner::kInterval + 0.5;
  runner.frame(now);
  EXPECT_EQ(runner.passes(), 3) << "nothing changed: no pass";
  std::ofstream(data / "new.json.part") << "{\"new\": 1}";
  std::filesystem::rename(data / "new.json.part", data / "songs" / "new.json");
  settings.set("Gesture", 1);
  runUntilReported(now + SongSyncRunner::kLookForChanges);
  EXPECT_EQ(runner.passes(), 4);
  EXPECT_EQ(service->getSong("new.json")->state(), auth::OperationState::Succeeded);
  EXPECT_EQ(service->getSettings()->result().text, "Gesture=1\nTuning=1\n");
}

} // namespace
} // namespace kalimba::app
