#include "platform/auth/account_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/auth/auth_protocol.h"
#include "platform/auth/auth_support.h"
#include "platform/core/log.h"
#include "platform/data/file_ops.h"

namespace kalimba::auth {

namespace {

[[noreturn]] void storeFailure(sqlite3* db, std::string_view what) {
  std::string message(what);
  if (db) {
    message += ": ";
    message += sqlite3_errmsg(db);
  }
  throw AuthError(kStorageFailure, message);
}

// One prepared statement; values are only ever bound, never spliced into the SQL.
class StoreStatement {
public:
  StoreStatement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      storeFailure(db, "cannot prepare a statement");
  }
  ~StoreStatement() { sqlite3_finalize(stmt_); }
  StoreStatement(const StoreStatement&) = delete;
  StoreStatement& operator=(const StoreStatement&) = delete;

  StoreStatement& bind(int index, std::string_view text) {
    check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  StoreStatement& bind(int index, long long value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
  }
  // True while there is a row; false when done. Throws on failure; a broken UNIQUE constraint
  // comes back as SQLITE_CONSTRAINT through `constraint`.
  bool step(bool* constraint = nullptr) {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
      return true;
    if (rc == SQLITE_DONE)
      return false;
    if (constraint && (rc & 0xff) == SQLITE_CONSTRAINT) {
      *constraint = true;
      return false;
    }
    storeFailure(db_, "the store could not be read or written");
  }
  std::string text(int column) const {
    auto p = sqlite3_column_text(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }
  long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
  void check(int rc) {
    if (rc != SQLITE_OK)
      storeFailure(db_, "cannot bind a value");
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void execStoreSql(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown";
    sqlite3_free(error);
    throw AuthError(kStorageFailure, "the store could not be changed: " + message);
  }
}

// Runs a script whose statements may take the time as :now.
void execStoreSqlAt(sqlite3* db, const char* sql, long long now) {
  const char* rest = sql;
  while (rest && *rest) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, rest, -1, &stmt, &tail) != SQLITE_OK)
      storeFailure(db, "the store could not be changed");
    if (stmt) {
      int index = sqlite3_bind_parameter_index(stmt, ":now");
      if (index > 0)
        sqlite3_bind_int64(stmt, index, now);
      int rc = sqlite3_step(stmt);
      sqlite3_finalize(stmt);
      if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        storeFailure(db, "the store could not be changed");
    }
    rest = tail;
  }
}

int storeVersion(sqlite3* db) {
  StoreStatement version(db, "PRAGMA user_version");
  return version.step() ? static_cast<int>(version.integer(0)) : 0;
}

constexpr const char* kCreateVersion1 =
    "CREATE TABLE users (id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
    " password_hash TEXT NOT NULL, display_name TEXT NOT NULL DEFAULT '',"
    " photo_url TEXT NOT NULL DEFAULT '', email_verified INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY,"
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE);"
    "PRAGMA user_version = 1;";
constexpr const char* kVersion1To2 =
    "ALTER TABLE users ADD COLUMN failed_signins INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE users ADD COLUMN last_failed_at INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE sessions ADD COLUMN created_at INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX sessions_by_user ON sessions(user_id);"
    "CREATE TABLE reset_tokens (token_hash TEXT PRIMARY KEY,"
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " expires_at INTEGER NOT NULL);"
    "PRAGMA user_version = 2;";
// Accounts are found by the case-folded NFC form of their address (email_key, filled in by
// keyAccounts). Sessions learn when they were last used; reset requests are remembered per client
// address for the throttle. Sessions of version 1 have no creation time and none has a time of
// last use: both count from the migration.
constexpr const char* kVersion2To3 =
    "ALTER TABLE users ADD COLUMN email_key TEXT;"
    "CREATE UNIQUE INDEX users_by_email_key ON users(email_key);"
    "ALTER TABLE sessions ADD COLUMN last_used_at INTEGER NOT NULL DEFAULT 0;"
    "UPDATE sessions SET created_at = :now WHERE created_at = 0;"
    "UPDATE sessions SET last_used_at = :now;"
    "CREATE TABLE reset_requests (address TEXT NOT NULL, requested_at INTEGER NOT NULL);"
    "CREATE INDEX reset_requests_by_address ON reset_requests(address, requested_at);"
    "PRAGMA user_version = 3;";
