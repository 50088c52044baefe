#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/auth/account_store.h"
#include "tests/platform/auth/auth_test_support.h"
#include "tests/support/postgres_test_server.h"

namespace kalimba::auth {
namespace {

// Two stores on one PostgreSQL database (two servers), four threads each, all putting one song
// on the revisions 0, 1, 2, ... as fast as they can: each revision is taken by one put only,
// however the puts of the two stores' connections interleave, and none is lost.
TEST(AccountStoreThreads, RacingPutsOnTwoStoresTakeEachRevisionOnce) {
  testing::FakeAuthClock clock;
  auto database = kalimba::testing::PostgresTestServer::shared().newDatabase();
  std::array<std::unique_ptr<AccountStore>, 2> stores;
  for (auto& store : stores) {
    store = std::make_unique<AccountStore>(database, PasswordLimits::minimum(), clock.clock());
    store->repair();
  }
  auto token = stores[0]->createUser("ada@example.org", "correct horse", "Ada").token;
  constexpr int kRevisions = 40;
  std::array<std::atomic<int>, kRevisions> taken{};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      auto& store = *stores[static_cast<std::size_t>(t % 2)];
      for (int base = 0; base < kRevisions; ++base) {
        try {
          store.putSong(token, "race.json", "from " + std::to_string(t), base);
          ++taken[static_cast<std::size_t>(base)];
        } catch (const AuthError& e) {
          if (e.code() != kSongConflict)
            ++failures;
        }
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(failures.load(), 0);
  int total = 0;
  for (int base = 0; base < kRevisions; ++base) {
    EXPECT_LE(taken[static_cast<std::size_t>(base)].load(), 1) << "revision " << base;
    total += taken[static_cast<std::size_t>(base)].load();
  }
  EXPECT_EQ(stores[1]->getSong(token, "race.json").revision, total);
}

} // namespace
} // namespace kalimba::auth
