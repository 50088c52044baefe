/*
 * Runs two song syncs against one in-process server from two threads and checks that they
 * converge. Both devices first agree on a shared song, then each edits it and adds songs of its
 * own before syncing at once. Further syncs in turn spread what the race left on one side, after
 * which the folders are compared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "platform/auth/auth_server.h"
#include "platform/auth/remote_auth_service.h"
#include "platform/auth/song_sync.h"
#include "tests/platform/auth/auth_test_support.h"

namespace kalimba::auth {
namespace {

using testing::codeOf;
using testing::FakeAuthClock;

// Keyed by file name, so two folders compare equal whatever order the directory iterator lists
// them in.
std::map<std::string, std::string> songsIn(const std::filesystem::path& folder) {
  std::map<std::string, std::string> songs;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    songs[entry.path().filename().string()] = kalimba::testing::readTextFile(entry.path());
  return songs;
}

// Two devices of one account sync at the same time, each with the HTTP client's worker threads:
// whatever order the service takes their changes in, no edit is lost and a further round makes
// them alike.
TEST(SongSyncThreads, TwoDevicesSyncingAtOnceLoseNoEdit) {
  kalimba::testing::TempFolder folder{"song-sync-threads"};
  FakeAuthClock clock;
  AuthServer server(testing::quietServerOptions(folder.path(), clock));

  struct Device {
    std::shared_ptr<AuthService> service;
    std::unique_ptr<SongSync> sync;
    std::filesystem::path songs;
  };
  auto device = [&](const std::string& name) {
    RemoteAuthOptions remote;
    remote.serverUrl = server.url();
    remote.dataFolder = folder / name;
    remote.threads = 2;
    Device d{makeRemoteAuthService(remote), nullptr, folder / name / "songs"};
    // Built after d because it takes the service d already holds; both then share ownership of it.
    d.sync = std::make_unique<SongSync>(
        d.service, SongSync::Options{d.songs, folder / name / "songs-sync.json", {}});
    // An ofstream does not create missing folders, so the test's writes below need this one.
    std::filesystem::create_directories(d.songs);
    return d;
  };
  auto a = device("a");
  auto b = device("b");
  // The account has to exist before the second device can sign in to it.
  ASSERT_EQ(codeOf(testing::finished(a.service->createUser("me@example.org", "secret1"))), 0);
  ASSERT_EQ(
      codeOf(testing::finished(b.service->signInWithCredential({"me@example.org", "secret1"}))), 0);
  // Both devices sync this first text, so the two later edits start from the same version and
  // truly conflict.
  std::ofstream(a.songs / "both.json") << "{}";
  ASSERT_EQ(a.sync->run().state, SongSync::State::Synced);
  ASSERT_EQ(b.sync->run().state, SongSync::State::Synced);

  std::ofstream(a.songs / "both.json") << "{a}";
  std::ofstream(b.songs / "both.json") << "{b}";
  for (char i = '0'; i < '4'; ++i) {
    // Names built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) about a literal's +.
    std::string name = "a";
    name += i;
    std::ofstream(a.songs / (name + ".json")) << "{a" << i << "}";
    name[0] = 'b';
    std::ofstream(b.songs / (name + ".json")) << "{b" << i << "}";
  }
  // Each thread writes only its own report, and both are read only after the joins.
  SongSync::Report ra, rb;
  std::thread ta([&] { ra = a.sync->run(); });
  std::thread tb([&] { rb = b.sync->run(); });
  ta.join();
  tb.join();
  EXPECT_EQ(ra.state, SongSync::State::Synced);
  EXPECT_EQ(rb.state, SongSync::State::Synced);
  // One round may not be enough: what b sends in the first, after a has run, reaches a in the
  // second.
  for (int round = 0; round < 2; ++round) {
    a.sync->run();
    b.sync->run();
  }
  const auto songs = songsIn(a.songs);
  EXPECT_EQ(songs, songsIn(b.songs));
  // both.json, a0 to a3, b0 to b3 and the copy that keeps the losing edit: 1 + 8 + 1 = 10.
  EXPECT_EQ(songs.size(), 10u);
  // Which edit kept the name both.json depends on the race, so the texts are counted without
  // looking at names.
  int versions = 0;
  for (const auto& [name, text] : songs)
    versions += text == "{a}" || text == "{b}";
  EXPECT_EQ(versions, 2) << "both edits of both.json are kept";
}

} // namespace
} // namespace kalimba::auth
