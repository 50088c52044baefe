#pragma once

// The account service behind the app's backend client: authentication, push messaging and the
// check of the service's own dependencies (its store), as asynchronous operations that any thread
// may poll. Two drivers implement it: the embedded one (SQLite in the data folder) and the HTTP
// client of `kalimba account-server`.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kalimba::auth {

// Numeric codes of the service's errors.
enum AuthErrorCode : int {
  kEmailInUse = 8,
  kWrongPassword = 12,
  kUserNotFound = 14,
  kWeakPassword = 23,
  // Failures of the service itself rather than of the request.
  kStorageFailure = 100,  // the store could not be read or written
  kNetworkFailure = 101,  // the server could not be reached
  kProtocolFailure = 102, // the server's answer made no sense
  kInvalidArgument = 103, // a malformed request, an empty field
  kInvalidToken = 104,    // a reset or session token unknown, used or expired
  kNotSignedIn = 105,     // the operation needs a signed-in user
  kTooManyAttempts = 106, // sign-ins or resets for the account or address are being slowed down
  kTooLong = 107,         // an e-mail address, name or password longer than the service takes
  kInvalidEmail = 108,    // not one e-mail address, or one with invisible or control characters
  kInvalidName = 109,     // an empty display name, or one with control or direction characters
  // Refusals of the account's songs.
  kSongConflict = 110,    // the song changed on the service since the revision the request names
  kSongTooLarge = 111,    // a song past SongLimits::maxBytes
  kTooManySongs = 112,    // the account already keeps SongLimits::maxSongs songs
  kInvalidSongName = 113, // a name outside the song name rules (checkSongName)
  kInvalidSong = 114,     // text the song loader refuses
  kSongNotFound = 115,    // the account keeps no song, nor a deletion, of the name
  kInvalidSettings = 116, // settings that are not lines of key=integer (checkSettingsText)
};

// The service's own error type: the one a client maps codes from.
class AuthError : public std::runtime_error {
public:
  AuthError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const noexcept { return code_; }

private:
  int code_;
};

// A failure made of several errors.
class AggregateError : public std::runtime_error {
public:
  explicit AggregateError(std::vector<std::exception_ptr> inner)
      : std::runtime_error("several errors"), inner_(std::move(inner)) {}
  const std::vector<std::exception_ptr>& inner() const noexcept { return inner_; }

private:
  std::vector<std::exception_ptr> inner_;
};

// The errors inside `error`, depth first: an AggregateError is replaced by its inner errors, any
// other error stands for itself. Null gives an empty list.
inline std::vector<std::exception_ptr> flatten(const std::exception_ptr& error) {
  std::vector<std::exception_ptr> out;
  if (!error)
    return out;
  try {
    std::rethrow_exception(error);
  } catch (const AggregateError& aggregate) {
    for (const auto& inner : aggregate.inner()) {
      auto nested = flatten(inner);
      out.insert(out.end(), nested.begin(), nested.end());
    }
  } catch (...) {
    out.push_back(error);
  }
  return out;
}

enum class OperationState { Pending, Cancelled, Failed, Succeeded };

struct Unit {};

// One asynchronous operation of the service. The service completes it once, from whatever thread
// does the work; anyone may poll `state()` from any thread. Once `state()` has been read as
// Failed or Succeeded, `error()` or `result()` may be read from that thread.
template <class T> class Operation {
public:
  OperationState state() const noexcept { return state_.load(std::memory_order_acquire); }
  bool done() const noexcept { return state() != OperationState::Pending; }
  const std::exception_ptr& error() const noexcept { return error_; }
  const T& result() const { return *result_; }

  // Runs `then` on the thread that completes the operation, or at once on this thread when it is
  // already complete. At most one continuation.
  void then(std::function<void(const Operation&)> then) {
    std::unique_lock lock(mutex_);
    if (!done()) {
      then_ = std::move(then);
      return;
    }
    lock.unlock();
    then(*this);
  }

  // Completion, by the service. Only the first completion counts.
  void succeed(T value) {
    complete(OperationState::Succeeded, [&] { result_.emplace(std::move(value)); });
  }
  void fail(std::exception_ptr error) {
    complete(OperationState::Failed, [&] { error_ = std::move(error); });
  }
  void cancel() {
    complete(OperationState::Cancelled, [] {});
  }

private:
  template <class Fill> void complete(OperationState state, Fill fill) {
    std::function<void(const Operation&)> then;
    {
      std::lock_guard lock(mutex_);
      if (done())
        return;
      fill();
      state_.store(state, std::memory_order_release);
      then = std::move(then_);
    }
    if (then)
      then(*this);
  }

  std::atomic<OperationState> state_{OperationState::Pending};
  std::exception_ptr error_;
  std::optional<T> result_;
  std::mutex mutex_;
  std::function<void(const Operation&)> then_;
};

