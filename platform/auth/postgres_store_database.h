#pragma once

// The account store in a PostgreSQL database, through libpq: what several account servers share.
// Its schema version is the highest row of schema_version. A connection that breaks (the server
// restarted, the network dropped) fails the transaction it was in; a statement outside one is sent
// again once the connection is back, which it waits a few seconds for.

#include <span>
#include <string>

#include "platform/auth/store_database.h"

struct pg_conn;

namespace kalimba::auth {

class PostgresStoreDatabase : public StoreDatabase {
public:
  // `location`: a libpq connection address, "postgresql://user@host:port/database?...".
  explicit PostgresStoreDatabase(std::string location);
  ~PostgresStoreDatabase() override;
  PostgresStoreDatabase(const PostgresStoreDatabase&) = delete;
  PostgresStoreDatabase& operator=(const PostgresStoreDatabase&) = delete;

  static std::span<const StoreMigration> migrations();

  StoreRows run(std::string_view sql, std::initializer_list<StoreValue> values,
                bool allowConstraint) override;
  void begin() override;
  void commit() override;
  void rollback() noexcept override;
  // A transaction-scoped advisory lock on a hash of `name`.
  void lock(std::string_view name) override;
  DependencyStatus check() const override;
  void repair(long long now) override;
  std::string where() const override;

private:
  pg_conn* connection(); // opened on first use, and again after it broke
  void exec(const char* sql);
  int version();

  std::string location_;
  pg_conn* conn_ = nullptr;
};

} // namespace kalimba::auth