// Each account's songs by name; a deleted one stays as a tombstone (deleted 1, no body) with
// its own revision. The account's settings are a row of the same kind, kept apart by kind.
constexpr const char* kVersion3To4 =
    "CREATE TABLE songs (user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " kind INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, revision INTEGER NOT NULL,"
    " deleted INTEGER NOT NULL DEFAULT 0, body TEXT NOT NULL DEFAULT '',"
    " PRIMARY KEY (user_id, kind, name));"
    "PRAGMA user_version = 4;";
// Codes that confirm an account's address, by their digest, as the reset tokens are kept.
constexpr const char* kVersion4To5 =
    "CREATE TABLE verification_codes (code_hash TEXT PRIMARY KEY,"
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " expires_at INTEGER NOT NULL);"
    "PRAGMA user_version = 5;";

// An account by its address: by its key, or by the exact address for an older account whose key
// another one already holds (that one first, as its address was given exactly). Binds ?1 the
// key and ?2 the address as given.
constexpr const char* kByEmail =
    " FROM users WHERE email_key = ?1 OR (email_key IS NULL AND email = ?2)"
    " ORDER BY email = ?2 DESC LIMIT 1";

// Gives every account made before addresses were compared by key its key. Where two old
// accounts now share one, the older (lower id) keeps it: the later one still signs in with its
// address exactly as it was registered. Said at every start, as long as it lasts.
void keyAccounts(sqlite3* db) {
  struct Row {
    long long id;
    std::string email;
  };
  std::vector<Row> rows;
  {
    StoreStatement select(db, "SELECT id, email FROM users WHERE email_key IS NULL ORDER BY id");
    while (select.step())
      rows.push_back({select.integer(0), select.text(1)});
  }
  for (const auto& row : rows) {
    std::string key;
    try {
      key = emailKey(row.email);
    } catch (const AuthError& e) {
      Log::error("Account " + std::to_string(row.id) + " has an address the service no longer " +
                 "takes (" + e.what() + "); it signs in with it exactly as registered");
      continue;
    }
    StoreStatement update(db, "UPDATE users SET email_key = ? WHERE id = ?");
    update.bind(1, key).bind(2, row.id);
    bool taken = false;
    update.step(&taken);
    if (taken)
      Log::error("Accounts share the address of account " + std::to_string(row.id) +
                 " when compared without case: the oldest signs in with it, account " +
                 std::to_string(row.id) + " only with its address exactly as registered");
  }
}

// The key of an address to look an account up by; none (matching no key) for one the service no
// longer takes, which only an older account registered exactly so may still have.
std::string lookupKey(const std::string& email) {
  try {
    return emailKey(email);
  } catch (const AuthError&) {
    return {};
  }
}

long long secondsOf(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// How long an account that failed `failures` times in a row refuses sign-ins after the last
// failure: nothing for the first few, then doubling from a second up to fifteen minutes.
long long storeLockoutSeconds(long long failures) {
  if (failures < AccountStore::kFreeFailures)
    return 0;
  long long shift = std::min<long long>(failures - AccountStore::kFreeFailures, 10);
  return std::min<long long>(1LL << shift, 900);
}

User userFromRow(const StoreStatement& row, int first = 0) {
  User user;
  user.userId = std::to_string(row.integer(first));
  user.email = row.text(first + 1);
  user.displayName = row.text(first + 2);
  user.photoUrl = row.text(first + 3);
  user.emailVerified = row.integer(first + 4) != 0;
  return user;
}

} // namespace

struct AccountStore::Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close_v2(db); }
};

AccountStore::AccountStore(std::filesystem::path file, PasswordLimits limits, AuthClock clock,
                           SongLimits songLimits, SongValidator validateSong)
    : file_(std::move(file)), limits_(limits), clock_(std::move(clock)), songLimits_(songLimits),
      validateSong_(std::move(validateSong)) {}

AccountStore::~AccountStore() = default;

std::chrono::system_clock::time_point AccountStore::now() const {
  return clock_ ? clock_() : std::chrono::system_clock::now();
}