template <class T> using OperationPtr = std::shared_ptr<Operation<T>>;

template <class T> OperationPtr<T> succeeded(T value) {
  auto op = std::make_shared<Operation<T>>();
  op->succeed(std::move(value));
  return op;
}
template <class T> OperationPtr<T> failed(int code, const std::string& message) {
  auto op = std::make_shared<Operation<T>>();
  op->fail(std::make_exception_ptr(AuthError(code, message)));
  return op;
}

struct User {
  std::string userId;
  std::string email;
  std::string displayName;
  std::string photoUrl;
  bool emailVerified = false;
};

// An e-mail-and-password credential.
struct Credential {
  std::string email;
  std::string password;
};

// Whether the service's own parts (its store) are usable.
enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissingPermission,
  UnavailableMissing,
  UnavailableUpdating,
  UnavailableUpdaterequired,
  UnavailableOther,
};

inline std::string_view nameOf(DependencyStatus status) {
  switch (status) {
  case DependencyStatus::Available:
    return "Available";
  case DependencyStatus::UnavailableDisabled:
    return "UnavailableDisabled";
  case DependencyStatus::UnavailableInvalid:
    return "UnavailableInvalid";
  case DependencyStatus::UnavailableMissingPermission:
    return "UnavailableMissingPermission";
  case DependencyStatus::UnavailableMissing:
    return "UnavailableMissing";
  case DependencyStatus::UnavailableUpdating:
    return "UnavailableUpdating";
  case DependencyStatus::UnavailableUpdaterequired:
    return "UnavailableUpdaterequired";
  case DependencyStatus::UnavailableOther:
    return "UnavailableOther";
  }
  return "UnavailableOther";
}

struct PushMessage {
  std::string from;
  std::string body;
};

// The push-messaging part. Handlers may be added from any thread; they are called from
// `deliver()`, on the thread that calls it (the app's main thread, once a frame). The first
// delivery after a token handler is added hands it the registration token issued when the service
// started.
class PushMessaging {
public:
  using TokenHandler = std::function<void(const std::string& token)>;
  using MessageHandler = std::function<void(const PushMessage& message)>;
  virtual ~PushMessaging() = default;
  virtual void onTokenReceived(TokenHandler handler) = 0;
  virtual void onMessageReceived(MessageHandler handler) = 0;
  // Hands new messages (files dropped into the inbox folder) and a pending token to the handlers.
  virtual void deliver() = 0;
};

// One song kept with an account. Every change gives it the next revision (the first is 1); a
// deletion is kept as a tombstone (`deleted`, no text) with a revision of its own, so a device
// that still has the song learns of it.
struct SongRecord {
  std::string name;
  long long revision = 0;
  bool deleted = false;
  std::string text; // empty in a list
};

// The song loader's check of a song's text: throws std::exception saying what is wrong. Null
// takes any text.
using SongValidator = std::function<void(const std::string& name, const std::string& text)>;

// The service. Every member may be called from any thread.
class AuthService {
public:
  virtual ~AuthService() = default;

  // Answers at once: can the store be used as it is?
  virtual DependencyStatus checkDependencies() = 0;
  // Creates or migrates the store on a worker; completes there with the status after the repair.
  virtual OperationPtr<DependencyStatus> fixDependencies() = 0;

