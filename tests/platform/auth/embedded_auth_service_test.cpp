/*
 * Exercises the embedded account service and its SQLite store in temporary folders, with a clock
 * moved by hand so that lifetimes and waits are tested to the second without sleeping. Fixture
 * tests start with a repaired store and one service; restarting replaces that service over the
 * same folder and clock, which shows what was kept on disk. Store tests instead prepare the
 * database path themselves, then check and repair it through short-lived services or the store
 * class directly. Outcomes are read from error codes, outbox mails, file modes and captured log
 * lines.
 */
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <functional>
#include <vector>

#include "platform/auth/account_store.h"
#include "platform/core/log.h"
#include "tests/platform/auth/auth_test_support.h"

namespace kalimba::auth {
namespace {

using testing::codeOf;
using testing::FakeAuthClock;
using testing::modeOf;
using testing::quickOptions;
using testing::readyService;
using testing::runSql;

class EmbeddedAuthTest : public ::testing::Test {
protected:
  kalimba::testing::TempFolder folder{"auth"};
  FakeAuthClock clock;
  // quickOptions leaves the hash threads at 0, so operations are finished when they return and
  // codeOf can read their state without waiting. Declared after the folder and the clock because
  // its initializer uses both.
  std::shared_ptr<AuthService> service = readyService(quickOptions(folder.path(), clock));

