/*
 * Syncs settings from several devices through a real account server on loopback and checks which
 * value wins for each key. A device is a signed-in service plus a folder holding its sync file.
 * Expectations build on what earlier syncs left on the account, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/auth/auth_server.h"
#include "platform/auth/remote_auth_service.h"
#include "platform/auth/settings_sync.h"
#include "tests/platform/auth/auth_test_support.h"

namespace kalimba::auth {
namespace {

using testing::codeOf;
using testing::FakeAuthClock;
using testing::quietServerOptions;
using testing::signedInDevice;
using Values = SettingsSync::Values;

// The account server on loopback, and devices (data folders) signed in to it.
class SettingsSyncTest : public ::testing::Test {
protected:
  SettingsSyncTest() { start(); }

  // The first start asks for port 0 and keeps the port it got, so a restart answers at the same
  // address with the same data. Reset the old server first: the new one is built before the
  // assignment releases it.
  void start() {
    auto options = quietServerOptions(folder.path(), clock);
    options.port = port;
    server = std::make_unique<AuthServer>(options);
    port = server->port();
  }

  std::shared_ptr<AuthService> device(const std::string& name, const std::string& email) {
    return signedInDevice(server->url(), folder / name, email);
  }
  SettingsSync::Report sync(const std::shared_ptr<AuthService>& service, const std::string& name,
                            const Values& local) {
    return SettingsSync(service, folder / name / "settings-sync.json").run(local);
  }

  kalimba::testing::TempFolder folder{"settings-sync"};
  FakeAuthClock clock;
  int port = 0;
  std::unique_ptr<AuthServer> server;
};

TEST_F(SettingsSyncTest, ChangesOnBothDevicesMergeKeyByKeyAndNoneIsLost) {
  auto a = device("a", "me@example.org");
  auto b = device("b", "me@example.org");
  EXPECT_EQ(sync(a, "a", {{"Gesture", 1}, {"Tuning", 2}}).values,
            (Values{{"Gesture", 1}, {"Tuning", 2}}));
  // A new device takes the account's settings, saying which of its own they replace.
  auto joined = sync(b, "b", {{"Gesture", 0}, {"WaitUser", 1}});
  // Gesture is on both sides, so the account's 1 replaces b's 0 and gives the one report line;
  // WaitUser is only on b and is added.
  EXPECT_EQ(joined.values, (Values{{"Gesture", 1}, {"Tuning", 2}, {"WaitUser", 1}}));
  EXPECT_EQ(joined.lines.size(), 1u);

  // Different keys changed on each side, one of them offline: both changes stay.
  EXPECT_EQ(sync(b, "b", {{"Gesture", 1}, {"Tuning", 3}, {"WaitUser", 1}}).state,
            SongSync::State::Synced);
  server.reset();
  const Values offline = {{"Gesture", 2}, {"Tuning", 2}, {"WaitUser", 1}};
  auto away = sync(a, "a", offline);
  EXPECT_EQ(away.state, SongSync::State::Pending);
  EXPECT_EQ(away.values, offline);
  start();
  a = device("a", "me@example.org");
  // Since a's last completed sync (Gesture 1, Tuning 2) only Gesture changed here, so its 2 is
  // kept, while b's Tuning 3 replaces the untouched 2.
  EXPECT_EQ(sync(a, "a", offline).values, (Values{{"Gesture", 2}, {"Tuning", 3}, {"WaitUser", 1}}));

  // One key changed on both: this device's value is kept and the other named.
  EXPECT_EQ(sync(b, "b", {{"Gesture", 6}, {"Tuning", 3}, {"WaitUser", 1}}).values.at("Gesture"), 6);
  auto both = sync(a, "a", {{"Gesture", 5}, {"Tuning", 3}, {"WaitUser", 1}});
  EXPECT_EQ(both.values.at("Gesture"), 5);
  ASSERT_EQ(both.lines.size(), 1u);
  EXPECT_NE(both.lines[0].find("Gesture is 6 on the account"), std::string::npos) << both.lines[0];
  // 6 is what b last synced, so it counts as unchanged and gives way to a's 5.
  EXPECT_EQ(sync(b, "b", {{"Gesture", 6}, {"Tuning", 3}, {"WaitUser", 1}}).values.at("Gesture"), 5);
}

TEST_F(SettingsSyncTest, EachAccountHasItsOwnAndTheServiceTakesOnlyKeyIntegerLines) {
  auto a = device("a", "me@example.org");
  sync(a, "a", {{"Gesture", 1}});
  auto other = device("other", "you@example.org");
  auto theirs = other->getSettings();
  ASSERT_EQ(codeOf(theirs), 0);
  EXPECT_EQ(theirs->result().revision, 0);
  EXPECT_EQ(theirs->result().text, "");
  // In turn: no equals sign, an empty key, a value that is no number, a space in the key, a value
  // beyond 32 bits.
  for (const char* text : {"Gesture", "=1\n", "Gesture=one\n", "bad key=1\n", "Big=99999999999\n"})
    EXPECT_EQ(codeOf(other->putSettings(text, 0)), kInvalidSettings) << text;
  // Revision 0 still fits, so the refused texts did not advance it; after this put it is stale.
  EXPECT_EQ(codeOf(other->putSettings("Gesture=2\nTuning=-1\n", 0)), 0);
  EXPECT_EQ(codeOf(other->putSettings("Gesture=3\n", 0)), kSongConflict);
  EXPECT_EQ(a->getSettings()->result().text, "Gesture=1\n");
}

} // namespace
} // namespace kalimba::auth