  // The signed-in user, kept between runs; empty when nobody is signed in.
  virtual std::optional<User> currentUser() const = 0;
  virtual OperationPtr<Unit> signOut() = 0;
  // Creates an account with its display name (empty: none yet) and signs it in; an account is
  // made whole or not at all.
  virtual OperationPtr<User> createUser(const std::string& email, const std::string& password,
                                        const std::string& displayName) = 0;
  OperationPtr<User> createUser(const std::string& email, const std::string& password) {
    return createUser(email, password, {});
  }
  // Sends the signed-in user a verification mail, with a code for verifyEmail.
  virtual OperationPtr<Unit> sendEmailVerification() = 0;
  // Marks the signed-in user's address verified with the code of a verification mail sent to
  // it; completes with the user as it now is. kInvalidToken for a code unknown, used, expired or
  // sent for another account.
  virtual OperationPtr<User> verifyEmail(const std::string& code);
  virtual OperationPtr<User> updateProfile(const std::string& displayName,
                                           const std::string& photoUrl) = 0;
  virtual OperationPtr<User> signInWithCredential(const Credential& credential) = 0;
  virtual OperationPtr<Unit> sendPasswordResetEmail(const std::string& email) = 0;
  // Sets a new password with the one-time token of a reset mail.
  virtual OperationPtr<Unit> confirmPasswordReset(const std::string& token,
                                                  const std::string& newPassword) = 0;

  // The signed-in account's songs, each only its own. `baseRevision` is the revision the
  // device last had of the song (0: none); a put or a delete naming another than the service's
  // latest is refused with kSongConflict, so no change of another device is overwritten unseen.
  // A put over a tombstone names the tombstone's revision. Both succeed with the new record
  // (without its text).
  virtual OperationPtr<std::vector<SongRecord>> listSongs();
  virtual OperationPtr<SongRecord> getSong(const std::string& name);
  virtual OperationPtr<SongRecord> putSong(const std::string& name, const std::string& text,
                                           long long baseRevision);
  virtual OperationPtr<SongRecord> deleteSong(const std::string& name, long long baseRevision);
  // The account's settings (those that are not a device's), one text of "key=integer" lines with
  // a revision like a song's: revision 0 and no text before the first put.
  virtual OperationPtr<SongRecord> getSettings();
  virtual OperationPtr<SongRecord> putSettings(const std::string& text, long long baseRevision);

  virtual PushMessaging& messaging() = 0;
};

inline OperationPtr<User> AuthService::verifyEmail(const std::string&) {
  return failed<User>(kInvalidArgument, "this service verifies no addresses");
}

// A service that keeps no songs refuses them all alike.
inline OperationPtr<std::vector<SongRecord>> AuthService::listSongs() {
  return failed<std::vector<SongRecord>>(kInvalidArgument, "this service keeps no songs");
}
inline OperationPtr<SongRecord> AuthService::getSong(const std::string&) {
  return failed<SongRecord>(kInvalidArgument, "this service keeps no songs");
}
inline OperationPtr<SongRecord> AuthService::putSong(const std::string&, const std::string&,
                                                     long long) {
  return failed<SongRecord>(kInvalidArgument, "this service keeps no songs");
}
inline OperationPtr<SongRecord> AuthService::deleteSong(const std::string&, long long) {
  return failed<SongRecord>(kInvalidArgument, "this service keeps no songs");
}
inline OperationPtr<SongRecord> AuthService::getSettings() {
  return failed<SongRecord>(kInvalidArgument, "this service keeps no settings");
}
inline OperationPtr<SongRecord> AuthService::putSettings(const std::string&, long long) {
  return failed<SongRecord>(kInvalidArgument, "this service keeps no settings");
}

// The service a world's backend client uses, set by the host before the scenes load (world
// state). Null when the host gives none.
struct AuthProvider {
  std::shared_ptr<AuthService> service;
};

} // namespace kalimba::auth