  // The reset comes first, so the fixture lets go of the old service before another opens the same
  // folder. Unlike readyService, this runs no fixDependencies: the new service has to manage with
  // the store as it was left.
  std::shared_ptr<AuthService> restart() {
    service.reset();
    service = makeEmbeddedAuthService(quickOptions(folder.path(), clock));
    return service;
  }
  // Sorted because a directory iterator promises no order. Taking the last as the newest relies on
  // mail file names that sort in the order they were written. An outbox folder that does not exist
  // counts as no mail.
  std::vector<std::filesystem::path> outbox() const {
    std::vector<std::filesystem::path> mails;
    if (std::filesystem::exists(folder / "outbox"))
      for (const auto& entry : std::filesystem::directory_iterator(folder / "outbox"))
        mails.push_back(entry.path());
    std::sort(mails.begin(), mails.end());
    return mails;
  }
  // The one-time code of the newest reset mail.
  std::string resetToken() const {
    auto mails = outbox();
    if (mails.empty())
      return {};
    auto text = kalimba::testing::readTextFile(mails.back());
    // Looks for a blank line followed by a line indented by four spaces. The pattern is 8
    // characters long, four of line ends and four spaces, so at + 8 is the first of the code's 64
    // characters. A mail without that shape gives an empty string, which the size checks in the
    // tests catch.
    auto at = text.find("\r\n\r\n    ");
    return at == std::string::npos ? std::string() : text.substr(at + 8, 64);
  }
};

TEST_F(EmbeddedAuthTest, OperationsAnswerWithTheServiceCodes) {
  ASSERT_EQ(codeOf(service->createUser("Ann@example.org", "secret1")), 0);
  ASSERT_EQ(codeOf(service->signOut()), 0);

  struct Case {
    const char* what;
    std::function<int()> run;
    int code;
  };
  std::vector<Case> cases = {
      {"a used address", [&] { return codeOf(service->createUser("Ann@example.org", "other12")); },
       kEmailInUse},
      {"five characters", [&] { return codeOf(service->createUser("b@example.org", "12345")); },
       kWeakPassword},
      {"five two-byte characters",
       [&] {
         // Five characters in ten bytes. A minimum counted in bytes would let this pass, so the
         // refusal shows that characters are counted.
         return codeOf(
             service->createUser("b@example.org", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));
       },
       kWeakPassword},
      {"no @", [&] { return codeOf(service->createUser("example.org", "secret1")); },
       kInvalidEmail},
      {"wrong password",
       [&] {
         return codeOf(service->signInWithCredential({"Ann@example.org", "secret2"}));
       },
       kWrongPassword},
      {"reset of nobody", [&] { return codeOf(service->sendPasswordResetEmail("x@example.org")); },
       kUserNotFound},
      {"profile signed out", [&] { return codeOf(service->updateProfile("Ann", "")); },
       kNotSignedIn},
      {"verification signed out", [&] { return codeOf(service->sendEmailVerification()); },
       kNotSignedIn},
      {"unknown reset token",
       [&] { return codeOf(service->confirmPasswordReset("00", "secret9")); }, kInvalidToken},
      // Six characters in twelve bytes are enough.
      {"six two-byte characters",
       [&] {
         return codeOf(service->createUser("cy@example.org",
                                           "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));
       },
       0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.run(), c.code) << c.what;
  // A refused registration signs nobody in and writes no mail.
  EXPECT_EQ(service->currentUser()->email, "cy@example.org");
  EXPECT_TRUE(outbox().empty());
}

TEST_F(EmbeddedAuthTest, TheSignedInUserOutlivesTheServiceUntilSignOut) {
  auto created = service->createUser("c@example.org", "secret1");
  ASSERT_EQ(codeOf(created), 0);
  EXPECT_EQ(created->result().email, "c@example.org");
  auto updated = service->updateProfile("Cleo", "https://example.org/c.png");
  ASSERT_EQ(codeOf(updated), 0);
  EXPECT_EQ(service->currentUser()->displayName, "Cleo");

  restart();
  ASSERT_TRUE(service->currentUser());
  EXPECT_EQ(service->currentUser()->displayName, "Cleo");
  EXPECT_EQ(service->currentUser()->photoUrl, "https://example.org/c.png");
  // modeOf answers 07777 for a file it cannot stat, so each of these lines also proves that the
  // file exists. The write-ahead log is looked at while the service still has the store open.
  EXPECT_EQ(modeOf(folder / "session"), 0600u);
  EXPECT_EQ(modeOf(folder / "accounts.db"), 0600u);
  EXPECT_EQ(modeOf(folder / "accounts.db-wal"), 0600u);

  ASSERT_EQ(codeOf(service->signOut()), 0);
  EXPECT_FALSE(service->currentUser());
  // Signing out has to reach the disk as well: a service started afterwards must not pick the
  // session up again.
  restart();
  EXPECT_FALSE(service->currentUser());
  // Signing in again replaces the session; the old token is no longer any good.
  ASSERT_EQ(codeOf(service->signInWithCredential({"c@example.org", "secret1"})), 0);
  EXPECT_EQ(service->currentUser()->displayName, "Cleo");
}

TEST_F(EmbeddedAuthTest, AStoredHashCarriesTheInteractiveParameters) {
  // A store in its own subfolder, as the fixture's service already holds one with the minimum
  // limits.
  auto options = quickOptions(folder / "interactive", clock);
  options.limits = PasswordLimits::interactive();
  auto strong = readyService(options);
  ASSERT_EQ(codeOf(strong->createUser("d@example.org", "secret1")), 0);

  sqlite3* db = nullptr;
  // Read through a second, read-only connection while the service is running, so the test sees the
  // stored text itself and cannot change it.
  ASSERT_EQ(sqlite3_open_v2((folder / "interactive/accounts.db").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT password_hash FROM users", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  // The hash text carries its own cost: m is in KiB, so 65536 is 64 MiB, with two passes and one
  // lane. libsodium's check returns 0 only when a hash already matches the limits given to it, so
  // the two expectations confirm each other.
  EXPECT_TRUE(hash.starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << hash;
  EXPECT_EQ(crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                           crypto_pwhash_MEMLIMIT_INTERACTIVE),
            0);
}

TEST(EmbeddedAuthStore, CheckSaysWhatIsWrongAndRepairMendsIt) {
  kalimba::testing::TempFolder folder{"auth-store"};
  FakeAuthClock clock;
  auto db = folder / "accounts.db";
  // A new service for each call, so the answer comes from the file on disk and not from anything
  // an earlier service still held.
  auto check = [&] {
    return makeEmbeddedAuthService(quickOptions(folder.path(), clock))->checkDependencies();
  };
  // A failed operation has no result to read, so it is turned into UnavailableOther, which no
  // expectation below accepts.
  auto repair = [&] {
    auto service = makeEmbeddedAuthService(quickOptions(folder.path(), clock));
    auto op = service->fixDependencies();
    return op->state() == OperationState::Succeeded ? op->result()
                                                    : DependencyStatus::UnavailableOther;
  };

  EXPECT_EQ(check(), DependencyStatus::UnavailableMissing);
  EXPECT_EQ(repair(), DependencyStatus::Available);
  EXPECT_EQ(modeOf(db), 0600u);

  // A store of the first version: its accounts survive the migration and sign in.
  std::filesystem::remove_all(folder.path());
  std::filesystem::create_directories(folder.path());
  char hash[crypto_pwhash_STRBYTES];
  // Hashed with libsodium directly, as the old store is written without the service's help. The 7
  // is the length of the password without its terminating zero.
  ASSERT_EQ(
      crypto_pwhash_str(hash, "secret1", 7, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
      0);
  // The hash is pasted between SQL quotes, which works because libsodium's text form contains no
  // quote character. Only users and sessions exist in this layout, and user_version 1 is what
  // marks it as the first version.
  runSql(
      db,
      std::string(
          "CREATE TABLE users (id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
          " password_hash TEXT NOT NULL, display_name TEXT NOT NULL DEFAULT '',"
          " photo_url TEXT NOT NULL DEFAULT '', email_verified INTEGER NOT NULL DEFAULT 0);"
          "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL);"
          "INSERT INTO users (email, password_hash, display_name) VALUES ('old@example.org', '") +
          hash + "', 'Old'); PRAGMA user_version = 1;");
  // SQLite creates the file with a mode that depends on the umask. Setting 0600 first makes the
  // next check judge the version; a file that others can read would be answered with
  // UnavailableInvalid, as the step after the migration shows.
  std::filesystem::permissions(db, std::filesystem::perms::owner_read |
                                       std::filesystem::perms::owner_write);
  EXPECT_EQ(check(), DependencyStatus::UnavailableUpdaterequired);
  EXPECT_EQ(repair(), DependencyStatus::Available);
  {
    // The block ends this service before the file's mode is changed under it.
    auto service = makeEmbeddedAuthService(quickOptions(folder.path(), clock));
    auto signedIn = service->signInWithCredential({"old@example.org", "secret1"});
    ASSERT_EQ(codeOf(signedIn), 0);
    EXPECT_EQ(signedIn->result().displayName, "Old");
    EXPECT_EQ(codeOf(service->sendPasswordResetEmail("old@example.org")), 0);
  }

  // Readable by others: refused until the repair tightens it, accounts kept.
  std::filesystem::permissions(db, std::filesystem::perms::group_read,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(check(), DependencyStatus::UnavailableInvalid);
  EXPECT_EQ(repair(), DependencyStatus::Available);
  EXPECT_EQ(modeOf(db), 0600u);
  // A sign-in with the old password is what shows that the accounts were kept when the mode was
  // tightened.
  EXPECT_EQ(codeOf(makeEmbeddedAuthService(quickOptions(folder.path(), clock))
                       ->signInWithCredential({"old@example.org", "secret1"})),
            0);

  // A newer build's store, and a file that is no database: kept aside, a new store made.
  runSql(db, "PRAGMA user_version = 99;");
  // The store with version 99 is only checked and then removed with its folder. The setting aside
  // under the name .broken is shown with the junk file that follows.
  EXPECT_EQ(check(), DependencyStatus::UnavailableInvalid);
  std::filesystem::remove_all(folder.path());
  std::filesystem::create_directories(folder.path());
  {
    std::ofstream junk(db);
    junk << "this is not a database, but it is long enough to look like a file header......";
  }
  // Owner-only again, so that the refusal comes from the file's content and not from its mode.
  std::filesystem::permissions(db, std::filesystem::perms::owner_read |
                                       std::filesystem::perms::owner_write);
  EXPECT_EQ(check(), DependencyStatus::UnavailableInvalid);
  EXPECT_EQ(repair(), DependencyStatus::Available);
  EXPECT_TRUE(std::filesystem::exists(folder / "accounts.db.broken"));

  // Operations on a store that was never made fail as storage failures, not crashes.
  kalimba::testing::TempFolder empty{"auth-empty"};
  // Built without fixDependencies, which readyService would have run and which would have made the
  // store.
  auto unmade = makeEmbeddedAuthService(quickOptions(empty.path(), clock));
  EXPECT_EQ(codeOf(unmade->createUser("e@example.org", "secret1")), kStorageFailure);
}

TEST_F(EmbeddedAuthTest, MailGoesToTheOutboxAndAResetTokenWorksOnceWithinAnHour) {
  ASSERT_EQ(codeOf(service->createUser("f@example.org", "secret1")), 0);
  ASSERT_EQ(codeOf(service->sendEmailVerification()), 0);
  ASSERT_EQ(outbox().size(), 1u);
  auto verification = kalimba::testing::readTextFile(outbox()[0]);
  EXPECT_NE(verification.find("To: f@example.org\r\n"), std::string::npos);
  EXPECT_EQ(outbox()[0].extension(), ".eml");
  EXPECT_EQ(modeOf(outbox()[0]), 0600u);

  ASSERT_EQ(codeOf(service->sendPasswordResetEmail("f@example.org")), 0);
  auto token = resetToken();
  ASSERT_EQ(token.size(), 64u);
  // One second before the hour is over, so the code must still be good.
  clock.advance(3599);
  // A refused new password does not spend the code: the next line uses the same one successfully.
  EXPECT_EQ(codeOf(service->confirmPasswordReset(token, "short")), kWeakPassword);
  ASSERT_EQ(codeOf(service->confirmPasswordReset(token, "secret2")), 0);
  // The reset ended the account's sessions, this one's included.
  EXPECT_FALSE(service->currentUser());
  EXPECT_EQ(codeOf(service->confirmPasswordReset(token, "secret3")), kInvalidToken);
  EXPECT_EQ(codeOf(service->signInWithCredential({"f@example.org", "secret1"})), kWrongPassword);
  EXPECT_EQ(codeOf(service->signInWithCredential({"f@example.org", "secret2"})), 0);

  ASSERT_EQ(codeOf(service->sendPasswordResetEmail("f@example.org")), 0);
  auto late = resetToken();
  // Makes sure the newer mail was found. If this were the spent code again, the refusal below
  // would say nothing about expiry.
  ASSERT_NE(late, token);
  // Exactly an hour is too late, while 3599 seconds were still in time above.
  clock.advance(3600);
  EXPECT_EQ(codeOf(service->confirmPasswordReset(late, "secret4")), kInvalidToken);
}

TEST_F(EmbeddedAuthTest, RepeatedWrongPasswordsSlowTheAccountDown) {
  ASSERT_EQ(codeOf(service->createUser("g@example.org", "secret1")), 0);
  ASSERT_EQ(codeOf(service->createUser("h@example.org", "secret1")), 0);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "wrong!"})), kWrongPassword);
  // Even the right password waits now; other accounts do not.
  EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "secret1"})), kTooManyAttempts);
  EXPECT_EQ(codeOf(service->signInWithCredential({"h@example.org", "secret1"})), 0);
  // The fifth failure starts a wait of one second, so a try is heard again here. That sixth
  // failure makes the wait two seconds: one second later the right password is still refused, and
  // after one more it signs in. The refused tries do not count as failures, or the wait would have
  // grown past those two seconds.
  clock.advance(1);
  EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "wrong!"})), kWrongPassword);
  // The wait doubles with each failure past the free ones.
  clock.advance(1);
  EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "secret1"})), kTooManyAttempts);
  clock.advance(1);
  EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "secret1"})), 0);
  // A success clears the count.
  EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "wrong!"})), kWrongPassword);
  // No time has passed since the wrong password. Had the old count been kept, that would have been
  // the seventh failure and this sign-in would have to wait.
  EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "secret1"})), 0);
}

