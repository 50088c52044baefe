#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

#include "platform/auth/account_store.h"
#include "platform/auth/auth_server.h"
#include "platform/auth/remote_auth_service.h"
#include "tests/platform/auth/auth_test_support.h"
#include "tests/support/postgres_test_server.h"

namespace kalimba::auth {
namespace {

using testing::codeOf;
using testing::FakeAuthClock;

// Two servers on one PostgreSQL database, and a device whose every call goes to the other server
// than the one before: the device's session, its songs and every count the throttles keep must
// be the database's, not a server's.
struct TwoServers {
  kalimba::testing::TempFolder folder{"account-servers"};
  FakeAuthClock clock;
  std::string database = kalimba::testing::PostgresTestServer::shared().newDatabase();
  std::array<std::unique_ptr<AuthServer>, 2> servers;
  int next = 0;

  TwoServers() {
    for (auto& server : servers) {
      AuthServerOptions options;
      options.database = database;
      options.outbox = folder / "outbox";
      options.limits = PasswordLimits::minimum();
      options.threads = 2;
      options.clock = clock.clock();
      options.log = [](const std::string&) {};
      server = std::make_unique<AuthServer>(options);
    }
  }
  // The device (its session file in device/), speaking to the server after the last one. Behind
  // a load balancer it would know one address; here its session file is moved to the other
  // server's, which is what the device keeps it for.
  std::shared_ptr<AuthService> device() {
    const auto& from = servers[static_cast<std::size_t>((next + 1) % 2)]->url();
    const auto& to = servers[static_cast<std::size_t>(next++ % 2)]->url();
    auto session = folder / "device/remote-session";
    auto text = kalimba::testing::readTextFile(session);
    if (auto at = text.find(from); at != std::string::npos) {
      text.replace(at, from.size(), to);
      std::ofstream(session, std::ios::binary | std::ios::trunc) << text;
    }
    RemoteAuthOptions options;
    options.serverUrl = to;
    options.dataFolder = folder / "device";
    options.threads = 0;
    return makeRemoteAuthService(options);
  }
  std::string resetToken() { return testing::newestResetToken(folder / "outbox"); }
};

TEST(TwoAccountServers, OnOneDatabaseAnswerAsOneService) {
  TwoServers s;
  const std::string password = "first-secret-8841";
  ASSERT_EQ(codeOf(s.device()->createUser("ada@example.org", password)), 0);
  ASSERT_EQ(codeOf(s.device()->updateProfile("Ada", "")), 0);
  auto user = s.device()->currentUser();
  ASSERT_TRUE(user);
  EXPECT_EQ(user->displayName, "Ada");
  EXPECT_EQ(codeOf(s.device()->sendEmailVerification()), 0);

  // Songs: each server sees the other's revisions and refuses a change on an old one.
  auto put = s.device()->putSong("tune.json", "{}", 0);
  ASSERT_EQ(codeOf(put), 0) << put->result().name;
  EXPECT_EQ(put->result().revision, 1);
  EXPECT_EQ(codeOf(s.device()->putSong("tune.json", "{}", 0)), kSongConflict);
  EXPECT_EQ(s.device()->putSong("tune.json", "{ }", 1)->result().revision, 2);
  EXPECT_EQ(s.device()->getSong("tune.json")->result().text, "{ }");
  EXPECT_EQ(codeOf(s.device()->deleteSong("tune.json", 1)), kSongConflict);
  EXPECT_TRUE(s.device()->deleteSong("tune.json", 2)->result().deleted);
  auto list = s.device()->listSongs();
  ASSERT_EQ(codeOf(list), 0);
  ASSERT_EQ(list->result().size(), 1u);
  EXPECT_TRUE(list->result()[0].deleted);
  EXPECT_EQ(s.device()->putSettings("volume=3\n", 0)->result().revision, 1);
  EXPECT_EQ(s.device()->getSettings()->result().text, "volume=3\n");

  // A lockout earned on both servers holds on both.
  ASSERT_EQ(codeOf(s.device()->signOut()), 0);
  EXPECT_EQ(codeOf(s.device()->createUser("ADA@example.org", password)), kEmailInUse);
  for (int i = 0; i < AccountStore::kFreeFailures; ++i)
    EXPECT_EQ(codeOf(s.device()->signInWithCredential({"ada@example.org", "wrong-secret"})),
              kWrongPassword)
        << i;
  for (int server = 0; server < 2; ++server)
    EXPECT_EQ(codeOf(s.device()->signInWithCredential({"ada@example.org", password})),
              kTooManyAttempts)
        << server;
  s.clock.advance(2);
  ASSERT_EQ(codeOf(s.device()->signInWithCredential({"ada@example.org", password})), 0);
  EXPECT_EQ(s.device()->getSettings()->result().revision, 1);

  // A reset asked of one server is confirmed on the other, once, and ends the session on both.
  ASSERT_EQ(codeOf(s.device()->sendPasswordResetEmail("ada@example.org")), 0);
  auto token = s.resetToken();
  ASSERT_EQ(codeOf(s.device()->confirmPasswordReset(token, "second-secret-1902")), 0);
  EXPECT_EQ(codeOf(s.device()->confirmPasswordReset(token, "third-secret-7713")), kInvalidToken);
  EXPECT_EQ(codeOf(s.device()->getSettings()), kNotSignedIn);
  EXPECT_EQ(codeOf(s.device()->getSettings()), kNotSignedIn);
  EXPECT_EQ(codeOf(s.device()->signInWithCredential({"ada@example.org", password})),
            kWrongPassword);
  EXPECT_EQ(codeOf(s.device()->signInWithCredential({"ada@example.org", "second-secret-1902"})), 0);
}

TEST(TwoAccountServers, APostgresStoreWithoutAMailFolderIsRefused) {
  FakeAuthClock clock;
  AuthServerOptions options;
  options.database = kalimba::testing::PostgresTestServer::shared().newDatabase();
  options.log = [](const std::string&) {};
  try {
    AuthServer server(options);
    ADD_FAILURE() << "the server started";
  } catch (const AuthError& e) {
    EXPECT_EQ(e.code(), kInvalidArgument);
  }
}

} // namespace
} // namespace kalimba::auth
