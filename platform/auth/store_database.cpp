/*
 * Picks the engine for a store from its location text, turns a schema version into a dependency
 * status, and reads numbers out of text rows.
 */
#include "platform/auth/store_database.h"

#include <charconv>

#include "platform/auth/account_store.h"
#include "platform/auth/postgres_store_database.h"
#include "platform/auth/sqlite_store_database.h"

namespace kalimba::auth {

long long StoreRows::integer(std::size_t column, std::size_t row) const {
  const auto& value = text(column, row);
  long long result = 0;
  // An empty text, which is also how NULL arrives, parses to nothing and leaves the 0 set above.
  std::from_chars(value.data(), value.data() + value.size(), result);
  return result;
}

bool isPostgresLocation(std::string_view location) {
  return location.starts_with("postgresql:") || location.starts_with("postgres://");
}

DependencyStatus statusOfSchema(int version) {
  // With kSchemaVersion at 6, -1 and 7 end here, 0 is missing, 5 needs an update and 6 is
  // available.
  if (version < 0 || version > AccountStore::kSchemaVersion)
    return DependencyStatus::UnavailableInvalid;
  if (version == 0)
    return DependencyStatus::UnavailableMissing;
  if (version < AccountStore::kSchemaVersion)
    return DependencyStatus::UnavailableUpdaterequired;
  return DependencyStatus::Available;
}

std::unique_ptr<StoreDatabase> openStoreDatabase(const std::string& location) {
  if (isPostgresLocation(location))
    return std::make_unique<PostgresStoreDatabase>(location);
  return std::make_unique<SqliteStoreDatabase>(location);
}

} // namespace kalimba::auth