TEST_F(EmbeddedAuthTest, PushMessagingHandsTheTokenOnceAndInboxFilesInOrder) {
  std::vector<std::string> tokens;
  std::vector<PushMessage> messages;
  auto& push = service->messaging();
  push.onTokenReceived([&](const std::string& token) { tokens.push_back(token); });
  push.onMessageReceived([&](const PushMessage& m) { messages.push_back(m); });
  {
    // Written before 1.msg, so the order checked below has to come from the file names and not
    // from the time of writing. Each stream is a temporary that closes at the end of its
    // statement, so the files are complete before the first delivery. One file uses CRLF line ends
    // and the other bare LF; both must split at the first blank line.
    std::ofstream(folder / "inbox/2.msg") << "From: second\r\n\r\nbody two";
    std::ofstream(folder / "inbox/1.msg")
        << "From: first\x1b[31m\nX-Other: y\n\nline one\nline two";
    std::ofstream(folder / "inbox/3.msg.part") << "From: unfinished\n\n";
  }
  // Called twice to show that the second call repeats neither the token nor a message.
  push.deliver();
  push.deliver();
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].size(), 64u);
  ASSERT_EQ(messages.size(), 2u);
  // The sender as it came: escaping it is the logger's business.
  EXPECT_EQ(messages[0].from, "first\x1b[31m");
  EXPECT_EQ(messages[0].body, "line one\nline two");
  EXPECT_EQ(messages[1].from, "second");
  EXPECT_FALSE(std::filesystem::exists(folder / "inbox/1.msg"));
  EXPECT_TRUE(std::filesystem::exists(folder / "inbox/3.msg.part"));

  // A handler added later gets the same token at its first delivery.
  push.onTokenReceived([&](const std::string& token) { tokens.push_back(token); });
  push.deliver();
  // Both handlers append to the same list, so exactly two entries mean the first handler was not
  // called again.
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[1], tokens[0]);

  // A file dropped later arrives within a quarter of a second of frames.
  std::ofstream(folder / "inbox/4.msg") << "From: later\n\nbody four";
  // Fifteen calls make a quarter of a second at 60 frames a second. Which of them brings the
  // message is left open; the count below only asks that it came once.
  for (int frame = 0; frame < 15; ++frame)
    push.deliver();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2].from, "later");
}

