#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/auth/auth_service.h"
#include "platform/auth/auth_support.h"

namespace kalimba::auth {

// The cost of an argon2id password hash. Stored hashes carry their own parameters, so a store
// made with one setting still checks passwords hashed with another.
struct PasswordLimits {
  unsigned long long opsLimit = 0;
  std::size_t memLimit = 0;

  // The interactive setting: the service's default.
  static PasswordLimits interactive();
  // The cheapest the hash allows: for tests only.
  static PasswordLimits minimum();
};

// The time the service reads for token expiry and for slowing down sign-ins.
using AuthClock = std::function<std::chrono::system_clock::time_point()>;

struct EmbeddedAuthOptions {
  // Holds accounts.db, the session file, outbox/ and inbox/.
  std::filesystem::path dataFolder;
  PasswordLimits limits = PasswordLimits::interactive();
  // Worker threads that hash passwords and do the store's work; 0 runs every operation on the
  // calling thread, so it is complete when the call returns.
  int hashThreads = 2;
  // Null: the system clock.
  AuthClock clock;
  // What the account keeps of songs, and the loader's check of each song put.
  SongLimits songLimits;
  SongValidator validateSong;
};

// The service with accounts in SQLite in the data folder (<data>/accounts.db, mode 0600). The
// signed-in user is kept in <data>/session between runs; mail is written as .eml files into
// <data>/outbox/; files dropped into <data>/inbox/ are delivered as push messages.
std::shared_ptr<AuthService> makeEmbeddedAuthService(const EmbeddedAuthOptions& options);

} // namespace kalimba::auth
