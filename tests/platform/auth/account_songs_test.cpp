#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/auth/auth_server.h"
#include "platform/auth/remote_auth_service.h"
#include "tests/platform/auth/auth_test_support.h"

namespace kalimba::auth {
namespace {

using testing::braceSongs;
using testing::codeOf;
using testing::FakeAuthClock;
using testing::quickOptions;
using testing::quietServerOptions;
using testing::readyService;
using testing::runSql;

// Small limits, so each shows with a few songs; a "song" here is any text starting with '{'.
SongLimits smallLimits() {
  return {64, 3};
}

enum class Driver { Embedded, Remote };

// The same account service through either driver: embedded in a data folder, or the account
// server on loopback spoken to by the HTTP client. Operations complete on the calling thread.
class AccountSongs : public ::testing::TestWithParam<Driver> {
protected:
  AccountSongs() {
    if (GetParam() == Driver::Embedded) {
      auto options = quickOptions(folder / "device", clock);
      options.songLimits = smallLimits();
      options.validateSong = braceSongs;
      service = readyService(options);
      return;
    }
    auto options = quietServerOptions(folder.path(), clock);
    options.songLimits = smallLimits();
    options.validateSong = braceSongs;
    server = std::make_unique<AuthServer>(options);
    RemoteAuthOptions remote;
    remote.serverUrl = server->url();
    remote.dataFolder = folder / "device";
    remote.threads = 0;
    service = makeRemoteAuthService(remote);
  }

  void signUp(const std::string& email) {
    ASSERT_EQ(codeOf(service->signOut()), 0);
    ASSERT_EQ(codeOf(service->createUser(email, "secret1")), 0);
  }
  long long put(const std::string& name, const std::string& text, long long base) {
    auto op = service->putSong(name, text, base);
    return codeOf(op) == 0 ? op->result().revision : -codeOf(op);
  }
  long long remove(const std::string& name, long long base) {
    auto op = service->deleteSong(name, base);
    return codeOf(op) == 0 ? op->result().revision : -codeOf(op);
  }

