#pragma once

// The accounts: users with their argon2id password hashes, sessions and reset tokens by their
// SHA-256 only, songs and settings, and every count the throttles keep. They live in one SQLite
// file or in a PostgreSQL database that several servers share (store_database.h); nothing that
// changes an answer is kept in the process. Every member may be called from any thread; password
// hashes are computed outside the store's lock, so sign-ins on several threads hash at once.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/auth/auth_service.h"
#include "platform/auth/auth_support.h"
#include "platform/auth/embedded_auth_service.h"
#include "platform/auth/store_database.h"
#include "platform/auth/store_pool.h"

namespace kalimba::auth {

class AccountStore {
public:
  // The schema this build reads and writes: the last step of each engine's migrations.
  static constexpr int kSchemaVersion = 6;
  // Failed sign-ins in a row an account takes before further attempts are refused for a while.
  static constexpr int kFreeFailures = 5;
  static constexpr std::chrono::seconds kResetTokenLifetime{3600};
  // A session ends after this long unused, and this long after its sign-in however much it is
  // used.
  static constexpr std::chrono::seconds kSessionIdleLifetime{30 * 24 * 3600};
  static constexpr std::chrono::seconds kSessionLifetime{90 * 24 * 3600};
  // Password resets asked for within kResetWindow: at most this many per account, and per client
  // address (an empty address, the embedded service's own, is not counted).
  static constexpr std::chrono::seconds kResetWindow{3600};
  static constexpr int kResetsPerAccount = 3;
  static constexpr int kResetsPerAddress = 10;
  // A deleted song's tombstone is kept this long, for every device to learn of the deletion; a
  // device that syncs only later still has the song and sends it again as a new one.
  static constexpr std::chrono::seconds kTombstoneLifetime{180 * 24 * 3600};
  // Codes of verification mails: live this long, at most this many at once per account.
  static constexpr std::chrono::seconds kVerificationLifetime{24 * 3600};
  static constexpr int kVerificationsPerAccount = 3;

  // `file`: a SQLite file, or a PostgreSQL address (isPostgresLocation). `validateSong` is the
  // song loader's check every song put is held to (null: none).
  AccountStore(std::filesystem::path file, PasswordLimits limits, AuthClock clock,
               SongLimits songLimits = {}, SongValidator validateSong = {});
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // Whether the store can be used as it is; reads its version without changing it.
  DependencyStatus check() const;
  // Creates the store or migrates it to kSchemaVersion, keeping what it holds. A SQLite file
  // (mode 0600, WAL) that is not a database is moved aside ("accounts.db.broken") and a new one
  // made. Throws AuthError kStorageFailure.
  void repair();

  struct Session {
    User user;
    std::string token;
  };
  // Each throws AuthError with the service's codes.
  // The account with its display name, made whole or not at all.
  Session createUser(const std::string& email, const std::string& password,
                     const std::string& displayName);
  Session signIn(const std::string& email, const std::string& password);
  std::optional<User> userOfSession(const std::string& token);
  void endSession(const std::string& token);
  User updateProfile(const std::string& sessionToken, const std::string& displayName,
                     const std::string& photoUrl);
  // The token of a new password reset for the account of `email`, asked for from
  // `clientAddress`: the mail carries it, the store keeps its digest and when it expires.
  // kTooManyAttempts once the account or the address has asked too often.
  std::string createResetToken(const std::string& email, const std::string& clientAddress);
  // Sets the password and ends every session of the account; every reset token of the account is
  // used up.
  void confirmReset(const std::string& token, const std::string& newPassword);
  // A new code for the session's account to confirm its address with: the mail carries it, the
  // store keeps its digest and when it expires. kTooManyAttempts past kVerificationsPerAccount
  // live codes.
  std::string createVerificationCode(const std::string& sessionToken);
  // Marks the session's account verified with a code made for it, and uses up all its codes.
  // kInvalidToken for a code unknown, used, expired or made for another account.
  User confirmVerification(const std::string& sessionToken, const std::string& code);

  // The songs of the session's account (AuthService::listSongs and the others): no account
  // ever reaches another's. Names are checked (kInvalidSongName); a put is held to the song
  // limits and the validator before anything is written.
  std::vector<SongRecord> listSongs(const std::string& sessionToken);
  SongRecord getSong(const std::string& sessionToken, const std::string& name);
  SongRecord putSong(const std::string& sessionToken, const std::string& name,
                     const std::string& text, long long baseRevision);
  SongRecord deleteSong(const std::string& sessionToken, const std::string& name,
                        long long baseRevision);
  // The account's settings (AuthService::getSettings, putSettings), checked by
  // checkSettingsText.
  SongRecord getSettings(const std::string& sessionToken);
  SongRecord putSettings(const std::string& sessionToken, const std::string& text,
                         long long baseRevision);

  std::string hashPassword(const std::string& password) const;

private:
  std::chrono::system_clock::time_point now() const;
  Session newSession(StoreDatabase& db, long long userRow);
  void sweepSessions(StoreDatabase& db);
  long long accountOf(const std::string& sessionToken);

  std::filesystem::path file_;
  PasswordLimits limits_;
  AuthClock clock_;
  SongLimits songLimits_;
  SongValidator validateSong_;
  StorePool pool_;
};

} // namespace kalimba::auth