DependencyStatus AccountStore::check() const {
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
  Connection holder{db};
  if (rc != SQLITE_OK)
    return DependencyStatus::UnavailableInvalid;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) != SQLITE_OK)
    return DependencyStatus::UnavailableInvalid;
  int version = -1;
  if (sqlite3_step(stmt) == SQLITE_ROW)
    version = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  if (version < 0 || version > kSchemaVersion)
    return DependencyStatus::UnavailableInvalid;
  if (version == 0)
    return DependencyStatus::UnavailableMissing;
  if (version < kSchemaVersion)
    return DependencyStatus::UnavailableUpdaterequired;
  return DependencyStatus::Available;
}

void AccountStore::repair() {
  std::lock_guard lock(mutex_);
  connection_.reset();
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

  auto& c = connection();
  execStoreSql(c.db, "BEGIN IMMEDIATE");
  try {
    int version = storeVersion(c.db);
    if (version == 0) {
      execStoreSql(c.db, kCreateVersion1);
      version = 1;
    }
    if (version == 1) {
      execStoreSql(c.db, kVersion1To2);
      version = 2;
    }
    if (version == 2) {
      execStoreSqlAt(c.db, kVersion2To3, secondsOf(now()));
      version = 3;
    }
    if (version == 3) {
      execStoreSql(c.db, kVersion3To4);
      version = 4;
    }
    if (version == 4)
      execStoreSql(c.db, kVersion4To5);
    keyAccounts(c.db);
    execStoreSql(c.db, "COMMIT");
  } catch (...) {
    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

AccountStore::Connection& AccountStore::connection() {
  if (connection_)
    return *connection_;
  auto c = std::make_unique<Connection>();
  if (sqlite3_open_v2(file_.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    storeFailure(c->db, "cannot open the account store");
  sqlite3_busy_timeout(c->db, 5000);
  execStoreSql(c->db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                      " PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON;");
  int version = storeVersion(c->db);
  connection_ = std::move(c);
  if (version > kSchemaVersion) {
    connection_.reset();
    throw AuthError(kStorageFailure, "the account store is of a newer version");
  }
  return *connection_;
}

std::string AccountStore::hashPassword(const std::string& password) const {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), limits_.opsLimit,
                        limits_.memLimit) != 0)
    throw AuthError(kStorageFailure, "out of memory while hashing the password");
  return hash;
}

// Under mutex_.
void AccountStore::sweepSessions() {
  auto at = secondsOf(now());
  StoreStatement sweep(connection().db,
                       "DELETE FROM sessions WHERE created_at <= ? OR last_used_at <= ?");
  sweep.bind(1, at - kSessionLifetime.count()).bind(2, at - kSessionIdleLifetime.count());
  sweep.step();
}

AccountStore::Session AccountStore::newSession(long long userRow) {
  auto& c = connection();
  sweepSessions();
  auto token = randomToken();
  StoreStatement insert(c.db, "INSERT INTO sessions (token_hash, user_id, created_at, last_used_at)"
                              " VALUES (?, ?, ?, ?)");
  insert.bind(1, tokenDigest(token))
      .bind(2, userRow)
      .bind(3, secondsOf(now()))
      .bind(4, secondsOf(now()));
  insert.step();
  StoreStatement select(c.db, "SELECT id, email, display_name, photo_url, email_verified"
                              " FROM users WHERE id = ?");
  select.bind(1, userRow);
  if (!select.step())
    throw AuthError(kUserNotFound, "the account is gone");
  return {userFromRow(select), std::move(token)};
}

AccountStore::Session AccountStore::createUser(const std::string& email,
                                               const std::string& password,
                                               const std::string& displayName) {
  checkEmail(email);
  checkNewPassword(password);
  checkDisplayName(displayName, true);
  auto hash = hashPassword(password);
  std::lock_guard lock(mutex_);
  auto& c = connection();
  StoreStatement insert(c.db, "INSERT INTO users (email, email_key, password_hash, display_name)"
                              " VALUES (?, ?, ?, ?)");
  insert.bind(1, normalisedEmail(email))
      .bind(2, emailKey(email))
      .bind(3, hash)
      .bind(4, displayName);
  bool taken = false;
  insert.step(&taken);
  if (taken)
    throw AuthError(kEmailInUse, "the e-mail address is already in use");
  return newSession(sqlite3_last_insert_rowid(c.db));
}

AccountStore::Session AccountStore::signIn(const std::string& email, const std::string& password) {
  if (email.empty() || password.empty())
    throw AuthError(kInvalidArgument, "the e-mail address and the password are needed");
  long long row = 0;
  std::string hash;
  {
    // The attempt is counted as failed before the slow hash and forgiven after it, so parallel
    // guesses cannot all pass the check while the first ones are still hashing.
    std::lock_guard lock(mutex_);
    auto& c = connection();
    StoreStatement select(c.db, (std::string("SELECT id, password_hash, failed_signins,"
                                             " last_failed_at") +
                                 kByEmail)
                                    .c_str());
    select.bind(1, lookupKey(email)).bind(2, email);
    if (!select.step())
      throw AuthError(kUserNotFound, "no account has this e-mail address");
    row = select.integer(0);
    hash = select.text(1);
    if (secondsOf(now()) < select.integer(3) + storeLockoutSeconds(select.integer(2)))
      throw AuthError(kTooManyAttempts, "too many failed sign-ins; try again later");
    StoreStatement count(c.db, "UPDATE users SET failed_signins = failed_signins + 1,"
                               " last_failed_at = ? WHERE id = ?");
    count.bind(1, secondsOf(now())).bind(2, row);
    count.step();
  }
  bool right = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  if (!right)
    throw AuthError(kWrongPassword, "the password is wrong");
  std::lock_guard lock(mutex_);
  auto& c = connection();
  StoreStatement reset(c.db, "UPDATE users SET failed_signins = 0 WHERE id = ?");
  reset.bind(1, row);
  reset.step();
  return newSession(row);
}

std::optional<User> AccountStore::userOfSession(const std::string& token) {
  std::lock_guard lock(mutex_);
  auto& c = connection();
  auto digest = tokenDigest(token);
  auto at = secondsOf(now());
  StoreStatement select(c.db, "SELECT users.id, users.email, users.display_name, users.photo_url,"
                              " users.email_verified, sessions.created_at, sessions.last_used_at"
                              " FROM sessions JOIN users ON users.id = sessions.user_id"
                              " WHERE sessions.token_hash = ?");
  select.bind(1, digest);
  if (!select.step())
    return std::nullopt;
  if (at >= select.integer(5) + kSessionLifetime.count() ||
      at >= select.integer(6) + kSessionIdleLifetime.count()) {
    StoreStatement remove(c.db, "DELETE FROM sessions WHERE token_hash = ?");
    remove.bind(1, digest);
    remove.step();
    return std::nullopt;
  }
  auto user = userFromRow(select);
  // A write per minute of use at most: the idle lifetime is counted in days.
  if (at - select.integer(6) >= 60) {
    StoreStatement touch(c.db, "UPDATE sessions SET last_used_at = ? WHERE token_hash = ?");
    touch.bind(1, at).bind(2, digest);
    touch.step();
  }
  return user;
}

void AccountStore::endSession(const std::string& token) {
  std::lock_guard lock(mutex_);
  StoreStatement remove(connection().db, "DELETE FROM sessions WHERE token_hash = ?");
  remove.bind(1, tokenDigest(token));
  remove.step();
}

User AccountStore::updateProfile(const std::string& sessionToken, const std::string& displayName,
                                 const std::string& photoUrl) {
  checkDisplayName(displayName, true);
  if (photoUrl.size() > kMaxRequestText)
    throw AuthError(kTooLong, "the photo address is too long");
  auto user = userOfSession(sessionToken);
  if (!user)
    throw AuthError(kNotSignedIn, "nobody is signed in");
  std::lock_guard lock(mutex_);
  StoreStatement update(connection().db,
                        "UPDATE users SET display_name = ?, photo_url = ? WHERE id = ?");
  update.bind(1, displayName).bind(2, photoUrl).bind(3, std::stoll(user->userId));
  update.step();
  user->displayName = displayName;
  user->photoUrl = photoUrl;
  return *user;
}

std::string AccountStore::createResetToken(const std::string& email,
                                           const std::string& clientAddress) {
  auto key = lookupKey(email);
  std::lock_guard lock(mutex_);
  auto& c = connection();
  auto at = secondsOf(now());
  auto since = at - kResetWindow.count();
  StoreStatement prune(c.db, "DELETE FROM reset_tokens WHERE expires_at <= ?");
  prune.bind(1, at);
  prune.step();
  StoreStatement forget(c.db, "DELETE FROM reset_requests WHERE requested_at <= ?");
  forget.bind(1, since);
  forget.step();
  if (!clientAddress.empty()) {
    // Counted whether or not the address names an account, so it cannot probe for free.
    StoreStatement asked(c.db, "SELECT COUNT(*) FROM reset_requests WHERE address = ?");
    asked.bind(1, clientAddress);
    if (asked.step() && asked.integer(0) >= kResetsPerAddress)
      throw AuthError(kTooManyAttempts, "too many password resets asked for; try again later");
    StoreStatement record(c.db, "INSERT INTO reset_requests (address, requested_at) VALUES (?, ?)");
    record.bind(1, clientAddress).bind(2, at);
    record.step();
  }
  StoreStatement select(c.db, (std::string("SELECT id") + kByEmail).c_str());
  select.bind(1, key).bind(2, email);
  if (!select.step())
    throw AuthError(kUserNotFound, "no account has this e-mail address");
  auto row = select.integer(0);
  StoreStatement live(c.db, "SELECT COUNT(*) FROM reset_tokens WHERE user_id = ?"
                            " AND expires_at > ?");
  live.bind(1, row).bind(2, since + kResetTokenLifetime.count());
  if (live.step() && live.integer(0) >= kResetsPerAccount)
    throw AuthError(kTooManyAttempts, "too many password resets for this account; try again later");
  auto token = randomToken();
  StoreStatement insert(
      c.db, "INSERT INTO reset_tokens (token_hash, user_id, expires_at) VALUES (?, ?, ?)");
  insert.bind(1, tokenDigest(token)).bind(2, row).bind(3, secondsOf(now() + kResetTokenLifetime));
  insert.step();
  return token;
}

void AccountStore::confirmReset(const std::string& token, const std::string& newPassword) {
  checkNewPassword(newPassword);
  auto digest = tokenDigest(token);
  long long row = 0;
  {
    std::lock_guard lock(mutex_);
    StoreStatement select(connection().db,
                          "SELECT user_id, expires_at FROM reset_tokens WHERE token_hash = ?");
    select.bind(1, digest);
    if (!select.step() || secondsOf(now()) >= select.integer(1))
      throw AuthError(kInvalidToken, "the reset token is unknown, used or expired");
    row = select.integer(0);
  }
  auto hash = hashPassword(newPassword);
  std::lock_guard lock(mutex_);
  auto& c = connection();
  execStoreSql(c.db, "BEGIN IMMEDIATE");
  try {
    // Used up here, under the lock, so two confirmations of one token cannot both pass.
    StoreStatement use(c.db, "DELETE FROM reset_tokens WHERE token_hash = ?");
    use.bind(1, digest);
    use.step();
    if (sqlite3_changes(c.db) != 1)
      throw AuthError(kInvalidToken, "the reset token is unknown, used or expired");
    StoreStatement others(c.db, "DELETE FROM reset_tokens WHERE user_id = ?");
    others.bind(1, row);
    others.step();
    StoreStatement update(c.db, "UPDATE users SET password_hash = ?, failed_signins = 0"
                                " WHERE id = ?");
    update.bind(1, hash).bind(2, row);
    update.step();
    StoreStatement sessions(c.db, "DELETE FROM sessions WHERE user_id = ?");
    sessions.bind(1, row);
    sessions.step();
    execStoreSql(c.db, "COMMIT");
  } catch (...) {
    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::string AccountStore::createVerificationCode(const std::string& sessionToken) {
  const long long row = accountOf(sessionToken);
  std::lock_guard lock(mutex_);
  auto& c = connection();
  const auto at = secondsOf(now());
  StoreStatement prune(c.db, "DELETE FROM verification_codes WHERE expires_at <= ?");
  prune.bind(1, at);
  prune.step();
  StoreStatement live(c.db, "SELECT COUNT(*) FROM verification_codes WHERE user_id = ?");
  live.bind(1, row);
  if (live.step() && live.integer(0) >= kVerificationsPerAccount)
    throw AuthError(kTooManyAttempts, "too many verification mails for this account; try again "
                                      "later");
  auto code = randomToken();
  StoreStatement insert(
      c.db, "INSERT INTO verification_codes (code_hash, user_id, expires_at) VALUES (?, ?, ?)");
  insert.bind(1, tokenDigest(code)).bind(2, row).bind(3, at + kVerificationLifetime.count());
  insert.step();
  return code;
}

User AccountStore::confirmVerification(const std::string& sessionToken, const std::string& code) {
  const long long row = accountOf(sessionToken);
  {
    std::lock_guard lock(mutex_);
    auto& c = connection();
    execStoreSql(c.db, "BEGIN IMMEDIATE");
    try {
      // Used up under the lock, and only by the account it was made for.
      StoreStatement use(c.db, "DELETE FROM verification_codes WHERE code_hash = ?"
                               " AND user_id = ? AND expires_at > ?");
      use.bind(1, tokenDigest(code)).bind(2, row).bind(3, secondsOf(now()));
      use.step();
      if (sqlite3_changes(c.db) != 1)
        throw AuthError(kInvalidToken, "the verification code is unknown, used or expired");
      StoreStatement others(c.db, "DELETE FROM verification_codes WHERE user_id = ?");
      others.bind(1, row);
      others.step();
      StoreStatement mark(c.db, "UPDATE users SET email_verified = 1 WHERE id = ?");
      mark.bind(1, row);
      mark.step();
      execStoreSql(c.db, "COMMIT");
    } catch (...) {
      sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
  auto user = userOfSession(sessionToken);
  if (!user)
    throw AuthError(kNotSignedIn, "nobody is signed in");
  return *user;
}

long long AccountStore::accountOf(const std::string& sessionToken) {
  auto user = sessionToken.empty() ? std::nullopt : userOfSession(sessionToken);
  if (!user)
    throw AuthError(kNotSignedIn, "nobody is signed in");
  return std::stoll(user->userId);
}

namespace {

// Runs `work` in one write transaction of `db`.
template <class Work> auto inStoreTransaction(sqlite3* db, Work work) {
  execStoreSql(db, "BEGIN IMMEDIATE");
  try {
    auto result = work();
    execStoreSql(db, "COMMIT");
    return result;
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

struct StoredSong {
  bool found = false;
  long long revision = 0;
  bool deleted = false;
};

constexpr long long kSongKind = 0;
constexpr long long kSettingsKind = 1;
constexpr const char* kSettingsName = "settings";

StoredSong storedSong(sqlite3* db, long long account, const std::string& name,
                      long long kind = kSongKind) {
  StoreStatement select(db, "SELECT revision, deleted FROM songs"
                            " WHERE user_id = ? AND kind = ? AND name = ?");
  select.bind(1, account).bind(2, kind).bind(3, name);
  if (!select.step())
    return {};
  return {true, select.integer(0), select.integer(1) != 0};
}

[[noreturn]] void songConflict(const std::string& name, long long revision, long long base) {
  throw AuthError(kSongConflict, name + " has changed on the service: it is at revision " +
                                     std::to_string(revision) + ", the change was made on " +
                                     std::to_string(base));
}

} // namespace

std::vector<SongRecord> AccountStore::listSongs(const std::string& sessionToken) {
  auto account = accountOf(sessionToken);
  std::lock_guard lock(mutex_);
  StoreStatement select(connection().db, "SELECT name, revision, deleted FROM songs"
                                         " WHERE user_id = ? AND kind = 0 ORDER BY name");
  select.bind(1, account);
  std::vector<SongRecord> songs;
  while (select.step())
    songs.push_back({select.text(0), select.integer(1), select.integer(2) != 0, {}});
  return songs;
}

SongRecord AccountStore::getSong(const std::string& sessionToken, const std::string& name) {
  checkSongName(name);
  auto account = accountOf(sessionToken);
  std::lock_guard lock(mutex_);
  StoreStatement select(connection().db, "SELECT revision, deleted, body FROM songs"
                                         " WHERE user_id = ? AND kind = 0 AND name = ?");
  select.bind(1, account).bind(2, name);
  if (!select.step())
    throw AuthError(kSongNotFound, "the account keeps no song " + name);
  return {name, select.integer(0), select.integer(1) != 0, select.text(2)};
}

SongRecord AccountStore::putSong(const std::string& sessionToken, const std::string& name,
                                 const std::string& text, long long baseRevision) {
  checkSongName(name);
  if (text.size() > songLimits_.maxBytes)
    throw AuthError(kSongTooLarge, name + " is larger than a song may be (" +
                                       std::to_string(songLimits_.maxBytes) + " bytes)");
  if (validateSong_) {
    try {
      validateSong_(name, text);
    } catch (const std::exception& e) {
      throw AuthError(kInvalidSong, name + " is not a song: " + e.what());
    }
  }
  auto account = accountOf(sessionToken);
  std::lock_guard lock(mutex_);
  auto* db = connection().db;
  return inStoreTransaction(db, [&] {
    auto stored = storedSong(db, account, name);
    if (baseRevision != stored.revision)
      songConflict(name, stored.revision, baseRevision);
    if (!stored.found || stored.deleted) {
      StoreStatement count(db, "SELECT COUNT(*) FROM songs"
                               " WHERE user_id = ? AND kind = 0 AND deleted = 0");
      count.bind(1, account);
      if (count.step() && static_cast<std::size_t>(count.integer(0)) >= songLimits_.maxSongs)
        throw AuthError(kTooManySongs, "the account keeps " + std::to_string(songLimits_.maxSongs) +
                                           " songs already, as many as it may");
    }
    StoreStatement write(db, "INSERT INTO songs (user_id, kind, name, revision, deleted, body)"
                             " VALUES (?, 0, ?, ?, 0, ?) ON CONFLICT (user_id, kind, name) DO"
                             " UPDATE SET revision = excluded.revision, deleted = 0,"
                             " body = excluded.body");
    write.bind(1, account).bind(2, name).bind(3, stored.revision + 1).bind(4, text);
    write.step();
    return SongRecord{name, stored.revision + 1, false, {}};
  });
}

SongRecord AccountStore::deleteSong(const std::string& sessionToken, const std::string& name,
                                    long long baseRevision) {
  checkSongName(name);
  auto account = accountOf(sessionToken);
  std::lock_guard lock(mutex_);
  auto* db = connection().db;
  return inStoreTransaction(db, [&] {
    auto stored = storedSong(db, account, name);
    if (!stored.found)
      throw AuthError(kSongNotFound, "the account keeps no song " + name);
    if (baseRevision != stored.revision)
      songConflict(name, stored.revision, baseRevision);
    // Deleting a deletion again changes nothing.
    if (stored.deleted)
      return SongRecord{name, stored.revision, true, {}};
    StoreStatement tombstone(db, "UPDATE songs SET revision = ?, deleted = 1, body = ''"
                                 " WHERE user_id = ? AND kind = 0 AND name = ?");
    tombstone.bind(1, stored.revision + 1).bind(2, account).bind(3, name);
    tombstone.step();
    return SongRecord{name, stored.revision + 1, true, {}};
  });
}

SongRecord AccountStore::getSettings(const std::string& sessionToken) {
  auto account = accountOf(sessionToken);
  std::lock_guard lock(mutex_);
  StoreStatement select(connection().db, "SELECT revision, body FROM songs"
                                         " WHERE user_id = ? AND kind = ? AND name = ?");
  select.bind(1, account).bind(2, kSettingsKind).bind(3, kSettingsName);
  if (!select.step())
    return {kSettingsName, 0, false, {}};
  return {kSettingsName, select.integer(0), false, select.text(1)};
}

SongRecord AccountStore::putSettings(const std::string& sessionToken, const std::string& text,
                                     long long baseRevision) {
  checkSettingsText(text);
  auto account = accountOf(sessionToken);
  std::lock_guard lock(mutex_);
  auto* db = connection().db;
  return inStoreTransaction(db, [&] {
    auto stored = storedSong(db, account, kSettingsName, kSettingsKind);
    if (baseRevision != stored.revision)
      songConflict(kSettingsName, stored.revision, baseRevision);
    StoreStatement write(db, "INSERT INTO songs (user_id, kind, name, revision, deleted, body)"
                             " VALUES (?, ?, ?, ?, 0, ?) ON CONFLICT (user_id, kind, name) DO"
                             " UPDATE SET revision = excluded.revision, body = excluded.body");
    write.bind(1, account)
        .bind(2, kSettingsKind)
        .bind(3, kSettingsName)
        .bind(4, stored.revision + 1)
        .bind(5, text);
    write.step();
    return SongRecord{kSettingsName, stored.revision + 1, false, {}};
  });
}

} // namespace kalimba::auth
