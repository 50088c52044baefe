#pragma once

// A PostgreSQL 15 server of the test binary's own: made with initdb in a temporary folder,
// listening on a free port of 127.0.0.1 only (no Unix socket), trusting every local connection,
// and stopped with pg_ctl when the binary exits. Run as root, it runs as the unprivileged
// postgres user, as PostgreSQL insists. Each test takes a fresh database of it.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace kalimba::testing {

class PostgresTestServer {
public:
  // The binary's server, started on first use. Throws std::runtime_error, with the server's log,
  // when it cannot be made or started.
  static PostgresTestServer& shared();

  PostgresTestServer();
  ~PostgresTestServer();
  PostgresTestServer(const PostgresTestServer&) = delete;
  PostgresTestServer& operator=(const PostgresTestServer&) = delete;

  int port() const { return port_; }
  // "postgresql://kalimba@127.0.0.1:PORT/NAME" of a new, empty database.
  std::string newDatabase();
  // Runs SQL on a database of the server (its address from newDatabase); throws on failure.
  void runSql(const std::string& url, const std::string& sql) const;
  // Stops and starts the server again on the same port and data: every connection breaks.
  void restart();

private:
  void start();
  void stop();
  void watchOver();
  int run(const std::vector<std::string>& command) const;

  // Where the server's folder goes: run as root, the server runs as postgres, which may not pass
  // through the build's own temporary folder (a checkout under a private folder, as mktemp -d
  // makes); /tmp is open to every user.
  static std::filesystem::path folderParent();

  TempFolder folder_{"postgres", folderParent()};
  std::filesystem::path bin_;
  std::filesystem::path data_;
  bool asPostgres_ = false;
  int port_ = 0;
  int databases_ = 0;
};

} // namespace kalimba::testing
