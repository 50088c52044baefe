/*
 * Keeps accounts, sessions, reset and verification tokens, and each account's songs and settings
 * in a SQL store reached through a pool of leased connections. Public methods check their input
 * first, then resolve the session token to an account where one is needed, then take a lease. A
 * limit or revision is checked in the same transaction, under a named lock, as the write that
 * depends on it. Tokens leave in the clear once and are stored as digests, so lookups digest the
 * caller's token first. Refusals are thrown as AuthError, and password hashing runs with no lease
 * held.
 */
#include "platform/auth/account_store.h"

#include <sodium.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/auth/auth_protocol.h"
#include "platform/auth/auth_support.h"
#include "platform/core/log.h"

namespace kalimba::auth {

namespace {

// An account by its address: by its key, or by the exact address for an older account whose key
// another one already holds (that one first, as its address was given exactly). Binds ?1 the
// key and ?2 the address as given.
constexpr const char* kByEmail =
    " FROM users WHERE email_key = ?1 OR (email_key IS NULL AND email = ?2)"
    " ORDER BY email = ?2 DESC LIMIT 1";

// Gives every account made before addresses were compared by key its key. Where two old
// accounts now share one, the older (lower id) keeps it: the later one still signs in with its
// address exactly as it was registered. Said at every start, as long as it lasts.
void keyAccounts(StoreDatabase& db) {
  // Going up by id is what gives a shared key to the oldest account. If accounts 3 and 7 fold to
  // one key, 3 takes it and the update for 7 hits the constraint and leaves its key NULL.
  auto rows = db.run("SELECT id, email FROM users WHERE email_key IS NULL ORDER BY id");
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    auto id = rows.integer(0, i);
    const auto& email = rows.text(1, i);
    std::string key;
    try {
      key = emailKey(email);
    } catch (const AuthError& e) {
      // The key stays NULL, so the row is met again at the next repair, and kByEmail can still
      // find it by its exact address. One bad address must not stop the accounts after it.
      Log::error("Account " + std::to_string(id) + " has an address the service no longer " +
                 "takes (" + e.what() + "); it signs in with it exactly as registered");
      continue;
    }
    // The last argument lets a broken constraint come back as a flag to be read here, so a shared
    // key is logged and the loop goes on.
    if (db.run("UPDATE users SET email_key = ? WHERE id = ?", {key, id}, true).constraint)
      Log::error("Accounts share the address of account " + std::to_string(id) +
                 " when compared without case: the oldest signs in with it, account " +
                 std::to_string(id) + " only with its address exactly as registered");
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

// Times in the store are whole seconds since the epoch, fractions cut off. Whatever is written to
// or compared with a time column has to go through this unit.
long long secondsOf(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// How long an account that failed `failures` times in a row refuses sign-ins after the last
// failure: nothing for the first few, then doubling from a second up to fifteen minutes.
long long storeLockoutSeconds(long long failures) {
  // At exactly kFreeFailures the shift is 0 and the wait 1 second; three failures later it is 8
  // seconds, nine later 512.
  if (failures < AccountStore::kFreeFailures)
    return 0;
  // Capping the shift at 10 keeps it defined however large the counter grows. 1 << 10 is 1024,
  // already over the 900 second ceiling, so a larger shift would change nothing.
  long long shift = std::min<long long>(failures - AccountStore::kFreeFailures, 10);
  return std::min<long long>(1LL << shift, 900);
}

// userFromRow reads these five by position, so the order here and there must change together. The
// table prefix keeps the names unambiguous when userOfSession joins sessions, which also appends
// its own columns at positions 5 and 6.
constexpr const char* kUserColumns = "users.id, users.email, users.display_name, users.photo_url,"
                                     " users.email_verified";

// Reads the kUserColumns of the first row; `first` is the position of users.id when other columns
// come before it.
User userFromRow(const StoreRows& rows, std::size_t first = 0) {
  User user;
  user.userId = rows.text(first);
  user.email = rows.text(first + 1);
  user.displayName = rows.text(first + 2);
  user.photoUrl = rows.text(first + 3);
  user.emailVerified = rows.integer(first + 4) != 0;
  return user;
}

} // namespace

// The pool opens the path held in file_, since the parameter has been moved from by then. Members
// are initialised in the order the class declares them, so file_ has to stay declared ahead of
// pool_.
AccountStore::AccountStore(std::filesystem::path file, PasswordLimits limits, AuthClock clock,
                           SongLimits songLimits, SongValidator validateSong)
    : file_(std::move(file)), limits_(limits), clock_(std::move(clock)), songLimits_(songLimits),
      validateSong_(std::move(validateSong)), pool_(file_.string()) {}

AccountStore::~AccountStore() = default;

// The one source of time for lockouts, lifetimes and limits here, so a clock passed to the
// constructor governs them all; without one the system clock is used.
std::chrono::system_clock::time_point AccountStore::now() const {
  return clock_ ? clock_() : std::chrono::system_clock::now();
}

DependencyStatus AccountStore::check() const {
  return pool_.check();
}

// Has the database repair itself first, then fills in missing address keys in one transaction.
// Running it again is harmless to keyed accounts, as only rows with a NULL key are visited.
void AccountStore::repair() {
  auto db = pool_.lease();
  db->repair(secondsOf(now()));
  inStoreTransaction(*db, [&] { keyAccounts(*db); });
}

// The string libsodium writes is zero-terminated and carries its own salt and cost limits. No salt
// column is needed, and hashes made under older limits still verify after limits_ changes. The
// call is slow and memory-hungry by design, so make it before leasing a connection or after giving
// one back.
std::string AccountStore::hashPassword(const std::string& password) const {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), limits_.opsLimit,
                        limits_.memLimit) != 0)
    throw AuthError(kStorageFailure, "out of memory while hashing the password");
  return hash;
}

