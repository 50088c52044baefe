#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/auth/account_store.h"
#include "platform/auth/auth_server.h"
#include "platform/auth/remote_auth_service.h"
#include "platform/auth/settings_sync.h"
#include "platform/auth/song_sync.h"
#include "tests/platform/auth/auth_test_support.h"

namespace kalimba::auth {
namespace {

using testing::braceSongs;
using testing::codeOf;
using testing::FakeAuthClock;
using testing::quietServerOptions;
using testing::signedInDevice;
using State = SongSync::State;

// One account server on loopback and devices, each a data folder of its own with the HTTP
// client (operations complete on the calling thread), that sync their songs with it.
class SongSyncTest : public ::testing::Test {
protected:
  struct Device {
    std::filesystem::path data;
    std::shared_ptr<AuthService> service;

    SongSync::Report sync() const {
      return SongSync(service, {data / "songs", data / "songs-sync.json", braceSongs}).run();
    }
    void write(const std::string& name, const std::string& text) const {
      std::filesystem::create_directories(data / "songs");
      std::ofstream(data / "songs" / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
      return std::filesystem::exists(data / "songs" / name)
                 ? kalimba::testing::readTextFile(data / "songs" / name)
                 : "(none)";
    }
    void remove(const std::string& name) const { std::filesystem::remove(data / "songs" / name); }
  };

  SongSyncTest() { start(); }

  void start() {
    auto options = quietServerOptions(folder.path(), clock);
    options.port = port;
    options.validateSong = braceSongs;
    server = std::make_unique<AuthServer>(options);
    port = server->port();
  }
  void stop() { server.reset(); }

  // A device as it starts: its session, songs and journal are what its data folder holds.
  Device device(const std::string& name) const {
    RemoteAuthOptions options;
    options.serverUrl = "http://127.0.0.1:" + std::to_string(port);
    options.dataFolder = folder / name;
    options.threads = 0;
    return {folder / name, makeRemoteAuthService(options)};
  }
  Device signedIn(const std::string& name, const std::string& email) const {
    return {folder / name,
            signedInDevice("http://127.0.0.1:" + std::to_string(port), folder / name, email)};
  }

  kalimba::testing::TempFolder folder{"song-sync"};
  FakeAuthClock clock;
  int port = 0;
  std::unique_ptr<AuthServer> server;
};

// A device's service whose answers come only when the test hands them over, one at a time, as
// the page's come between frames: each call is made at once on the service underneath (which
// completes on the calling thread) and its outcome held.
class AnswersLater final : public AuthService {
public:
  explicit AnswersLater(std::shared_ptr<AuthService> inner) : inner_(std::move(inner)) {}

  // Completes the oldest call held; false when none is.
  bool answerOne() {
    if (held_.empty())
      return false;
    auto answer = std::move(held_.front());
    held_.pop_front();
    answer();
    return true;
  }
  std::size_t held() const { return held_.size(); }

  DependencyStatus checkDependencies() override { return inner_->checkDependencies(); }
  OperationPtr<DependencyStatus> fixDependencies() override { return inner_->fixDependencies(); }
  std::optional<User> currentUser() const override { return inner_->currentUser(); }
  OperationPtr<Unit> signOut() override { return inner_->signOut(); }
  using AuthService::createUser;
  OperationPtr<User> createUser(const std::string& email, const std::string& password,
                                const std::string& name) override {
    return inner_->createUser(email, password, name);
  }
  OperationPtr<Unit> sendEmailVerification() override { return inner_->sendEmailVerification(); }
  OperationPtr<User> updateProfile(const std::string& name, const std::string& photo) override {
    return inner_->updateProfile(name, photo);
  }
  OperationPtr<User> signInWithCredential(const Credential& credential) override {
    return inner_->signInWithCredential(credential);
  }
  OperationPtr<Unit> sendPasswordResetEmail(const std::string& email) override {
    return inner_->sendPasswordResetEmail(email);
  }
  OperationPtr<Unit> confirmPasswordReset(const std::string& token,
                                          const std::string& password) override {
    return inner_->confirmPasswordReset(token, password);
  }
  PushMessaging& messaging() override { return inner_->messaging(); }

