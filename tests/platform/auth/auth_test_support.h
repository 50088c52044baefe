#pragma once

// What the account tests share: a service on a fresh store with the cheapest hashes and a clock
// the test moves, and reading the error code of a failed operation.

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/auth/auth_server.h"
#include "platform/auth/embedded_auth_service.h"
#include "platform/auth/remote_auth_service.h"
#include "tests/support/temp_folder.h"

namespace kalimba::auth::testing {

// The error code of a finished operation: 0 for success, -1 for a cancellation or an error of
// another type.
template <class T> int codeOf(const OperationPtr<T>& op) {
  if (op->state() == OperationState::Succeeded)
    return 0;
  if (op->state() != OperationState::Failed)
    return -1;
  try {
    std::rethrow_exception(op->error());
  } catch (const AuthError& e) {
    return e.code();
  } catch (...) {
    return -1;
  }
}

// Waits for an operation run by worker threads (tests that run inline find it done).
template <class T> const OperationPtr<T>& finished(const OperationPtr<T>& op) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!op->done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  return op;
}

struct FakeAuthClock {
  std::shared_ptr<std::atomic<long long>> seconds =
      std::make_shared<std::atomic<long long>>(1'800'000'000);
  AuthClock clock() const {
    return [s = seconds] {
      return std::chrono::system_clock::time_point(std::chrono::seconds(s->load()));
    };
  }
  void advance(long long by) { *seconds += by; }
};

inline EmbeddedAuthOptions quickOptions(const std::filesystem::path& data,
                                        const FakeAuthClock& clock, int threads = 0) {
  EmbeddedAuthOptions options;
  options.dataFolder = data;
  options.limits = PasswordLimits::minimum();
  options.hashThreads = threads;
  options.clock = clock.clock();
  return options;
}

// A service whose store has been made.
// A server on a free port of loopback for thread tests: its store in `folder`, the cheapest hashes,
// two request threads, the test's clock, no log.
inline AuthServerOptions quietServerOptions(const std::filesystem::path& folder,
                                            FakeAuthClock& clock) {
  AuthServerOptions options;
  options.database = folder / "server/accounts.db";
  options.limits = PasswordLimits::minimum();
  options.threads = 2;
  options.clock = clock.clock();
  options.log = [](const std::string&) {};
  return options;
}

// A device of the account at `url`: the HTTP client on the calling thread with its data folder,
// signed in as `email` (the account made on its first sign-in).
inline std::shared_ptr<AuthService> signedInDevice(const std::string& url,
                                                   const std::filesystem::path& data,
                                                   const std::string& email) {
  RemoteAuthOptions options;
  options.serverUrl = url;
  options.dataFolder = data;
  options.threads = 0;
  auto service = makeRemoteAuthService(options);
  if (codeOf(service->signInWithCredential({email, "secret1"})) != 0) {
    EXPECT_EQ(codeOf(service->createUser(email, "secret1")), 0);
  }
  return service;
}

inline std::shared_ptr<AuthService> readyService(const EmbeddedAuthOptions& options) {
  auto service = makeEmbeddedAuthService(options);
  finished(service->fixDependencies());
  return service;
}

// The reset code of the newest mail in a server's outbox ("" when it has none).
inline std::string newestResetToken(const std::filesystem::path& outbox) {
  std::vector<std::filesystem::path> mails;
  for (const auto& entry : std::filesystem::directory_iterator(outbox))
    mails.push_back(entry.path());
  std::sort(mails.begin(), mails.end());
  auto text = mails.empty() ? std::string() : kalimba::testing::readTextFile(mails.back());
  auto at = text.find("\r\n\r\n    ");
  return at == std::string::npos ? std::string() : text.substr(at + 8, 64);
}

inline unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return 07777;
  return info.st_mode & 0777;
}

// The song check of the account tests: a "song" is any text starting with '{'.
inline void braceSongs(const std::string&, const std::string& text) {
  if (!text.starts_with("{"))
    throw std::runtime_error("not an object");
}

// Runs SQL on a store file with SQLite itself, the way a test sets up an old or broken store.
inline void runSql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

} // namespace kalimba::auth::testing