// Clears dead sessions of all accounts, not just the one signing in. The bounds are those of
// userOfSession turned round: created_at <= at - lifetime is the same as at >= created_at +
// lifetime.
void AccountStore::sweepSessions(StoreDatabase& db) {
  auto at = secondsOf(now());
  db.run("DELETE FROM sessions WHERE created_at <= ? OR last_used_at <= ?",
         {at - kSessionLifetime.count(), at - kSessionIdleLifetime.count()});
}

// Used by both createUser and signIn, on the lease they already hold. The returned Session is the
// only place the plain token appears; the table gets its digest, so a lost token cannot be read
// back.
AccountStore::Session AccountStore::newSession(StoreDatabase& db, long long userRow) {
  sweepSessions(db);
  auto token = randomToken();
  auto at = secondsOf(now());
  db.run("INSERT INTO sessions (token_hash, user_id, created_at, last_used_at)"
         " VALUES (?, ?, ?, ?)",
         {tokenDigest(token), userRow, at, at});
  auto user = db.run(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?", {userRow});
  if (user.empty())
    throw AuthError(kUserNotFound, "the account is gone");
  return {userFromRow(user), std::move(token)};
}

AccountStore::Session AccountStore::createUser(const std::string& email,
                                               const std::string& password,
                                               const std::string& displayName) {
  checkEmail(email);
  checkNewPassword(password);
  checkDisplayName(displayName, true);
  // Hashed before the lease, so a slow registration does not keep a connection from other
  // requests.
  auto hash = hashPassword(password);
  auto db = pool_.lease();
  // No lookup comes first: the insert itself decides whether the address is free, so of two
  // registrations racing for one address, one gets the row and the other the constraint flag.
  auto inserted = db->run("INSERT INTO users (email, email_key, password_hash, display_name)"
                          " VALUES (?, ?, ?, ?) RETURNING id",
                          {normalisedEmail(email), emailKey(email), hash, displayName}, true);
  if (inserted.constraint)
    throw AuthError(kEmailInUse, "the e-mail address is already in use");
  return newSession(*db, inserted.integer(0));
}

AccountStore::Session AccountStore::signIn(const std::string& email, const std::string& password) {
  if (email.empty() || password.empty())
    throw AuthError(kInvalidArgument, "the e-mail address and the password are needed");
  long long row = 0;
  std::string hash;
  {
    // The attempt is counted as failed before the slow hash and forgiven after it, so parallel
    // guesses, on this server or another, cannot all pass the check while the first ones are
    // still hashing.
    auto db = pool_.lease();
    auto found = db->run(std::string("SELECT id") + kByEmail, {lookupKey(email), email});
    if (found.empty())
      throw AuthError(kUserNotFound, "no account has this e-mail address");
    row = found.integer(0);
    // The row is read again under the account lock because the lookup above ran without it. Check
    // and count must be one step, or parallel attempts would all see the old counter.
    inStoreTransaction(*db, [&] {
      db->lock("account " + std::to_string(row));
      auto account = db->run(
          "SELECT password_hash, failed_signins, last_failed_at FROM users WHERE id = ?", {row});
      if (account.empty())
        throw AuthError(kUserNotFound, "no account has this e-mail address");
      hash = account.text(0);
      // With two failures past kFreeFailures the wait is 4 seconds: after a failure at 100, tries
      // at 100 to 103 are refused and one at 104 goes on. A refused try throws before the update,
      // so it neither raises the counter nor extends the wait.
      if (secondsOf(now()) < account.integer(2) + storeLockoutSeconds(account.integer(1)))
        throw AuthError(kTooManyAttempts, "too many failed sign-ins; try again later");
      db->run("UPDATE users SET failed_signins = failed_signins + 1, last_failed_at = ?"
              " WHERE id = ?",
              {secondsOf(now()), row});
    });
  }
  // Salt and limits come out of the stored hash. A wrong password needs no write here, as the
  // attempt was already counted above; a right one clears the counter below.
  bool right = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  if (!right)
    throw AuthError(kWrongPassword, "the password is wrong");
  auto db = pool_.lease();
  db->run("UPDATE users SET failed_signins = 0 WHERE id = ?", {row});
  return newSession(*db, row);
}

// Gives the session's user, or nothing when the token is unknown or expired. A session ends at
// whichever comes first: its full lifetime since creation or its idle lifetime since last use. It
// leases its own connection, so callers call it while holding none.
std::optional<User> AccountStore::userOfSession(const std::string& token) {
  auto db = pool_.lease();
  auto digest = tokenDigest(token);
  auto at = secondsOf(now());
  auto found = db->run(std::string("SELECT ") + kUserColumns +
                           ", sessions.created_at, sessions.last_used_at"
                           " FROM sessions JOIN users ON users.id = sessions.user_id"
                           " WHERE sessions.token_hash = ?",
                       {digest});
  if (found.empty())
    return std::nullopt;
  if (at >= found.integer(5) + kSessionLifetime.count() ||
      at >= found.integer(6) + kSessionIdleLifetime.count()) {
    // An expired session is removed on sight, without waiting for the sweep at the next sign-in.
    db->run("DELETE FROM sessions WHERE token_hash = ?", {digest});
    return std::nullopt;
  }
  auto user = userFromRow(found);
  // A write per minute of use at most: the idle lifetime is counted in days.
  if (at - found.integer(6) >= 60)
    db->run("UPDATE sessions SET last_used_at = ? WHERE token_hash = ?", {at, digest});
  return user;
}

// Ending an unknown or already ended session deletes no row and is not an error.
void AccountStore::endSession(const std::string& token) {
  auto db = pool_.lease();
  db->run("DELETE FROM sessions WHERE token_hash = ?", {tokenDigest(token)});
}

User AccountStore::updateProfile(const std::string& sessionToken, const std::string& displayName,
                                 const std::string& photoUrl) {
  checkDisplayName(displayName, true);
  if (photoUrl.size() > kMaxRequestText)
    throw AuthError(kTooLong, "the photo address is too long");
  auto user = userOfSession(sessionToken);
  if (!user)
    throw AuthError(kNotSignedIn, "nobody is signed in");
  auto db = pool_.lease();
  db->run("UPDATE users SET display_name = ?, photo_url = ? WHERE id = ?",
          {displayName, photoUrl, std::stoll(user->userId)});
  // The copy read before the update is patched to match what was written, which saves a second
  // read.
  user->displayName = displayName;
  user->photoUrl = photoUrl;
  return *user;
}

std::string AccountStore::createResetToken(const std::string& email,
                                           const std::string& clientAddress) {
  auto key = lookupKey(email);
  auto db = pool_.lease();
  auto at = secondsOf(now());
  // Start of the sliding window: requests at or before this moment no longer count against the
  // address.
  auto since = at - kResetWindow.count();
  db->run("DELETE FROM reset_tokens WHERE expires_at <= ?", {at});
  db->run("DELETE FROM reset_requests WHERE requested_at <= ?", {since});
  // With no client address this limit is skipped and only the one per account applies. The request
  // is recorded in a transaction of its own, so the throw for an unknown account further down does
  // not undo it.
  if (!clientAddress.empty()) {
    // Counted whether or not the address names an account, so it cannot probe for free.
    inStoreTransaction(*db, [&] {
      // The lock holds count and insert together; without it, two requests from one address could
      // both see the last free place.
      db->lock("address " + clientAddress);
      auto asked =
          db->run("SELECT COUNT(*) FROM reset_requests WHERE address = ?", {clientAddress});
      if (asked.integer(0) >= kResetsPerAddress)
        throw AuthError(kTooManyAttempts, "too many password resets asked for; try again later");
      db->run("INSERT INTO reset_requests (address, requested_at) VALUES (?, ?)",
              {clientAddress, at});
    });
  }
  auto found = db->run(std::string("SELECT id") + kByEmail, {key, email});
  if (found.empty())
    throw AuthError(kUserNotFound, "no account has this e-mail address");
  auto row = found.integer(0);
  auto token = randomToken();
  inStoreTransaction(*db, [&] {
    db->lock("account " + std::to_string(row));
    // Tokens store only their expiry, so the window is moved forward by the lifetime: a token
    // counts if it was made after `since`. Say the window is 60 and the lifetime 100: a token made
    // at 1000 expires at 1100. At 1050 the bound is 1090 and it counts; at 1060 the bound is 1100
    // and it does not.
    auto live = db->run("SELECT COUNT(*) FROM reset_tokens WHERE user_id = ? AND expires_at > ?",
                        {row, since + kResetTokenLifetime.count()});
    if (live.integer(0) >= kResetsPerAccount)
      throw AuthError(kTooManyAttempts,
                      "too many password resets for this account; try again later");
    db->run("INSERT INTO reset_tokens (token_hash, user_id, expires_at) VALUES (?, ?, ?)",
            {tokenDigest(token), row, secondsOf(now() + kResetTokenLifetime)});
  });
  return token;
}

void AccountStore::confirmReset(const std::string& token, const std::string& newPassword) {
  checkNewPassword(newPassword);
  auto digest = tokenDigest(token);
  long long row = 0;
  {
    // This first look spares the cost of a hash for a bad token and finds the account. It uses
    // nothing up; the delete in the transaction below has the final say. The block ends the lease
    // before the hashing starts.
    auto db = pool_.lease();
    auto found =
        db->run("SELECT user_id, expires_at FROM reset_tokens WHERE token_hash = ?", {digest});
    if (found.empty() || secondsOf(now()) >= found.integer(1))
      throw AuthError(kInvalidToken, "the reset token is unknown, used or expired");
    row = found.integer(0);
  }
  auto hash = hashPassword(newPassword);
  auto db = pool_.lease();
  inStoreTransaction(*db, [&] {
    // Used up here, in the transaction, so two confirmations of one token cannot both pass.
    if (db->run("DELETE FROM reset_tokens WHERE token_hash = ?", {digest}).changes != 1)
      throw AuthError(kInvalidToken, "the reset token is unknown, used or expired");
    // A new password voids the account's other reset tokens, lifts any lockout and signs out every
    // session, including those opened with the old password. All of it commits together.
    db->run("DELETE FROM reset_tokens WHERE user_id = ?", {row});
    db->run("UPDATE users SET password_hash = ?, failed_signins = 0 WHERE id = ?", {hash, row});
    db->run("DELETE FROM sessions WHERE user_id = ?", {row});
  });
}

std::string AccountStore::createVerificationCode(const std::string& sessionToken) {
  const long long row = accountOf(sessionToken);
  const auto at = secondsOf(now());
  auto code = randomToken();
  auto db = pool_.lease();
  inStoreTransaction(*db, [&] {
    db->lock("account " + std::to_string(row));
    // Expired codes go first, so the count that follows covers live ones only. A place frees up
    // when a code expires or when confirmVerification clears them all.
    db->run("DELETE FROM verification_codes WHERE expires_at <= ?", {at});
    auto live = db->run("SELECT COUNT(*) FROM verification_codes WHERE user_id = ?", {row});
    if (live.integer(0) >= kVerificationsPerAccount)
      throw AuthError(kTooManyAttempts,
                      "too many verification mails for this account; try again later");
    db->run("INSERT INTO verification_codes (code_hash, user_id, expires_at) VALUES (?, ?, ?)",
            {tokenDigest(code), row, at + kVerificationLifetime.count()});
  });
  return code;
}

User AccountStore::confirmVerification(const std::string& sessionToken, const std::string& code) {
  const long long row = accountOf(sessionToken);
  {
    auto db = pool_.lease();
    inStoreTransaction(*db, [&] {
      // Used up in the transaction, and only by the account it was made for.
      if (db->run("DELETE FROM verification_codes WHERE code_hash = ? AND user_id = ?"
                  " AND expires_at > ?",
                  {tokenDigest(code), row, secondsOf(now())})
              .changes != 1)
        throw AuthError(kInvalidToken, "the verification code is unknown, used or expired");
      // The remaining codes of the account have no use once one has been accepted.
      db->run("DELETE FROM verification_codes WHERE user_id = ?", {row});
      db->run("UPDATE users SET email_verified = 1 WHERE id = ?", {row});
    });
  }
  // Read again after the commit, so the returned user already shows the address as verified. The
  // session may have expired in between, hence the second check.
  auto user = userOfSession(sessionToken);
  if (!user)
    throw AuthError(kNotSignedIn, "nobody is signed in");
  return *user;
}

// Turns a session token into the row id the other tables refer to, or throws kNotSignedIn. An
// empty token is turned away without touching the database. Call it before taking a lease, since
// userOfSession takes one of its own.
long long AccountStore::accountOf(const std::string& sessionToken) {
  auto user = sessionToken.empty() ? std::nullopt : userOfSession(sessionToken);
  if (!user)
    throw AuthError(kNotSignedIn, "nobody is signed in");
  return std::stoll(user->userId);
}

namespace {

// The defaults describe a name with no row: revision 0, so a first write has to be based on 0. A
// deleted song still has its row, with `found` and `deleted` both true.
struct StoredSong {
  bool found = false;
  long long revision = 0;
  bool deleted = false;
};

// Songs and settings share one table and are told apart by kind, so a song that happens to be
// named "settings" does not collide with the settings row. Several queries below write the song
// kind as a literal 0, which must match this constant.
constexpr long long kSongKind = 0;
constexpr long long kSettingsKind = 1;
constexpr const char* kSettingsName = "settings";

StoredSong storedSong(StoreDatabase& db, long long account, const std::string& name,
                      long long kind = kSongKind) {
  auto found = db.run("SELECT revision, deleted FROM songs"
                      " WHERE user_id = ? AND kind = ? AND name = ?",
                      {account, kind, name});
  if (found.empty())
    return {};
  return {true, found.integer(0), found.integer(1) != 0};
}

[[noreturn]] void songConflict(const std::string& name, long long revision, long long base) {
  throw AuthError(kSongConflict, name + " has changed on the service: it is at revision " +
                                     std::to_string(revision) + ", the change was made on " +
                                     std::to_string(base));
}

// Held by every change to an account's songs, so a revision read is still the latest when it
// is written, whichever server the other change came through.
std::string songsLock(long long account) {
  return "songs " + std::to_string(account);
}

// A change to one stored song (or the settings) in one transaction, under the account's songs
// lock and only on the revision stored: `change` gets what is stored and writes.
template <class Change>
SongRecord changeStored(StoreDatabase& store, long long account, const std::string& name,
                        long long kind, long long baseRevision, bool mustExist, Change change) {
  // A missing row is reported as not found before revisions are compared. If two devices both edit
  // revision 4, the first one's change is stored as 5; the second still says 4 and gets a
  // conflict. `change` runs with the lock held and must write stored.revision + 1 for this to
  // work.
  return inStoreTransaction(store, [&] {
    store.lock(songsLock(account));
    auto stored = storedSong(store, account, name, kind);
    if (mustExist && !stored.found)
      throw AuthError(kSongNotFound, "the account keeps no song " + name);
    if (baseRevision != stored.revision)
      songConflict(name, stored.revision, baseRevision);
    return change(stored);
  });
}

} // namespace

std::vector<SongRecord> AccountStore::listSongs(const std::string& sessionToken) {
  auto account = accountOf(sessionToken);
  auto db = pool_.lease();
  // Old deletion marks are purged here, for this account only. Once its mark is gone, a name
  // counts as never stored and starts again from revision 0.
  db->run("DELETE FROM songs WHERE user_id = ? AND kind = 0 AND deleted = 1 AND deleted_at <= ?",
          {account, secondsOf(now()) - kTombstoneLifetime.count()});
  // Deleted songs are listed too, flagged, so a device can learn that it should drop its copy.
  // Bodies are left out; getSong fetches them one at a time.
  auto found = db->run("SELECT name, revision, deleted FROM songs"
                       " WHERE user_id = ? AND kind = 0",
                       {account});
  std::vector<SongRecord> songs;
  for (std::size_t i = 0; i < found.rows.size(); ++i)
    songs.push_back({found.text(0, i), found.integer(1, i), found.integer(2, i) != 0, {}});
  // By bytes, whatever collation the database sorts text by.
  std::sort(songs.begin(), songs.end(),
            [](const SongRecord& a, const SongRecord& b) { return a.name < b.name; });
  return songs;
}

// A song deleted but not yet purged is returned with its flag set, its revision and an empty body;
// kSongNotFound is for names with no row.
SongRecord AccountStore::getSong(const std::string& sessionToken, const std::string& name) {
  checkSongName(name);
  auto account = accountOf(sessionToken);
  auto db = pool_.lease();
  auto found = db->run("SELECT revision, deleted, body FROM songs"
                       " WHERE user_id = ? AND kind = 0 AND name = ?",
                       {account, name});
  if (found.empty())
    throw AuthError(kSongNotFound, "the account keeps no song " + name);
  return {name, found.integer(0), found.integer(1) != 0, found.text(2)};
}

SongRecord AccountStore::putSong(const std::string& sessionToken, const std::string& name,
                                 const std::string& text, long long baseRevision) {
  checkSongName(name);
  if (text.size() > songLimits_.maxBytes)
    throw AuthError(kSongTooLarge, name + " is larger than a song may be (" +
                                       std::to_string(songLimits_.maxBytes) + " bytes)");
  // The validator is optional. It sees the text only after the size check, and whatever standard
  // exception it throws becomes kInvalidSong. It runs before a connection is leased.
  if (validateSong_) {
    try {
      validateSong_(name, text);
    } catch (const std::exception& e) {
      throw AuthError(kInvalidSong, name + " is not a song: " + e.what());
    }
  }
  auto account = accountOf(sessionToken);
  auto db = pool_.lease();
  auto& store = *db;
  return changeStored(store, account, name, kSongKind, baseRevision, false, [&](StoredSong stored) {
    // The limit applies only when the number of live songs would grow, by a new name or by
    // bringing back a deleted one. An account that is full can still save changes to the songs it
    // has. The songs lock keeps the count true until the insert.
    if (!stored.found || stored.deleted) {
      auto count = store.run("SELECT COUNT(*) FROM songs"
                             " WHERE user_id = ? AND kind = 0 AND deleted = 0",
                             {account});
      if (static_cast<std::size_t>(count.integer(0)) >= songLimits_.maxSongs)
        throw AuthError(kTooManySongs, "the account keeps " + std::to_string(songLimits_.maxSongs) +
                                           " songs already, as many as it may");
    }
    // A deleted song still holds its row, so writing the name again takes the update branch and
    // carries the numbering on: a mark at revision 5 becomes a live song at 6.
    store.run("INSERT INTO songs (user_id, kind, name, revision, deleted, body)"
              " VALUES (?, 0, ?, ?, 0, ?) ON CONFLICT (user_id, kind, name) DO"
              " UPDATE SET revision = excluded.revision, deleted = 0, body = excluded.body",
              {account, name, stored.revision + 1, text});
    return SongRecord{name, stored.revision + 1, false, {}};
  });
}

SongRecord AccountStore::deleteSong(const std::string& sessionToken, const std::string& name,
                                    long long baseRevision) {
  checkSongName(name);
  auto account = accountOf(sessionToken);
  auto db = pool_.lease();
  auto& store = *db;
  // The base revision must match for repeats as well. Deleting on base 3 stores revision 4;
  // sending the same call again with base 3 is a conflict, while base 4 returns the mark as it
  // stands.
  return changeStored(store, account, name, kSongKind, baseRevision, true, [&](StoredSong stored) {
    // Deleting a deletion again changes nothing.
    if (stored.deleted)
      return SongRecord{name, stored.revision, true, {}};
    // The row stays as a mark with its text emptied, so that other devices see the deletion in
    // listSongs. deleted_at starts the time until that method purges it.
    store.run("UPDATE songs SET revision = ?, deleted = 1, body = '', deleted_at = ?"
              " WHERE user_id = ? AND kind = 0 AND name = ?",
              {stored.revision + 1, secondsOf(now()), account, name});
    return SongRecord{name, stored.revision + 1, true, {}};
  });
}

// Before the first save this answers revision 0 and an empty text, not an error, and that 0 is the
// base the first putSettings needs. The deleted flag is fixed at false because deleteSong only
// touches songs.
SongRecord AccountStore::getSettings(const std::string& sessionToken) {
  auto account = accountOf(sessionToken);
  auto db = pool_.lease();
  auto found = db->run("SELECT revision, body FROM songs"
                       " WHERE user_id = ? AND kind = ? AND name = ?",
                       {account, kSettingsKind, kSettingsName});
  if (found.empty())
    return {kSettingsName, 0, false, {}};
  return {kSettingsName, found.integer(0), false, found.text(1)};
}

SongRecord AccountStore::putSettings(const std::string& sessionToken, const std::string& text,
                                     long long baseRevision) {
  checkSettingsText(text);
  auto account = accountOf(sessionToken);
  auto db = pool_.lease();
  auto& store = *db;
  // Goes through the same lock and revision check as songs, so settings saved from two devices
  // conflict in the same way. The song limit does not apply, as it counts rows of the song kind
  // only.
  return changeStored(
      store, account, kSettingsName, kSettingsKind, baseRevision, false, [&](StoredSong stored) {
        store.run("INSERT INTO songs (user_id, kind, name, revision, deleted, body)"
                  " VALUES (?, ?, ?, ?, 0, ?) ON CONFLICT (user_id, kind, name) DO"
                  " UPDATE SET revision = excluded.revision, body = excluded.body",
                  {account, kSettingsKind, kSettingsName, stored.revision + 1, text});
        return SongRecord{kSettingsName, stored.revision + 1, false, {}};
      });
}

} // namespace kalimba::auth
