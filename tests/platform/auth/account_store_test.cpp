#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

#include "platform/auth/account_store.h"
#include "tests/platform/auth/auth_test_support.h"
#include "tests/support/postgres_test_server.h"

namespace kalimba::auth {
namespace {

using testing::FakeAuthClock;

enum class Engine { Sqlite, Postgres };

// The code of the AuthError that `work` throws; 0 when it throws none.
int storeCode(const std::function<void()>& work) {
  try {
    work();
  } catch (const AuthError& e) {
    return e.code();
  }
  return 0;
}

// Every test runs once on a SQLite file and once on a fresh database of the test server.
class AccountStoreEngines : public ::testing::TestWithParam<Engine> {
protected:
  kalimba::testing::TempFolder folder{"account-store"};
  FakeAuthClock clock;
  std::string location = GetParam() == Engine::Sqlite
                             ? (folder / "accounts.db").string()
                             : kalimba::testing::PostgresTestServer::shared().newDatabase();

  std::unique_ptr<AccountStore> open(SongLimits limits = {}) {
    auto store =
        std::make_unique<AccountStore>(location, PasswordLimits::minimum(), clock.clock(), limits);
    store->repair();
    return store;
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, AccountStoreEngines,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& param) {
                           return param.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST_P(AccountStoreEngines, IsMadeOnceAndKeepsItsAccountsThroughAnotherRepair) {
  AccountStore fresh(location, PasswordLimits::minimum(), clock.clock());
  EXPECT_EQ(fresh.check(), DependencyStatus::UnavailableMissing);
  auto store = open();
  EXPECT_EQ(store->check(), DependencyStatus::Available);
  auto made = store->createUser("Ada@Example.org", "correct horse", "Ada");
  store->repair();
  auto again = open();
  EXPECT_EQ(again->userOfSession(made.token)->email, "Ada@Example.org");
  EXPECT_EQ(again->signIn("ADA@example.org", "correct horse").user.userId, made.user.userId);
}

TEST_P(AccountStoreEngines, AccountsSignInAndOutAndRefuseWhatIsWrong) {
  auto store = open();
  auto ada = store->createUser("ada@example.org", "correct horse", "Ada");
  EXPECT_EQ(storeCode([&] { store->createUser("ADA@example.org", "another one", "B"); }),
            kEmailInUse);
  EXPECT_EQ(storeCode([&] { store->signIn("ada@example.org", "wrong horse"); }), kWrongPassword);
  EXPECT_EQ(storeCode([&] { store->signIn("bob@example.org", "correct horse"); }), kUserNotFound);
  auto second = store->signIn("ada@example.org", "correct horse");
  EXPECT_NE(second.token, ada.token);
  EXPECT_EQ(store->updateProfile(second.token, "Ada L.", "").displayName, "Ada L.");
  EXPECT_EQ(store->userOfSession(ada.token)->displayName, "Ada L.");
  store->endSession(ada.token);
  EXPECT_FALSE(store->userOfSession(ada.token));
  EXPECT_TRUE(store->userOfSession(second.token));
  // A value with quotes and a semicolon is only ever data.
  auto odd = store->createUser("o'hara@example.org", "x'); DROP TABLE users; --", "O'Hara");
  EXPECT_EQ(store->signIn("o'hara@example.org", "x'); DROP TABLE users; --").user.displayName,
            "O'Hara");
  EXPECT_TRUE(store->userOfSession(odd.token));
}

TEST_P(AccountStoreEngines, FailedSignInsLockTheAccountUntilTheirTimeIsUp) {
  auto store = open();
  store->createUser("ada@example.org", "correct horse", "Ada");
  for (int i = 0; i < AccountStore::kFreeFailures; ++i)
    EXPECT_EQ(storeCode([&] { store->signIn("ada@example.org", "wrong"); }), kWrongPassword) << i;
  EXPECT_EQ(storeCode([&] { store->signIn("ada@example.org", "correct horse"); }),
            kTooManyAttempts);
  clock.advance(2);
  EXPECT_EQ(storeCode([&] { store->signIn("ada@example.org", "correct horse"); }), 0);
  // Forgiven by a right password: the next failure is a free one again.
  EXPECT_EQ(storeCode([&] { store->signIn("ada@example.org", "wrong"); }), kWrongPassword);
  EXPECT_EQ(storeCode([&] { store->signIn("ada@example.org", "correct horse"); }), 0);
}

TEST_P(AccountStoreEngines, SessionsEndWhenUnusedAndAtTheirEnd) {
  auto store = open();
  auto idle = store->createUser("ada@example.org", "correct horse", "Ada");
  auto used = store->signIn("ada@example.org", "correct horse");
  clock.advance(AccountStore::kSessionIdleLifetime.count() - 10);
  EXPECT_TRUE(store->userOfSession(used.token));
  clock.advance(20);
  EXPECT_FALSE(store->userOfSession(idle.token));
  EXPECT_TRUE(store->userOfSession(used.token));
  for (long long t = 0; t < AccountStore::kSessionLifetime.count();
       t += AccountStore::kSessionIdleLifetime.count() / 2) {
    clock.advance(AccountStore::kSessionIdleLifetime.count() / 2);
    store->userOfSession(used.token);
  }
  EXPECT_FALSE(store->userOfSession(used.token));
}

TEST_P(AccountStoreEngines, AResetSetsThePasswordOnceAndEndsTheSessions) {
  auto store = open();
  auto ada = store->createUser("ada@example.org", "correct horse", "Ada");
  auto token = store->createResetToken("ADA@example.org", "192.0.2.1");
  store->confirmReset(token, "battery staple");
  EXPECT_FALSE(store->userOfSession(ada.token));
  EXPECT_EQ(storeCode([&] { store->confirmReset(token, "another one"); }), kInvalidToken);
  EXPECT_EQ(storeCode([&] { store->signIn("ada@example.org", "correct horse"); }), kWrongPassword);
  EXPECT_EQ(storeCode([&] { store->signIn("ada@example.org", "battery staple"); }), 0);
  auto late = store->createResetToken("ada@example.org", "");
  clock.advance(AccountStore::kResetTokenLifetime.count());
  EXPECT_EQ(storeCode([&] { store->confirmReset(late, "battery staple 2"); }), kInvalidToken);
}

TEST_P(AccountStoreEngines, ResetsAreThrottledPerAccountAndPerAddress) {
  auto store = open();
  store->createUser("ada@example.org", "correct horse", "Ada");
  for (int i = 0; i < AccountStore::kResetsPerAccount; ++i)
    store->createResetToken("ada@example.org", "");
  EXPECT_EQ(storeCode([&] { store->createResetToken("ada@example.org", ""); }), kTooManyAttempts);
  // Asking about nobody counts against the address too.
  for (int i = 0; i < AccountStore::kResetsPerAddress; ++i)
    EXPECT_EQ(storeCode([&] { store->createResetToken("nobody@example.org", "192.0.2.7"); }),
              kUserNotFound);
  EXPECT_EQ(storeCode([&] { store->createResetToken("nobody@example.org", "192.0.2.7"); }),
            kTooManyAttempts);
  EXPECT_EQ(storeCode([&] { store->createResetToken("nobody@example.org", "192.0.2.8"); }),
            kUserNotFound);
  clock.advance(AccountStore::kResetWindow.count() + 1);
  EXPECT_EQ(storeCode([&] { store->createResetToken("ada@example.org", "192.0.2.7"); }), 0);
}

TEST_P(AccountStoreEngines, SongsKeepRevisionsTombstonesAndTheirOwnAccount) {
  auto store = open(SongLimits{1024, 2});
  auto ada = store->createUser("ada@example.org", "correct horse", "Ada").token;
  auto bob = store->createUser("bob@example.org", "correct horse", "Bob").token;
  EXPECT_EQ(store->putSong(ada, "b.json", "one", 0).revision, 1);
  EXPECT_EQ(store->putSong(ada, "b.json", "two", 1).revision, 2);
  EXPECT_EQ(storeCode([&] { store->putSong(ada, "b.json", "stale", 1); }), kSongConflict);
  EXPECT_EQ(store->putSong(ada, "A.json", "a", 0).revision, 1);
  EXPECT_EQ(storeCode([&] { store->putSong(ada, "c.json", "c", 0); }), kTooManySongs);
  EXPECT_EQ(storeCode([&] { store->deleteSong(ada, "b.json", 1); }), kSongConflict);
  auto gone = store->deleteSong(ada, "b.json", 2);
  EXPECT_TRUE(gone.deleted);
  EXPECT_EQ(gone.revision, 3);
  // A tombstone keeps its place in the list and makes room for another song.
  EXPECT_EQ(store->putSong(ada, "c.json", "c", 0).revision, 1);
  auto list = store->listSongs(ada);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "A.json"); // by bytes: capitals first
  EXPECT_EQ(list[1].name, "b.json");
  EXPECT_TRUE(list[1].deleted);
  EXPECT_EQ(store->getSong(ada, "c.json").text, "c");
  // Bringing a deleted song back counts as a new one.
  EXPECT_EQ(storeCode([&] { store->putSong(ada, "b.json", "back", 3); }), kTooManySongs);

  EXPECT_TRUE(store->listSongs(bob).empty());
  EXPECT_EQ(storeCode([&] { store->getSong(bob, "c.json"); }), kSongNotFound);
  EXPECT_EQ(storeCode([&] { store->putSong(bob, "c.json", "mine", 1); }), kSongConflict);
  EXPECT_EQ(storeCode([&] { store->listSongs("not a session"); }), kNotSignedIn);

  EXPECT_EQ(store->getSettings(ada).revision, 0);
  EXPECT_EQ(store->putSettings(ada, "volume=3\n", 0).revision, 1);
  EXPECT_EQ(storeCode([&] { store->putSettings(ada, "volume=4\n", 0); }), kSongConflict);
  EXPECT_EQ(store->getSettings(ada).text, "volume=3\n");
  EXPECT_EQ(store->getSettings(bob).revision, 0);
}

TEST_P(AccountStoreEngines, ATombstoneGoesOnceItIsOlderThanItsLifetime) {
  auto store = open();
  auto ada = store->createUser("ada@example.org", "correct horse", "Ada").token;
  store->putSong(ada, "old.json", "old", 0);
  store->putSong(ada, "young.json", "young", 0);
  store->deleteSong(ada, "old.json", 1);
  // Sessions end sooner than tombstones: each half is spent signed in anew.
  clock.advance(AccountStore::kTombstoneLifetime.count() / 2);
  ada = store->signIn("ada@example.org", "correct horse").token;
  store->deleteSong(ada, "young.json", 1);
  clock.advance(AccountStore::kTombstoneLifetime.count() / 2);
  ada = store->signIn("ada@example.org", "correct horse").token;
  auto list = store->listSongs(ada);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "young.json");
  EXPECT_TRUE(list[0].deleted);
  // A device that still has the song sends it as a new one.
  EXPECT_EQ(store->putSong(ada, "old.json", "old", 0).revision, 1);
}

// Two stores on one database are one store: what one does, the other sees and counts.
TEST_P(AccountStoreEngines, TwoStoresOnOneDatabaseShareEveryCount) {
  auto one = open(SongLimits{1024, 10});
  auto two = open(SongLimits{1024, 10});
  auto ada = one->createUser("ada@example.org", "correct horse", "Ada");
  EXPECT_EQ(two->userOfSession(ada.token)->userId, ada.user.userId);
  EXPECT_EQ(storeCode([&] { two->createUser("ada@example.org", "another one", "B"); }),
            kEmailInUse);

  for (int i = 0; i < AccountStore::kFreeFailures; ++i)
    EXPECT_EQ(storeCode([&] { (i % 2 ? one : two)->signIn("ada@example.org", "wrong"); }),
              kWrongPassword);
  EXPECT_EQ(storeCode([&] { one->signIn("ada@example.org", "correct horse"); }), kTooManyAttempts);
  EXPECT_EQ(storeCode([&] { two->signIn("ada@example.org", "correct horse"); }), kTooManyAttempts);
  clock.advance(2);
  auto signedIn = two->signIn("ada@example.org", "correct horse");

  EXPECT_EQ(one->putSong(signedIn.token, "s.json", "one", 0).revision, 1);
  EXPECT_EQ(storeCode([&] { two->putSong(ada.token, "s.json", "two", 0); }), kSongConflict);
  EXPECT_EQ(two->putSong(ada.token, "s.json", "two", 1).revision, 2);
  EXPECT_EQ(one->getSong(ada.token, "s.json").text, "two");

  auto token = one->createResetToken("ada@example.org", "192.0.2.1");
  two->confirmReset(token, "battery staple");
  EXPECT_EQ(storeCode([&] { one->confirmReset(token, "battery staple"); }), kInvalidToken);
  EXPECT_FALSE(one->userOfSession(ada.token));
  for (int i = 1; i < AccountStore::kResetsPerAddress; ++i)
    EXPECT_EQ(storeCode([&] {
                (i % 2 ? one : two)->createResetToken("nobody@example.org", "192.0.2.1");
              }),
              kUserNotFound);
  EXPECT_EQ(storeCode([&] { two->createResetToken("nobody@example.org", "192.0.2.1"); }),
            kTooManyAttempts);
}

// The connection a store holds breaks when the database restarts; the next call waits for it to
// come back instead of failing.
TEST(AccountStorePostgres, ARestartOfTheDatabaseFailsNoLaterCall) {
  auto& server = kalimba::testing::PostgresTestServer::shared();
  FakeAuthClock clock;
  AccountStore store(server.newDatabase(), PasswordLimits::minimum(), clock.clock());
  store.repair();
  auto ada = store.createUser("ada@example.org", "correct horse", "Ada");
  server.restart();
  EXPECT_TRUE(store.userOfSession(ada.token));
  EXPECT_EQ(store.putSong(ada.token, "s.json", "one", 0).revision, 1);
}

// An address the store cannot reach is a storage failure naming where, without its password.
TEST(AccountStorePostgres, AnUnreachableDatabaseIsAStorageFailureWithoutThePassword) {
  FakeAuthClock clock;
  AccountStore store("postgresql://kalimba:hunter2@127.0.0.1:1/accounts?connect_timeout=2",
                     PasswordLimits::minimum(), clock.clock());
  EXPECT_NE(store.check(), DependencyStatus::Available);
  try {
    store.repair();
    ADD_FAILURE() << "repaired";
  } catch (const AuthError& e) {
    EXPECT_EQ(e.code(), kStorageFailure);
    std::string message = e.what();
    EXPECT_NE(message.find("127.0.0.1:1/accounts"), std::string::npos) << message;
    EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
  }
}

// A store file as the build before this one left it, made here by hand: schema 4, an account
// with a session and a reset token pending, a song and a tombstone.
TEST(AccountStoreFile, ASchema4FileIsTakenOverInPlaceWithNothingLost) {
  kalimba::testing::TempFolder folder{"account-store-v4"};
  FakeAuthClock clock;
  auto path = folder / "accounts.db";
  AccountStore store(path, PasswordLimits::minimum(), clock.clock());
  auto hash = store.hashPassword("correct horse");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string sql =
      "CREATE TABLE users (id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
      " password_hash TEXT NOT NULL, display_name TEXT NOT NULL DEFAULT '',"
      " photo_url TEXT NOT NULL DEFAULT '', email_verified INTEGER NOT NULL DEFAULT 0,"
      " failed_signins INTEGER NOT NULL DEFAULT 0, last_failed_at INTEGER NOT NULL DEFAULT 0,"
      " email_key TEXT);"
      "CREATE UNIQUE INDEX users_by_email_key ON users(email_key);"
      "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY,"
      " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
      " created_at INTEGER NOT NULL DEFAULT 0, last_used_at INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE reset_tokens (token_hash TEXT PRIMARY KEY,"
      " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
      " expires_at INTEGER NOT NULL);"
      "CREATE TABLE reset_requests (address TEXT NOT NULL, requested_at INTEGER NOT NULL);"
      "CREATE TABLE songs (user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
      " kind INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, revision INTEGER NOT NULL,"
      " deleted INTEGER NOT NULL DEFAULT 0, body TEXT NOT NULL DEFAULT '',"
      " PRIMARY KEY (user_id, kind, name));"
      "INSERT INTO users (id, email, email_key, password_hash, display_name) VALUES"
      " (7, 'ada@example.org', 'ada@example.org', '" +
      hash +
      "', 'Ada');"
      "INSERT INTO sessions VALUES ('" +
      tokenDigest("old session") +
      "', 7, 1800000000,"
      " 1800000000);"
      "INSERT INTO reset_tokens VALUES ('" +
      tokenDigest("old reset") +
      "', 7, 1800003600);"
      "INSERT INTO songs VALUES (7, 0, 'kept.json', 3, 0, 'song text'),"
      " (7, 0, 'gone.json', 5, 1, '');"
      "PRAGMA user_version = 4;";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  ::chmod(path.c_str(), 0600);
  EXPECT_NE(store.check(), DependencyStatus::UnavailableInvalid);
  store.repair();
  EXPECT_EQ(store.check(), DependencyStatus::Available);
  auto user = store.userOfSession("old session");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->userId, "7");
  auto songs = store.listSongs("old session");
  ASSERT_EQ(songs.size(), 2u);
  EXPECT_EQ(songs[0].name, "gone.json");
  EXPECT_TRUE(songs[0].deleted);
  EXPECT_EQ(songs[0].revision, 5);
  EXPECT_EQ(store.getSong("old session", "kept.json").text, "song text");
  EXPECT_EQ(store.putSong("old session", "kept.json", "new text", 3).revision, 4);
  store.confirmReset("old reset", "battery staple");
  clock.advance(AccountStore::kTombstoneLifetime.count() - 1);
  auto later = store.signIn("ada@example.org", "battery staple");
  EXPECT_EQ(later.user.userId, "7");
  EXPECT_EQ(store.listSongs(later.token).size(), 2u) << "the tombstone counts from the migration";
}

} // namespace
} // namespace kalimba::auth
