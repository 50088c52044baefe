#pragma once

// One connection to the database behind the account store, whichever engine holds it. The store
// speaks one dialect of SQL to both: values are only ever bound (`?` or `?N`), never spliced into
// the statement. Not thread-safe: the store calls it under its own lock.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/auth/auth_service.h"

namespace kalimba::auth {

using StoreValue = std::variant<long long, std::string_view>;

// What a statement gave back: its rows as text (NULL as empty) and how many rows it changed.
struct StoreRows {
  std::vector<std::vector<std::string>> rows;
  long long changes = 0;
  // A unique or primary key was broken; only set where the caller allowed it.
  bool constraint = false;

  bool empty() const { return rows.empty(); }
  const std::string& text(std::size_t column, std::size_t row = 0) const {
    return rows.at(row).at(column);
  }
  long long integer(std::size_t column, std::size_t row = 0) const;
};

// A step of the schema, applied once in a transaction of its own. Each engine keeps its list in
// order; the last entry's version is AccountStore::kSchemaVersion.
struct StoreMigration {
  int version;
  const char* sql; // may take the time of the migration as :now (SQLite only)
};

class StoreDatabase {
public:
  virtual ~StoreDatabase() = default;

  // Runs one statement. Throws AuthError kStorageFailure, also for a broken unique constraint
  // unless `allowConstraint`, which reports it in the result instead.
  virtual StoreRows run(std::string_view sql, std::initializer_list<StoreValue> values = {},
                        bool allowConstraint = false) = 0;
  // A write transaction; rollback never throws.
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  // Inside a transaction: waits until no other transaction, of this process or another, holds
  // `name`, and holds it until the end. Where the engine lets one writer in at a time this is
  // already so.
  virtual void lock(std::string_view name) = 0;

  // Whether the store can be used as it is, without changing it.
  virtual DependencyStatus check() const = 0;
  // Makes the store or brings it to the newest schema, keeping everything in it; `now` in
  // seconds for migrations that date what they add.
  virtual void repair(long long now) = 0;
  // Where the store is, for messages (never a password).
  virtual std::string where() const = 0;
};

// A "postgresql://" or "postgres://" address (or "postgresql:" with libpq's key=value words
// after it) is a PostgreSQL database; anything else is a SQLite file.
bool isPostgresLocation(std::string_view location);
// What a store whose schema is at `version` (negative: unreadable) needs before it can be used.
DependencyStatus statusOfSchema(int version);
std::unique_ptr<StoreDatabase> openStoreDatabase(const std::string& location);

// Runs `work` in one write transaction of `db`.
template <class Work> auto inStoreTransaction(StoreDatabase& db, Work work) {
  db.begin();
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      db.commit();
    } else {
      auto result = work();
      db.commit();
      return result;
    }
  } catch (...) {
    db.rollback();
    throw;
  }
}

} // namespace kalimba::auth
