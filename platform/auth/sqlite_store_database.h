#pragma once

// The account store in one SQLite file (mode 0600, WAL), the embedded default. Its schema version
// is the file's PRAGMA user_version.

#include <filesystem>
#include <span>

#include "platform/auth/store_database.h"

struct sqlite3;

namespace kalimba::auth {

class SqliteStoreDatabase : public StoreDatabase {
public:
  explicit SqliteStoreDatabase(std::filesystem::path file);
  ~SqliteStoreDatabase() override;
  SqliteStoreDatabase(const SqliteStoreDatabase&) = delete;
  SqliteStoreDatabase& operator=(const SqliteStoreDatabase&) = delete;

  static std::span<const StoreMigration> migrations();

  StoreRows run(std::string_view sql, std::initializer_list<StoreValue> values,
                bool allowConstraint) override;
  void begin() override;
  void commit() override;
  void rollback() noexcept override;
  // One writer at a time already: every write transaction is BEGIN IMMEDIATE.
  void lock(std::string_view) override {}
  DependencyStatus check() const override;
  // A file that is not a database is moved aside ("accounts.db.broken") and a new one made.
  void repair(long long now) override;
  std::string where() const override { return file_.string(); }

private:
  sqlite3* connection(); // opened on first use
  void close();
  void exec(const char* sql);

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
};

} // namespace kalimba::auth