// Every file the service leaves, its log and the store's write-ahead log hold no password; a
// session token only in the session file, a reset token only in its mail.
TEST_F(EmbeddedAuthTest, SecretsAppearNowhereButWhereTheyBelong) {
  // Set up before the first operation, so that log lines written from here on are searched too.
  LogCapture log;
  const std::string password = "Pa55word-unique-7781";
  const std::string newPassword = "N3w-password-unique-9931";
  ASSERT_EQ(codeOf(service->createUser("s@example.org", password)), 0);
  ASSERT_EQ(codeOf(service->sendEmailVerification()), 0);
  ASSERT_EQ(codeOf(service->signInWithCredential({"s@example.org", "wrong-password-4417"})),
            kWrongPassword);
  ASSERT_EQ(codeOf(service->sendPasswordResetEmail("s@example.org")), 0);
  auto reset = resetToken();
  auto session = kalimba::testing::readTextFile(folder / "session");
  // The token is the first line of the session file. It is taken now because the second sign-in
  // replaces it.
  session = session.substr(0, session.find('\n'));
  ASSERT_EQ(session.size(), 64u);
  ASSERT_EQ(codeOf(service->signInWithCredential({"s@example.org", password})), 0);
  auto secondSession = kalimba::testing::readTextFile(folder / "session").substr(0, 64);
  ASSERT_EQ(codeOf(service->confirmPasswordReset(reset, newPassword)), 0);
  // Makes sure the write-ahead log is there to be searched in the first round, since recent
  // changes can sit in it before they reach the main file.
  ASSERT_TRUE(std::filesystem::exists(folder / "accounts.db-wal"));

  auto check = [&](const char* when) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      if (!entry.is_regular_file())
        continue;
      auto text = kalimba::testing::readTextFile(entry.path());
      auto name = entry.path().filename().string();
      for (const auto& secret : {password, newPassword, std::string("wrong-password-4417")})
        EXPECT_EQ(text.find(secret), std::string::npos) << when << ": a password in " << name;
      // The replaced token may not be left anywhere, the session file included. The second one is
      // tolerated in that file alone, and the reset code only directly under the outbox folder.
      EXPECT_EQ(text.find(session), std::string::npos) << when << ": the session token in " << name;
      if (name != "session") {
        EXPECT_EQ(text.find(secondSession), std::string::npos)
            << when << ": a session token in " << name;
      }
      if (entry.path().parent_path().filename() != "outbox") {
        EXPECT_EQ(text.find(reset), std::string::npos) << when << ": the reset token in " << name;
      }
    }
    // The captured lines are fetched on each call, so the second round also covers what was logged
    // while the service closed.
    for (const auto& line : log.lines())
      for (const auto& secret : {password, newPassword, session, secondSession, reset})
        EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
  };
  check("running");
  // Closing can move pages from the write-ahead log into the database, so the files are searched
  // once more in their final state.
  service.reset();
  check("closed");
}

} // namespace
} // namespace kalimba::auth

