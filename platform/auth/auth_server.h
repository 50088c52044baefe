#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/auth/auth_support.h"
#include "platform/auth/embedded_auth_service.h"

namespace kalimba::auth {

struct AuthServerOptions {
  // The store: a SQLite file, or a PostgreSQL address ("postgresql://...") that several servers
  // may share.
  std::filesystem::path database;
  // Where the mail is written; empty: outbox/ beside a SQLite file. A PostgreSQL store needs one.
  std::filesystem::path outbox;
  std::string host = "127.0.0.1";
  // 0 picks a free port.
  int port = 0;
  // Both needed for HTTPS, which any host but loopback requires.
  std::optional<std::filesystem::path> tlsCertificate;
  std::optional<std::filesystem::path> tlsKey;
  PasswordLimits limits = PasswordLimits::interactive();
  // Threads answering requests: the number of password hashes computed at once.
  int threads = 4;
  // Connections waiting to be accepted: a burst of sign-ins past this many is refused by the
  // system before a thread takes it.
  int backlog = 1024;
  // Proxies whose X-Forwarded-For names the client for the per-address throttles; any other
  // peer is the client itself.
  std::vector<std::string> trustedProxies;
  AuthClock clock;
  // What an account keeps of songs, and the song loader's check of each song put.
  SongLimits songLimits;
  SongValidator validateSong;
  // How long a request, head and body, may take to arrive. Over plain HTTP a front end holds
  // the connection meanwhile, not a thread; over HTTPS the library's threads wait for it.
  int readTimeoutSeconds = 5;
  // Connections open at once from one client address (plain HTTP).
  int connectionsPerAddress = 128;
  // A web site served beside the API from the same origin (SiteFiles): GET and HEAD of any path
  // that is not an operation. None: only the API.
  std::optional<std::filesystem::path> site;
  // Gets one line per request: method, path and status, never a body or a header. Null: the
  // app's log.
  std::function<void(const std::string& line)> log;
};

// The account service's operations as JSON over HTTP (auth_protocol.h), on a thread of its own
// from construction to destruction.
class AuthServer {
public:
  // Repairs the store, binds and starts answering. Throws AuthError kInvalidArgument for a host
  // other than loopback without TLS or a PostgreSQL store without an outbox, kStorageFailure for a
  // store it cannot make, kNetworkFailure when it cannot bind.
  explicit AuthServer(AuthServerOptions options);
  ~AuthServer();
  AuthServer(const AuthServer&) = delete;
  AuthServer& operator=(const AuthServer&) = delete;

  int port() const;
  // "http://127.0.0.1:PORT" or "https://...".
  std::string url() const;
  // Stops answering; the destructor does this too.
  void stop();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace kalimba::auth
