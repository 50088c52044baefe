#include "platform/auth/sqlite_store_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <type_traits>

#include "platform/auth/account_store.h"
#include "platform/core/log.h"
#include "platform/data/file_ops.h"

namespace kalimba::auth {

namespace {

[[noreturn]] void sqliteFailure(sqlite3* db, std::string_view what) {
  std::string message(what);
  if (db) {
    message += ": ";
    message += sqlite3_errmsg(db);
  }
  throw AuthError(kStorageFailure, message);
}

struct SqliteStatement {
  sqlite3_stmt* stmt = nullptr;
  ~SqliteStatement() { sqlite3_finalize(stmt); }
};

// Runs a script whose statements may take the time as :now.
void execScriptAt(sqlite3* db, const char* sql, long long now) {
  const char* rest = sql;
  while (rest && *rest) {
    SqliteStatement s;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, rest, -1, &s.stmt, &tail) != SQLITE_OK)
      sqliteFailure(db, "the store could not be changed");
    if (s.stmt) {
      int index = sqlite3_bind_parameter_index(s.stmt, ":now");
      if (index > 0)
        sqlite3_bind_int64(s.stmt, index, now);
      int rc = sqlite3_step(s.stmt);
      if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        sqliteFailure(db, "the store could not be changed");
    }
    rest = tail;
  }
}

int storeVersion(sqlite3* db) {
  SqliteStatement s;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s.stmt, nullptr) != SQLITE_OK)
    return -1;
  return sqlite3_step(s.stmt) == SQLITE_ROW ? sqlite3_column_int(s.stmt, 0) : -1;
}

// Version 1 had no reset tokens and no count of failed sign-ins; version 2 no time of a session's
// last use and no record of reset requests; version 3 no songs.
constexpr StoreMigration kSqliteMigrations[] = {
    {1, "CREATE TABLE users (id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
        " password_hash TEXT NOT NULL, display_name TEXT NOT NULL DEFAULT '',"
        " photo_url TEXT NOT NULL DEFAULT '', email_verified INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY,"
        " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE);"},
    {2, "ALTER TABLE users ADD COLUMN failed_signins INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE users ADD COLUMN last_failed_at INTEGER NOT NULL DEFAULT 0;"
        "ALTER TABLE sessions ADD COLUMN created_at INTEGER NOT NULL DEFAULT 0;"
        "CREATE INDEX sessions_by_user ON sessions(user_id);"
        "CREATE TABLE reset_tokens (token_hash TEXT PRIMARY KEY,"
        " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " expires_at INTEGER NOT NULL);"},
    // Accounts are found by the case-folded NFC form of their address (email_key, filled in by
    // the store at every start). Sessions learn when they were last used; reset requests are
    // remembered per client address for the throttle. Sessions of version 1 have no creation
    // time and none has a time of last use: both count from the migration.
    {3, "ALTER TABLE users ADD COLUMN email_key TEXT;"
        "CREATE UNIQUE INDEX users_by_email_key ON users(email_key);"
        "ALTER TABLE sessions ADD COLUMN last_used_at INTEGER NOT NULL DEFAULT 0;"
        "UPDATE sessions SET created_at = :now WHERE created_at = 0;"
        "UPDATE sessions SET last_used_at = :now;"
        "CREATE TABLE reset_requests (address TEXT NOT NULL, requested_at INTEGER NOT NULL);"
        "CREATE INDEX reset_requests_by_address ON reset_requests(address, requested_at);"},
    // Each account's songs by name; a deleted one stays as a tombstone (deleted 1, no body) with
    // its own revision. The account's settings are a row of the same kind, kept apart by kind.
    {4, "CREATE TABLE songs (user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " kind INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, revision INTEGER NOT NULL,"
        " deleted INTEGER NOT NULL DEFAULT 0, body TEXT NOT NULL DEFAULT '',"
        " PRIMARY KEY (user_id, kind, name));"},
    // When a song was deleted, so its tombstone can go once every device has long had the time
    // to see it; tombstones of before count from the migration.
    {5, "ALTER TABLE songs ADD COLUMN deleted_at INTEGER NOT NULL DEFAULT 0;"
        "UPDATE songs SET deleted_at = :now WHERE deleted = 1;"},
    // Codes that confirm an account's address, by their digest, as the reset tokens are kept.
    {6, "CREATE TABLE verification_codes (code_hash TEXT PRIMARY KEY,"
        " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
        " expires_at INTEGER NOT NULL);"},
};
static_assert(std::extent_v<decltype(kSqliteMigrations)> == AccountStore::kSchemaVersion);

} // namespace

SqliteStoreDatabase::SqliteStoreDatabase(std::filesystem::path file) : file_(std::move(file)) {}

SqliteStoreDatabase::~SqliteStoreDatabase() {
  close();
}

std::span<const StoreMigration> SqliteStoreDatabase::migrations() {
  return kSqliteMigrations;
}

void SqliteStoreDatabase::close() {
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SqliteStoreDatabase::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(connection(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown";
    sqlite3_free(error);
    throw AuthError(kStorageFailure, "the store could not be changed: " + message);
  }
}

sqlite3* SqliteStoreDatabase::connection() {
  if (db_)
    return db_;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    std::string message = std::string("cannot open the account store: ") + sqlite3_errmsg(db);
    sqlite3_close_v2(db);
    throw AuthError(kStorageFailure, message);
  }
  db_ = db;
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
       " PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON;");
  if (storeVersion(db_) > AccountStore::kSchemaVersion) {
    close();
    throw AuthError(kStorageFailure, "the account store is of a newer version");
  }
  return db_;
}