  kalimba::testing::TempFolder folder{"account-songs"};
  FakeAuthClock clock;
  std::unique_ptr<AuthServer> server;
  std::shared_ptr<AuthService> service;
};

TEST_P(AccountSongs, EveryChangeNamesTheRevisionItWasMadeOn) {
  signUp("a@example.org");
  EXPECT_EQ(put("tune.json", "{1}", 0), 1);
  auto got = service->getSong("tune.json");
  ASSERT_EQ(codeOf(got), 0);
  EXPECT_EQ(got->result().text, "{1}");
  EXPECT_EQ(got->result().revision, 1);
  EXPECT_EQ(put("tune.json", "{2}", 1), 2);
  // Made on revision 1 while the service has 2: refused, and the 2 stays.
  EXPECT_EQ(put("tune.json", "{stale}", 1), -kSongConflict);
  EXPECT_EQ(put("tune.json", "{new}", 0), -kSongConflict);
  EXPECT_EQ(remove("tune.json", 1), -kSongConflict);
  EXPECT_EQ(service->getSong("tune.json")->result().text, "{2}");

  // A deletion is a tombstone with a revision of its own, listed and read as such.
  EXPECT_EQ(remove("tune.json", 2), 3);
  EXPECT_EQ(remove("tune.json", 3), 3);
  auto list = service->listSongs();
  ASSERT_EQ(codeOf(list), 0);
  ASSERT_EQ(list->result().size(), 1u);
  EXPECT_EQ(list->result()[0].name, "tune.json");
  EXPECT_EQ(list->result()[0].revision, 3);
  EXPECT_TRUE(list->result()[0].deleted);
  got = service->getSong("tune.json");
  EXPECT_TRUE(got->result().deleted);
  EXPECT_EQ(got->result().text, "");
  // Made again over the tombstone, naming it.
  EXPECT_EQ(put("tune.json", "{again}", 0), -kSongConflict);
  EXPECT_EQ(put("tune.json", "{again}", 3), 4);
  EXPECT_EQ(remove("other.json", 0), -kSongNotFound);
  EXPECT_EQ(codeOf(service->getSong("other.json")), kSongNotFound);
}

TEST_P(AccountSongs, AnAccountNeverReachesAnothersSongs) {
  signUp("a@example.org");
  ASSERT_EQ(put("mine.json", "{a}", 0), 1);
  signUp("b@example.org");
  ASSERT_EQ(codeOf(service->listSongs()), 0);
  EXPECT_TRUE(service->listSongs()->result().empty());
  EXPECT_EQ(codeOf(service->getSong("mine.json")), kSongNotFound);
  EXPECT_EQ(remove("mine.json", 1), -kSongNotFound);
  // The same name is b's own song, from revision 1.
  EXPECT_EQ(put("mine.json", "{b}", 0), 1);
  ASSERT_EQ(codeOf(service->signOut()), 0);
  EXPECT_EQ(codeOf(service->listSongs()), kNotSignedIn);
  EXPECT_EQ(put("mine.json", "{nobody}", 1), -kNotSignedIn);

  ASSERT_EQ(codeOf(service->signInWithCredential({"a@example.org", "secret1"})), 0);
  auto got = service->getSong("mine.json");
  ASSERT_EQ(codeOf(got), 0);
  EXPECT_EQ(got->result().text, "{a}");
  EXPECT_EQ(got->result().revision, 1);
}

TEST_P(AccountSongs, LimitsAreRefusedByName) {
  signUp("a@example.org");
  struct Case {
    std::string name;
    std::string text;
    int code;
  };
  const Case cases[] = {
      {"", "{}", kInvalidSongName},
      {"tune", "{}", kInvalidSongName},
      {".json", "{}", kInvalidSongName},
      {".hidden.json", "{}", kInvalidSongName},
      {"../up.json", "{}", kInvalidSongName},
      {"a/b.json", "{}", kInvalidSongName},
      {"a..b.json", "{}", kInvalidSongName},
      {"caf\xc3\xa9.json", "{}", kInvalidSongName},
      {"tab\t.json", "{}", kInvalidSongName},
      {std::string(76, 'x') + ".json", "{}", kInvalidSongName},
      {"big.json", "{" + std::string(64, 'x'), kSongTooLarge},
      {"text.json", "not a song", kInvalidSong},
      {std::string(75, 'x') + ".json", "{}", 0},
      {"Tune (from b) 2_x-y.json", "{}", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codeOf(service->putSong(c.name, c.text, 0)), c.code);
  }
  EXPECT_EQ(codeOf(service->getSong("../up.json")), kInvalidSongName);

  // Two songs kept; a third fits, a fourth does not until one is deleted (tombstones do not
  // count).
  EXPECT_EQ(put("three.json", "{}", 0), 1);
  EXPECT_EQ(put("four.json", "{}", 0), -kTooManySongs);
  EXPECT_EQ(put("three.json", "{changed}", 1), 2);
  EXPECT_EQ(remove("three.json", 2), 3);
  EXPECT_EQ(put("four.json", "{}", 0), 1);
  EXPECT_EQ(put("three.json", "{}", 3), -kTooManySongs);
}

INSTANTIATE_TEST_SUITE_P(Drivers, AccountSongs, ::testing::Values(Driver::Embedded, Driver::Remote),
                         [](const ::testing::TestParamInfo<Driver>& p) {
                           return p.param == Driver::Embedded ? "Embedded" : "Remote";
                         });

TEST(AccountSongsStore, AStoreWithoutSongsIsMigratedKeepingItsAccounts) {
  kalimba::testing::TempFolder folder{"account-songs"};
  FakeAuthClock clock;
  auto options = quickOptions(folder.path(), clock);
  {
    auto service = readyService(options);
    ASSERT_EQ(codeOf(service->createUser("old@example.org", "secret1")), 0);
  }
  // The store as the build before songs left it.
  runSql(folder / "accounts.db",
         "DROP TABLE songs; DROP TABLE verification_codes; PRAGMA user_version = 3;");
  auto service = makeEmbeddedAuthService(options);
  EXPECT_EQ(service->checkDependencies(), DependencyStatus::UnavailableUpdaterequired);
  ASSERT_EQ(codeOf(testing::finished(service->fixDependencies())), 0);
  EXPECT_EQ(service->checkDependencies(), DependencyStatus::Available);
  ASSERT_TRUE(service->currentUser());
  EXPECT_EQ(codeOf(service->putSong("kept.json", "{}", 0)), 0);
  EXPECT_EQ(codeOf(service->signInWithCredential({"old@example.org", "secret1"})), 0);
  EXPECT_EQ(service->getSong("kept.json")->result().revision, 1);
}

} // namespace
} // namespace kalimba::auth
