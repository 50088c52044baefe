/*
 * Drives the embedded account service end to end on temporary folders and judges it by its error
 * codes, by the files it leaves and by what a second service reads back from them. The services
 * run without hash threads, so an operation is finished when the call returns and its code can be
 * read at once. Time moves only when a test advances the fake clock, which makes expiry and
 * waiting exact to the second. Tests on the fixture start from a repaired, empty store, while the
 * store test makes its own services because it needs missing, old and broken ones.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <functional>
#include <vector>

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

// The fields are initialised in the order they stand, and the service is built from the folder and
// the clock, so it must stay below both. Destruction runs the other way, so the fixture lets go of
// the service before the folder goes.
class EmbeddedAuthTest : public ::testing::Test {
protected:
  kalimba::testing::TempFolder folder{"auth"};
  FakeAuthClock clock;
  std::shared_ptr<AuthService> service = readyService(quickOptions(folder.path(), clock));

  // The old service is released before the new one is made, so the two do not share the folder. No
  // repair runs here: the store already exists, and whatever the new service knows about the user
  // has to come from disk.
  std::shared_ptr<AuthService> restart() {
    service.reset();
    service = makeEmbeddedAuthService(quickOptions(folder.path(), clock));
    return service;
  }
  // Directory iteration has no fixed order, so the paths are sorted; resetToken then takes the
  // last one as the newest. A missing folder counts as an empty outbox.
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
    // The code stands alone on an indented line after a blank one. The pattern is two line ends of
    // two bytes each and four spaces, 8 bytes in all, so the 64 characters start at + 8. Without a
    // match the result is empty.
    auto at = text.find("\r\n\r\n    ");
    return at == std::string::npos ? std::string() : text.substr(at + 8, 64);
  }
};

TEST_F(EmbeddedAuthTest, OperationsAnswerWithTheServiceCodes) {
  ASSERT_EQ(codeOf(service->createUser("Ann@example.org", "secret1")), 0);
  // Creating the account also signed it in, and the signed-out cases below need nobody signed in.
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
         // These are 10 bytes but only 5 characters, so a length check that counted bytes would
         // wrongly let the password through.
         return codeOf(
             service->createUser("b@example.org", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));
       },
       kWeakPassword},
      {"no @", [&] { return codeOf(service->createUser("example.org", "secret1")); },
       kInvalidArgument},
      {"wrong password",
       [&] {
         return codeOf(service->signInWithCredential({"Ann@example.org", "secret2"}));
       },
       kWrongPassword},
      {"the address in other case",
       [&] {
         return codeOf(service->signInWithCredential({"ann@example.org", "secret1"}));
       },
       kUserNotFound},
      {"the address with a space",
       [&] {
         // Addresses are compared as given: the trailing space is not trimmed, so this names an
         // account that does not exist.
         return codeOf(service->signInWithCredential({"Ann@example.org ", "secret1"}));
       },
       kUserNotFound},
      {"reset of nobody", [&] { return codeOf(service->sendPasswordResetEmail("x@example.org")); },
       kUserNotFound},
      {"profile signed out", [&] { return codeOf(service->updateProfile("Ann", "")); },
       kNotSignedIn},
      {"verification signed out", [&] { return codeOf(service->sendEmailVerification()); },
       kNotSignedIn},
      {"unknown reset token",
       [&] { return codeOf(service->confirmPasswordReset("00", "secret9")); }, kInvalidToken},
      // Six characters in twelve bytes are enough; the address in other case is another account.
      {"six two-byte characters",
       [&] {
         return codeOf(service->createUser("ann@example.org",
                                           "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));
       },
       0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.run(), c.code) << c.what;
  // A refused registration signs nobody in and writes no mail.
  EXPECT_EQ(service->currentUser()->email, "ann@example.org");
  // The reset for an unknown address and the verification asked for while signed out must leave no
  // mail either.
  EXPECT_TRUE(outbox().empty());
}

TEST_F(EmbeddedAuthTest, TheSignedInUserOutlivesTheServiceUntilSignOut) {
  auto created = service->createUser("c@example.org", "secret1");
  ASSERT_EQ(codeOf(created), 0);
  EXPECT_EQ(created->result().email, "c@example.org");
  auto updated = service->updateProfile("Cleo", "https://example.org/c.png");
  ASSERT_EQ(codeOf(updated), 0);
  EXPECT_EQ(service->currentUser()->displayName, "Cleo");

  // Nothing in memory carries over, so the user and the changed profile must be read back from the
  // folder.
  restart();
  ASSERT_TRUE(service->currentUser());
  EXPECT_EQ(service->currentUser()->displayName, "Cleo");
  EXPECT_EQ(service->currentUser()->photoUrl, "https://example.org/c.png");
  // modeOf answers 07777 for a file it cannot stat, so these three lines also fail when a file is
  // missing. The write-ahead log can hold account rows that are not yet in the database file, so
  // it needs the same narrow mode.
  EXPECT_EQ(modeOf(folder / "session"), 0600u);
  EXPECT_EQ(modeOf(folder / "accounts.db"), 0600u);
  EXPECT_EQ(modeOf(folder / "accounts.db-wal"), 0600u);

  ASSERT_EQ(codeOf(service->signOut()), 0);
  EXPECT_FALSE(service->currentUser());
  // Signing out has to reach the disk too, or the restarted service would bring the user back.
  restart();
  EXPECT_FALSE(service->currentUser());
  // Signing in again replaces the session; the old token is no longer any good.
  ASSERT_EQ(codeOf(service->signInWithCredential({"c@example.org", "secret1"})), 0);
  EXPECT_EQ(service->currentUser()->displayName, "Cleo");
}

TEST_F(EmbeddedAuthTest, AStoredHashCarriesTheInteractiveParameters) {
  // A subfolder gives this service a store of its own, apart from the fixture's store with its
  // minimum-cost hashes.
  auto options = quickOptions(folder / "interactive", clock);
  options.limits = PasswordLimits::interactive();
  auto strong = readyService(options);
  ASSERT_EQ(codeOf(strong->createUser("d@example.org", "secret1")), 0);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((folder / "interactive/accounts.db").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT password_hash FROM users", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  // The text belongs to the statement and dies when it is finalized, so it is copied first.
  std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  // The memory figure is in KiB: 65536 KiB is 64 MiB, with two passes and one lane. The libsodium
  // call after it returns 0 only when the hash was made with exactly the limits passed in, so the
  // two checks confirm each other.
  EXPECT_TRUE(hash.starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << hash;
  EXPECT_EQ(crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                           crypto_pwhash_MEMLIMIT_INTERACTIVE),
            0);
}

TEST(EmbeddedAuthStore, CheckSaysWhatIsWrongAndRepairMendsIt) {
  kalimba::testing::TempFolder folder{"auth-store"};
  FakeAuthClock clock;
  auto db = folder / "accounts.db";
  // Each check and each repair makes a new service, so the answer comes from the files as they are
  // now and not from what an earlier service remembered.
  auto check = [&] {
    return makeEmbeddedAuthService(quickOptions(folder.path(), clock))->checkDependencies();
  };
  auto repair = [&] {
    auto service = makeEmbeddedAuthService(quickOptions(folder.path(), clock));
    auto op = service->fixDependencies();
    // The repair has finished by this point because it ran inline. A failed one has no result to
    // read, so it is turned into a status that none of the expectations below accept.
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
  ASSERT_EQ(
      crypto_pwhash_str(hash, "secret1", 7, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
      0);
  // The hash is made by libsodium directly and user_version is set to 1, so the store owes nothing
  // to the service under test.
  runSql(
      db,
      std::string(
          "CREATE TABLE users (id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
          " password_hash TEXT NOT NULL, display_name TEXT NOT NULL DEFAULT '',"
          " photo_url TEXT NOT NULL DEFAULT '', email_verified INTEGER NOT NULL DEFAULT 0);"
          "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL);"
          "INSERT INTO users (email, password_hash, display_name) VALUES ('old@example.org', '") +
          hash + "', 'Old'); PRAGMA user_version = 1;");
  // SQLite creates the file with the process's default mode, and a store that others can read is
  // reported as invalid, as shown further down. Narrowing it leaves the old version as the only
  // thing to find.
  std::filesystem::permissions(db, std::filesystem::perms::owner_read |
                                       std::filesystem::perms::owner_write);
  EXPECT_EQ(check(), DependencyStatus::UnavailableUpdaterequired);
  EXPECT_EQ(repair(), DependencyStatus::Available);
  {
    // The block ends this service before the file is changed again. The old schema has no table or
    // column for resets, so a reset is requested here as well as a sign-in.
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
  EXPECT_EQ(codeOf(makeEmbeddedAuthService(quickOptions(folder.path(), clock))
                       ->signInWithCredential({"old@example.org", "secret1"})),
            0);

  // A newer build's store, and a file that is no database: kept aside, a new store made.
  runSql(db, "PRAGMA user_version = 99;");
  // An older version can be migrated and asks for an update, but one above the known range is
  // invalid: 1 gave UnavailableUpdaterequired, 99 does not.
  EXPECT_EQ(check(), DependencyStatus::UnavailableInvalid);
  std::filesystem::remove_all(folder.path());
  std::filesystem::create_directories(folder.path());
  {
    // The block closes the stream, so the bytes are on file before the check opens it.
    std::ofstream junk(db);
    junk << "this is not a database, but it is long enough to look like a file header......";
  }
  std::filesystem::permissions(db, std::filesystem::perms::owner_read |
                                       std::filesystem::perms::owner_write);
  EXPECT_EQ(check(), DependencyStatus::UnavailableInvalid);
  EXPECT_EQ(repair(), DependencyStatus::Available);
  // The repair moves the unreadable file aside under a new name instead of deleting it, so its
  // contents can still be examined.
  EXPECT_TRUE(std::filesystem::exists(folder / "accounts.db.broken"));

  // Operations on a store that was never made fail as storage failures, not crashes.
  kalimba::testing::TempFolder empty{"auth-empty"};
  // fixDependencies is deliberately not called here, so the folder holds no store.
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
  // One second short of the hour the token still works. The weak password is tried first to show
  // that a refused reset does not use the token up.
  clock.advance(3599);
  EXPECT_EQ(codeOf(service->confirmPasswordReset(token, "short")), kWeakPassword);
  ASSERT_EQ(codeOf(service->confirmPasswordReset(token, "secret2")), 0);
  // The reset ended the account's sessions, this one's included.
  EXPECT_FALSE(service->currentUser());
  EXPECT_EQ(codeOf(service->confirmPasswordReset(token, "secret3")), kInvalidToken);
  EXPECT_EQ(codeOf(service->signInWithCredential({"f@example.org", "secret1"})), kWrongPassword);
  EXPECT_EQ(codeOf(service->signInWithCredential({"f@example.org", "secret2"})), 0);

  ASSERT_EQ(codeOf(service->sendPasswordResetEmail("f@example.org")), 0);
  auto late = resetToken();
  // The first reset mail is still in the outbox, so this makes sure the newer one was read.
  ASSERT_NE(late, token);
  // Exactly 3600 seconds is already too late: the token lives for less than an hour, counted from
  // the request.
  clock.advance(3600);
  EXPECT_EQ(codeOf(service->confirmPasswordReset(late, "secret4")), kInvalidToken);
}

TEST_F(EmbeddedAuthTest, RepeatedWrongPasswordsSlowTheAccountDown) {
  ASSERT_EQ(codeOf(service->createUser("g@example.org", "secret1")), 0);
  ASSERT_EQ(codeOf(service->createUser("h@example.org", "secret1")), 0);
  // Five failures are answered normally, but the fifth starts a wait of one second, during which
  // the password is not judged at all.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "wrong!"})), kWrongPassword);
  // Even the right password waits now; other accounts do not.
  EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "secret1"})), kTooManyAttempts);
  EXPECT_EQ(codeOf(service->signInWithCredential({"h@example.org", "secret1"})), 0);
  clock.advance(1);
  // The second has passed, so this attempt is judged again. Being the sixth failure it starts a
  // wait of two seconds: after one second the right password is still refused, after two it works.
  // Attempts refused during a wait do not lengthen it.
  EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "wrong!"})), kWrongPassword);
  // The wait doubles with each failure past the free ones.
  clock.advance(1);
  EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "secret1"})), kTooManyAttempts);
  clock.advance(1);
  EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "secret1"})), 0);
  // A success clears the count.
  EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "wrong!"})), kWrongPassword);
  // Had the earlier failures still counted, the wrong password just before would have started
  // another wait and this would be refused.
  EXPECT_EQ(codeOf(service->signInWithCredential({"g@example.org", "secret1"})), 0);
}

TEST_F(EmbeddedAuthTest, PushMessagingHandsTheTokenOnceAndInboxFilesInOrder) {
  std::vector<std::string> tokens;
  std::vector<PushMessage> messages;
  auto& push = service->messaging();
  push.onTokenReceived([&](const std::string& token) { tokens.push_back(token); });
  push.onMessageReceived([&](const PushMessage& m) { messages.push_back(m); });
  {
    // File 2 is written before file 1, so arriving in order means going by name, not by age. The
    // two also differ in line ends, CRLF and LF, and both must parse; the unknown header is
    // skipped.
    std::ofstream(folder / "inbox/2.msg") << "From: second\r\n\r\nbody two";
    std::ofstream(folder / "inbox/1.msg")
        << "From: first\x1b[31m\nX-Other: y\n\nline one\nline two";
    std::ofstream(folder / "inbox/3.msg.part") << "From: unfinished\n\n";
  }
  push.deliver();
  // The second call must bring nothing new: the token was already handed over and the delivered
  // files are gone.
  push.deliver();
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].size(), 64u);
  ASSERT_EQ(messages.size(), 2u);
  // The sender as it came: escaping it is the logger's business.
  EXPECT_EQ(messages[0].from, "first\x1b[31m");
  EXPECT_EQ(messages[0].body, "line one\nline two");
  EXPECT_EQ(messages[1].from, "second");
  EXPECT_FALSE(std::filesystem::exists(folder / "inbox/1.msg"));
  // A name that does not end in .msg is left alone, so a sender can write under another name and
  // rename the file when it is complete.
  EXPECT_TRUE(std::filesystem::exists(folder / "inbox/3.msg.part"));

  // A handler added later gets the same token at its first delivery.
  push.onTokenReceived([&](const std::string& token) { tokens.push_back(token); });
  push.deliver();
  // Two in total, not three: the first handler is not called again for a token it already has.
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[1], tokens[0]);

  // A file dropped later arrives within a quarter of a second of frames.
  std::ofstream(folder / "inbox/4.msg") << "From: later\n\nbody four";
  // At 60 frames a second, 15 calls make the quarter second. A single call may not be enough,
  // since deliver need not look into the folder every time.
  for (int frame = 0; frame < 15; ++frame)
    push.deliver();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2].from, "later");
}

// Every file the service leaves, its log and the store's write-ahead log hold no password; a
// session token only in the session file, a reset token only in its mail.
TEST_F(EmbeddedAuthTest, SecretsAppearNowhereButWhereTheyBelong) {
  // The capture starts before the first operation, so that it sees every line logged from there
  // on.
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
  // The first token is saved before the next sign-in replaces it. After that it should be found
  // nowhere, not even in the session file.
  session = session.substr(0, session.find('\n'));
  ASSERT_EQ(session.size(), 64u);
  ASSERT_EQ(codeOf(service->signInWithCredential({"s@example.org", password})), 0);
  auto secondSession = kalimba::testing::readTextFile(folder / "session").substr(0, 64);
  ASSERT_EQ(codeOf(service->confirmPasswordReset(reset, newPassword)), 0);
  // The log must exist at this point, or the first scan would pass without having looked at it.
  ASSERT_TRUE(std::filesystem::exists(folder / "accounts.db-wal"));

  auto check = [&](const char* when) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      if (!entry.is_regular_file())
        continue;
      auto text = kalimba::testing::readTextFile(entry.path());
      auto name = entry.path().filename().string();
      for (const auto& secret : {password, newPassword, std::string("wrong-password-4417")})
        EXPECT_EQ(text.find(secret), std::string::npos) << when << ": a password in " << name;
      EXPECT_EQ(text.find(session), std::string::npos) << when << ": the session token in " << name;
      // The second token may stand in the session file, and likewise the reset token below in the
      // outbox folder; anywhere else either one counts as a leak.
      if (name != "session") {
        EXPECT_EQ(text.find(secondSession), std::string::npos)
            << when << ": a session token in " << name;
      }
      if (entry.path().parent_path().filename() != "outbox") {
        EXPECT_EQ(text.find(reset), std::string::npos) << when << ": the reset token in " << name;
      }
    }
    for (const auto& line : log.lines())
      for (const auto& secret : {password, newPassword, session, secondSession, reset})
        EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
  };
  check("running");
  // Closing the store lets SQLite move the log's contents into the database file, so the second
  // scan looks at the data in its other resting place.
  service.reset();
  check("closed");
}

} // namespace
} // namespace kalimba::auth