  OperationPtr<std::vector<SongRecord>> listSongs() override { return later(inner_->listSongs()); }
  OperationPtr<SongRecord> getSong(const std::string& name) override {
    return later(inner_->getSong(name));
  }
  OperationPtr<SongRecord> putSong(const std::string& name, const std::string& text,
                                   long long base) override {
    return later(inner_->putSong(name, text, base));
  }
  OperationPtr<SongRecord> deleteSong(const std::string& name, long long base) override {
    return later(inner_->deleteSong(name, base));
  }
  OperationPtr<SongRecord> getSettings() override { return later(inner_->getSettings()); }
  OperationPtr<SongRecord> putSettings(const std::string& text, long long base) override {
    return later(inner_->putSettings(text, base));
  }

private:
  template <class T> OperationPtr<T> later(OperationPtr<T> answered) {
    auto op = std::make_shared<Operation<T>>();
    held_.push_back([op, answered] {
      if (answered->state() == OperationState::Succeeded)
        op->succeed(answered->result());
      else if (answered->state() == OperationState::Failed)
        op->fail(answered->error());
      else
        op->cancel();
    });
    return op;
  }

  std::shared_ptr<AuthService> inner_;
  std::deque<std::function<void()>> held_;
};

TEST_F(SongSyncTest, EditsOnTwoDevicesOneOfThemOfflineKeepBothVersions) {
  auto a = signedIn("a", "me@example.org");
  auto b = signedIn("b", "me@example.org");
  a.write("tune.json", "{1}");
  EXPECT_EQ(a.sync().state, State::Synced);
  EXPECT_EQ(b.sync().state, State::Synced);
  EXPECT_EQ(b.read("tune.json"), "{1}");

  // a edits while the service is away; the edit waits in its folder, across a restart of a.
  stop();
  a.write("tune.json", "{a}");
  auto offline = a.sync();
  EXPECT_EQ(offline.state, State::Pending);
  EXPECT_EQ(offline.pending, 1u);
  start();
  b.write("tune.json", "{b}");
  EXPECT_EQ(b.sync().state, State::Synced);

  a = device("a");
  auto back = a.sync();
  EXPECT_EQ(back.state, State::Synced);
  EXPECT_EQ(back.pending, 0u);
  EXPECT_EQ(a.read("tune.json"), "{a}");
  EXPECT_EQ(a.read("tune (from the account).json"), "{b}");
  EXPECT_EQ(b.sync().state, State::Synced);
  EXPECT_EQ(b.read("tune.json"), "{a}");
  EXPECT_EQ(b.read("tune (from the account).json"), "{b}");
  // Nothing more to do on either side.
  EXPECT_TRUE(a.sync().lines.empty());
  EXPECT_TRUE(b.sync().lines.empty());
}

TEST_F(SongSyncTest, ADeletionGivesWayToAnEditItHadNotSeen) {
  auto a = signedIn("a", "me@example.org");
  auto b = signedIn("b", "me@example.org");
  a.write("one.json", "{1}");
  a.write("two.json", "{2}");
  a.sync();
  b.sync();

  // one: deleted on a, edited on b first. two: deleted on a first, edited on b.
  a.remove("one.json");
  b.write("one.json", "{b1}");
  b.sync();
  a.remove("two.json");
  a.sync();
  EXPECT_EQ(a.read("one.json"), "{b1}");
  EXPECT_EQ(a.read("two.json"), "(none)");
  b.write("two.json", "{b2}");
  b.sync();
  EXPECT_EQ(b.read("two.json"), "{b2}");
  a.sync();
  EXPECT_EQ(a.read("two.json"), "{b2}");

  // A deletion nobody contradicts reaches the other device.
  b.remove("one.json");
  b.sync();
  EXPECT_EQ(a.read("one.json"), "{b1}");
  a.sync();
  EXPECT_EQ(a.read("one.json"), "(none)");
}

TEST_F(SongSyncTest, AnotherAccountSeesNoneAndAnEndedSessionKeepsTheChanges) {
  auto a = signedIn("a", "me@example.org");
  a.write("mine.json", "{mine}");
  a.write("bad.json", "no song");
  auto first = a.sync();
  EXPECT_EQ(first.state, State::Synced);
  EXPECT_EQ(first.pending, 1u); // the refused one
  auto other = signedIn("other", "you@example.org");
  other.write("yours.json", "{yours}");
  other.sync();
  EXPECT_EQ(other.read("mine.json"), "(none)");
  a.sync();
  EXPECT_EQ(a.read("yours.json"), "(none)");

  // The session ends unused; the edit made meanwhile waits for the next sign-in.
  clock.advance(AccountStore::kSessionIdleLifetime.count() + 1);
  a.write("mine.json", "{later}");
  auto ended = a.sync();
  EXPECT_EQ(ended.state, State::SignInNeeded);
  EXPECT_EQ(a.read("mine.json"), "{later}");
  a = signedIn("a", "me@example.org");
  EXPECT_EQ(a.sync().state, State::Synced);
  auto b = signedIn("b", "me@example.org");
  b.sync();
  EXPECT_EQ(b.read("mine.json"), "{later}");
  EXPECT_EQ(b.read("bad.json"), "(none)");
}

TEST_F(SongSyncTest, ANameFromTheAccountNeverLeavesTheFolder) {
  auto a = signedIn("a", "me@example.org");
  // What no service of ours takes, as a broken or hostile one might list it.
  testing::runSql(folder / "server/accounts.db",
                  "INSERT INTO songs (user_id, kind, name, revision, body) VALUES"
                  " (1, 0, '../evil.json', 1, '{}'), (1, 0, 'fine.json', 1, '{}');");
  auto report = a.sync();
  EXPECT_EQ(report.state, State::Synced);
  EXPECT_EQ(a.read("fine.json"), "{}");
  EXPECT_FALSE(std::filesystem::exists(a.data / "evil.json"));
  ASSERT_FALSE(report.lines.empty());
  EXPECT_NE(report.lines[0].find("refused a song of the account"), std::string::npos);
}

TEST(SongSyncCopyName, SaysWhereTheVersionCameFromWithinTheNameRules) {
  EXPECT_EQ(SongSync::copyName("tune.json", {}), "tune (from the account).json");
  EXPECT_EQ(SongSync::copyName("tune.json", {"tune (from the account).json"}),
            "tune (from the account 2).json");
  const auto longName = SongSync::copyName(std::string(75, 'x') + ".json", {});
  EXPECT_NO_THROW(checkSongName(longName));
  EXPECT_TRUE(longName.ends_with(" (from the account).json"));
}

// Where there are no threads a pass suspends at each call and goes on as its answer comes; it
// ends as a blocking one would, a conflict kept on both sides and the settings merged.
TEST_F(SongSyncTest, ASuspendedPassGoesOnAsEachAnswerComes) {
  auto a = signedIn("a", "me@example.org");
  auto b = signedIn("b", "me@example.org");
  a.write("tune.json", "{1}");
  a.sync();
  b.sync();
  a.write("tune.json", "{a}");
  b.write("tune.json", "{b}");
  b.sync();

  auto later = std::make_shared<AnswersLater>(a.service);
  SongSync songs(later,
                 {a.data / "songs", a.data / "songs-sync.json", braceSongs, CallWaiting::Suspend});
  auto pass = songs.pass();
  int answers = 0;
  while (!pass.done()) {
    ASSERT_EQ(later->held(), 1u) << "one call at a time, waited for";
    ASSERT_TRUE(later->answerOne());
    ++answers;
  }
  const auto report = pass.result();
  EXPECT_EQ(report.state, State::Synced);
  EXPECT_EQ(answers, 5) << "list, the refused put, the get, the copy's put, the put again";
  EXPECT_EQ(a.read("tune.json"), "{a}");
  EXPECT_EQ(a.read("tune (from the account).json"), "{b}");
  EXPECT_TRUE(a.sync().lines.empty()) << "the journal is the blocking pass's";

  SettingsSync settings(later, a.data / "settings-sync.json", CallWaiting::Suspend);
  auto merged = settings.pass({{"Tuning", 2}});
  while (!merged.done())
    ASSERT_TRUE(later->answerOne());
  const auto values = merged.result();
  EXPECT_EQ(values.state, State::Synced);
  EXPECT_EQ(values.values, (SettingsSync::Values{{"Tuning", 2}}));
}

} // namespace
} // namespace kalimba::auth