StoreRows SqliteStoreDatabase::run(std::string_view sql, std::initializer_list<StoreValue> values,
                                   bool allowConstraint) {
  auto* db = connection();
  SqliteStatement s;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s.stmt, nullptr) !=
      SQLITE_OK)
    sqliteFailure(db, "cannot prepare a statement");
  int index = 1;
  for (const auto& value : values) {
    int rc = std::holds_alternative<long long>(value)
                 ? sqlite3_bind_int64(s.stmt, index, std::get<long long>(value))
                 : sqlite3_bind_text(s.stmt, index, std::get<std::string_view>(value).data(),
                                     static_cast<int>(std::get<std::string_view>(value).size()),
                                     SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
      sqliteFailure(db, "cannot bind a value");
    ++index;
  }
  StoreRows result;
  int columns = sqlite3_column_count(s.stmt);
  for (;;) {
    int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_ROW) {
      auto& row = result.rows.emplace_back();
      for (int c = 0; c < columns; ++c) {
        auto p = sqlite3_column_text(s.stmt, c);
        row.emplace_back(p ? std::string(reinterpret_cast<const char*>(p),
                                         static_cast<std::size_t>(sqlite3_column_bytes(s.stmt, c)))
                           : std::string());
      }
      continue;
    }
    if (rc == SQLITE_DONE)
      break;
    if (allowConstraint && (rc & 0xff) == SQLITE_CONSTRAINT) {
      result.constraint = true;
      return result;
    }
    sqliteFailure(db, "the store could not be read or written");
  }
  result.changes = sqlite3_changes(db);
  return result;
}

void SqliteStoreDatabase::begin() {
  exec("BEGIN IMMEDIATE");
}

void SqliteStoreDatabase::commit() {
  exec("COMMIT");
}

void SqliteStoreDatabase::rollback() noexcept {
  if (db_)
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

DependencyStatus SqliteStoreDatabase::check() const {
  struct stat info {};
  if (::stat(file_.c_str(), &info) != 0)
    return errno == EACCES ? DependencyStatus::UnavailableMissingPermission
                           : DependencyStatus::UnavailableMissing;
  if (!S_ISREG(info.st_mode))
    return DependencyStatus::UnavailableInvalid;
  if (::access(file_.c_str(), R_OK | W_OK) != 0)
    return DependencyStatus::UnavailableMissingPermission;
  // Others may not read the accounts: repair tightens the mode.
  if ((info.st_mode & 077) != 0)
    return DependencyStatus::UnavailableInvalid;
  if (info.st_size == 0)
    return DependencyStatus::UnavailableMissing;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  int version = rc == SQLITE_OK ? storeVersion(db) : -1;
  sqlite3_close_v2(db);
  return statusOfSchema(version);
}

void SqliteStoreDatabase::repair(long long now) {
  close();
  std::error_code ec;
  if (!file_.parent_path().empty())
    std::filesystem::create_directories(file_.parent_path(), ec);
  // Only a regular file is ever replaced: a device, a pipe or a folder there is someone else's.
  struct stat own {};
  if (::lstat(file_.c_str(), &own) == 0 && !S_ISREG(own.st_mode) && !S_ISLNK(own.st_mode))
    throw AuthError(kStorageFailure, "cannot use " + file_.string() +
                                         " as the account store: " + "it is not a regular file");
  if (::stat(file_.c_str(), &own) == 0 && !S_ISREG(own.st_mode))
    throw AuthError(kStorageFailure, "cannot use " + file_.string() + " as the account store: " +
                                         "it leads to something that is not a regular file");
  if (check() == DependencyStatus::UnavailableInvalid && std::filesystem::exists(file_, ec)) {
    // Not a database (or one of a newer build, or readable by others): a database of ours that
    // merely has a loose mode is tightened below; anything else is kept aside, never deleted.
    bool loose = false;
    struct stat info {};
    if (::stat(file_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077)) {
      ::chmod(file_.c_str(), 0600);
      loose = check() != DependencyStatus::UnavailableInvalid;
    }
    if (!loose) {
      auto aside = file_;
      aside += ".broken";
      for (int n = 1; std::filesystem::exists(aside, ec); ++n) {
        aside = numberedPath(file_, n);
        aside += ".broken";
      }
      Log::error("The account store " + file_.string() + " is unreadable; kept as " +
                 aside.string());
      std::filesystem::rename(file_, aside, ec);
      if (ec)
        throw AuthError(kStorageFailure, "cannot move the unreadable store aside: " + ec.message());
      for (const char* suffix : {"-wal", "-shm"}) {
        auto side = file_;
        side += suffix;
        std::filesystem::remove(side, ec);
      }
    }
  }
  // Made here with mode 0600 so that SQLite, which gives its -wal and -shm files the mode of the
  // database, never makes any of them readable by others.
  int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    throw AuthError(kStorageFailure, "cannot create " + file_.string());
  ::fchmod(fd, 0600);
  ::close(fd);
  for (const char* suffix : {"-wal", "-shm"}) {
    auto side = file_;
    side += suffix;
    ::chmod(side.c_str(), 0600);
  }

  auto* db = connection();
  inStoreTransaction(*this, [&] {
    int version = storeVersion(db);
    for (const auto& step : kSqliteMigrations) {
      if (step.version <= version)
        continue;
      execScriptAt(db, step.sql, now);
      exec(("PRAGMA user_version = " + std::to_string(step.version)).c_str());
    }
  });
}

} // namespace kalimba::auth
