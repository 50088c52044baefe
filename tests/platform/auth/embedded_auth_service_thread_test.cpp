#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/auth/auth_test_support.h"

namespace kalimba::auth {
namespace {

using testing::codeOf;
using testing::FakeAuthClock;
using testing::finished;
using testing::quickOptions;

// Operations started from several threads at once, run by the service's pool of four.
TEST(EmbeddedAuthThreads, ConcurrentOperationsOnThePoolKeepTheirAnswers) {
  kalimba::testing::TempFolder folder{"auth-threads"};
  FakeAuthClock clock;
  auto service = makeEmbeddedAuthService(quickOptions(folder.path(), clock, 4));

  // The repair runs on a worker while another thread keeps asking.
  std::atomic<bool> repaired{false};
  std::thread asker([&] {
    while (!repaired.load())
      (void)service->checkDependencies();
  });
  auto repair = service->fixDependencies();
  std::atomic<int> continuations{0};
  repair->then([&](const Operation<DependencyStatus>&) { ++continuations; });
  ASSERT_EQ(codeOf(finished(repair)), 0);
  EXPECT_EQ(repair->result(), DependencyStatus::Available);
  // The asker loops until this is set, so it must come before the join.
  repaired = true;
  asker.join();
  EXPECT_EQ(continuations.load(), 1);

  constexpr int kCallers = 8;
  std::vector<std::thread> callers;
  // All the inner vectors exist before the threads start, and each thread appends only to its own,
  // so no lock is needed.
  std::vector<std::vector<int>> codes(kCallers);
  std::atomic<int> sameAddressWins{0};
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&, i] {
      auto email = "user" + std::to_string(i) + "@example.org";
      auto& mine = codes[static_cast<std::size_t>(i)];
      mine.push_back(codeOf(finished(service->createUser(email, "secret1"))));
      mine.push_back(codeOf(finished(service->signInWithCredential({email, "wrong!"}))));
      mine.push_back(codeOf(finished(service->signInWithCredential({email, "secret1"}))));
      mine.push_back(codeOf(finished(service->sendPasswordResetEmail(email))));
      (void)service->currentUser();
      // Everyone wants the same address: one gets it.
      if (codeOf(finished(service->createUser("shared@example.org", "secret1"))) == 0)
        ++sameAddressWins;
    });
  }
  for (auto& t : callers)
    t.join();
  for (const auto& mine : codes)
    EXPECT_EQ(mine, (std::vector<int>{0, kWrongPassword, 0, 0}));
  EXPECT_EQ(sameAddressWins.load(), 1);
  // Which user is signed in depends on who finished last, so only the presence of one is checked.
  EXPECT_TRUE(service->currentUser());
}

// Wrong passwords for one account from many threads at once: no more guesses get to the hash
// than a serial caller gets.
TEST(EmbeddedAuthThreads, ParallelGuessesAreCountedBeforeTheyAreHashed) {
  kalimba::testing::TempFolder folder{"auth-guesses"};
  FakeAuthClock clock;
  auto options = quickOptions(folder.path(), clock, 8);
  auto service = makeEmbeddedAuthService(options);
  ASSERT_EQ(codeOf(finished(service->fixDependencies())), 0);
  ASSERT_EQ(codeOf(finished(service->createUser("g@example.org", "secret1"))), 0);
  std::vector<OperationPtr<User>> guesses;
  for (int i = 0; i < 40; ++i)
    guesses.push_back(service->signInWithCredential({"g@example.org", "wrong!"}));
  int wrong = 0;
  for (const auto& guess : guesses)
    wrong += codeOf(finished(guess)) == kWrongPassword;
  EXPECT_EQ(wrong, 5);
}

} // namespace
} // namespace kalimba::auth