namespace kalimba::auth {
namespace {

TEST_F(EmbeddedAuthTest, ResetCodesAreThrottledAndUsingOneEndsTheOthers) {
  ASSERT_EQ(codeOf(service->createUser("r@example.org", "secret1")), 0);
  std::vector<std::string> codes;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(codeOf(service->sendPasswordResetEmail("r@example.org")), 0);
    // Read after each request, because resetToken sees only the newest mail.
    codes.push_back(resetToken());
  }
  EXPECT_EQ(codeOf(service->sendPasswordResetEmail("r@example.org")), kTooManyAttempts);
  EXPECT_EQ(outbox().size(), 3u) << "no mail for a refused request";

  // The clock has not moved, so the two older codes are still in date. Their refusal can only come
  // from this use of the newest one.
  ASSERT_EQ(codeOf(service->confirmPasswordReset(codes[2], "secret2")), 0);
  EXPECT_EQ(codeOf(service->confirmPasswordReset(codes[0], "secret3")), kInvalidToken)
      << "an older code";
  EXPECT_EQ(codeOf(service->confirmPasswordReset(codes[1], "secret3")), kInvalidToken);
  // The used codes count no more; an hour on, the account may ask again anyway.
  EXPECT_EQ(codeOf(service->sendPasswordResetEmail("r@example.org")), 0);
  clock.advance(3600);
  // The request just before the clock moved is out of the count by now. If it still counted, the
  // third of these would be the fourth within the limit and be refused.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(codeOf(service->sendPasswordResetEmail("r@example.org")), 0);
}

TEST_F(EmbeddedAuthTest, SessionsEndWhenIdleOrOld) {
  constexpr long long kDay = 24 * 3600;
  ASSERT_EQ(codeOf(service->createUser("s@example.org", "secret1")), 0);
  clock.advance(29 * kDay);
  EXPECT_TRUE(restart()->currentUser()) << "used within the idle lifetime";
  // Exactly 30 days after the last restart: the idle limit is already reached on that day, not
  // passed the day after.
  clock.advance(30 * kDay);
  EXPECT_FALSE(restart()->currentUser()) << "idle for 30 days";

  // Used every 20 days, still ended 90 days after its sign-in.
  ASSERT_EQ(codeOf(service->signInWithCredential({"s@example.org", "secret1"})), 0);
  // Restarts on days 20, 40, 60 and 80. Day 40 is more than 30 days after the sign-in, so the
  // restart on day 20 must have counted as a use.
  for (int day = 20; day < 90; day += 20) {
    clock.advance(20 * kDay);
    EXPECT_TRUE(restart()->currentUser()) << day;
  }
  // Day 90, with only ten days idle. The idle rule cannot end the session here, so its total age
  // does.
  clock.advance(10 * kDay);
  EXPECT_FALSE(restart()->currentUser());
  EXPECT_EQ(codeOf(service->sendEmailVerification()), kNotSignedIn);
}

TEST_F(EmbeddedAuthTest, AddressesCompareAsPeopleReadThem) {
  // Each pair names one account: the second is refused as in use and signs in.
  struct Same {
    const char* first;
    const char* second;
  };
  // In order: letter case, blanks around the address, one accented letter as a single code point
  // or as a plain letter with a combining accent, and case once more. The last pair also serves
  // the check after the loop, which expects the spelling given at registration although the
  // sign-in used the other.
  const Same same[] = {
      {"Alice@Example.com", "alice@example.com"},
      {" bob@x.y", "bob@x.y\t"},
      {"jos\xc3\xa9@example.org", "jose\xcc\x81@example.org"}, // NFC and NFD
      {"STRASSE@example.org", "strasse@EXAMPLE.ORG"},
  };
  for (const auto& c : same) {
    SCOPED_TRACE(c.second);
    ASSERT_EQ(codeOf(service->createUser(c.first, "secret1")), 0);
    EXPECT_EQ(codeOf(service->createUser(c.second, "secret1")), kEmailInUse);
    EXPECT_EQ(codeOf(service->signInWithCredential({c.second, "secret1"})), 0);
  }
  EXPECT_EQ(service->currentUser()->email, "STRASSE@example.org") << "kept as first written";

  struct Refused {
    const char* email;
    int code;
  };
  // The zero-width case is split into two literals because a hex escape takes in every hex digit
  // after it: written as one, the c and e that follow would become part of the escape. The byte
  // 0xff can never occur in valid UTF-8.
  const Refused refused[] = {
      {"@", kInvalidEmail},
      {"a@b@c", kInvalidEmail},
      {"a@", kInvalidEmail},
      {"@b", kInvalidEmail},
      {"a b@c", kInvalidEmail},
      {"ali\xe2\x80\x8b"
       "ce@example.com",
       kInvalidEmail}, // zero-width space
      {"\xe2\x80\xae"
       "moc.elpmaxe@ecila",
       kInvalidEmail}, // right-to-left override
      {"a\x1b@b", kInvalidEmail},
      {"a\xff@b", kInvalidEmail},
      {"", kInvalidEmail},
  };
  for (const auto& c : refused)
    EXPECT_EQ(codeOf(service->createUser(c.email, "secret1")), c.code) << c.email;
  // 250 letters and the five characters of the domain part make 255. The form of the address is
  // fine, so its length is reported with a code of its own.
  EXPECT_EQ(codeOf(service->createUser(std::string(250, 'a') + "@b.cd", "secret1")), kTooLong);
}

TEST_F(EmbeddedAuthTest, ARefusedNameMakesNoAccount) {
  const std::string tooLong(2000, 'F');
  EXPECT_EQ(codeOf(service->createUser("fay@example.org", "secret1", tooLong)), kTooLong);
  EXPECT_EQ(codeOf(service->createUser("fay@example.org", "secret1", "F\x1b[2J")), kInvalidName);
  EXPECT_FALSE(service->currentUser());
  // The same address is free after two refusals. Had either left an account behind, this would
  // answer kEmailInUse.
  auto made = service->createUser("fay@example.org", "secret1", "Fay");
  ASSERT_EQ(codeOf(made), 0);
  EXPECT_EQ(made->result().displayName, "Fay");
  EXPECT_EQ(restart()->currentUser()->displayName, "Fay");
}

TEST(EmbeddedAuthStore, AccountsOfAnOlderStoreThatNowCollideKeepSigningIn) {
  kalimba::testing::TempFolder folder{"auth-collide"};
  FakeAuthClock clock;
  auto db = folder / "accounts.db";
  char hash[crypto_pwhash_STRBYTES];
  ASSERT_EQ(
      crypto_pwhash_str(hash, "secret1", 7, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
      0);
  std::string rows;
  // The table is empty, so the rows get the ids 1, 2 and 3 in this order. The first two can stand
  // side by side because the old UNIQUE compares text exactly, case included. The third is an
  // address that createUser refuses today.
  for (const char* email : {"Ann@example.org", "ann@example.org", "@"})
    rows += std::string("INSERT INTO users (email, password_hash) VALUES ('") + email + "', '" +
            hash + "');";
  runSql(db, "CREATE TABLE users (id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
             " password_hash TEXT NOT NULL, display_name TEXT NOT NULL DEFAULT '',"
             " photo_url TEXT NOT NULL DEFAULT '', email_verified INTEGER NOT NULL DEFAULT 0);"
             "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL);" +
                 rows + "PRAGMA user_version = 1;");
  ::chmod(db.c_str(), 0600);
  // Has to be in place before readyService, because the message about the colliding accounts is
  // logged while the store is being made ready.
  LogCapture log;
  auto service = readyService(quickOptions(folder.path(), clock));
  bool said = false;
  for (const auto& line : log.errors())
    said = said || line.find("the oldest signs in with it, account 2") != std::string::npos;
  EXPECT_TRUE(said) << "the start says which accounts collide";

  struct Case {
    const char* email;
    const char* userId;
  };
  const Case cases[] = {
      {"ANN@example.org", "1"}, {"Ann@example.org", "1"}, {"ann@example.org", "2"}, {"@", "3"}};
  for (const auto& c : cases) {
    auto signedIn = service->signInWithCredential({c.email, "secret1"});
    ASSERT_EQ(codeOf(signedIn), 0) << c.email;
    EXPECT_EQ(signedIn->result().userId, c.userId) << c.email;
  }
}

TEST(EmbeddedAuthStore, OnlyARegularFileOrNothingBecomesTheStore) {
  kalimba::testing::TempFolder folder{"auth-nodes"};
  struct Case {
    const char* what;
    std::function<bool(const std::filesystem::path&)> make; // false: cannot be made here
  };
  // The FIFO must be refused without waiting on it: a plain open for reading blocks until a writer
  // comes, and the test would hang there.
  const Case cases[] = {
      {"a folder", [](const auto& p) { return std::filesystem::create_directory(p); }},
      {"a FIFO", [](const auto& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
      {"a character device",
       [](const auto& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},
  };
  for (const auto& c : cases) {
    // Drops the leading article and its blank, so "a folder" becomes folder.db. Each case gets a
    // path of its own.
    auto path = folder / (std::string(c.what).substr(2) + ".db");
    if (!c.make(path))
      continue; // no device nodes without the right to make them
    // lstat looks at the node itself and opens nothing, so taking the picture before and after
    // cannot disturb it.
    struct stat before {};
    ::lstat(path.c_str(), &before);
    // The store is used without the service so that the AuthError arrives here with its message,
    // which has to name the path.
    AccountStore store(path, PasswordLimits::minimum(), {});
    try {
      store.repair();
      // Reached only if the repair returned normally; an AuthError jumps past it to the checks
      // below.
      ADD_FAILURE() << c.what << " was taken";
    } catch (const AuthError& e) {
      EXPECT_EQ(e.code(), kStorageFailure);
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
    struct stat after {};
    ::lstat(path.c_str(), &after);
    // The same type, permission bits and inode mean the node was neither changed nor replaced.
    // Unlike the junk file in the repair test, it must not be moved aside to a .broken name
    // either.
    EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".broken")) << c.what;
  }
}

} // namespace
} // namespace kalimba::auth
