/*
 * Provides accounts from a local store, with every change run as an operation on a worker pool and
 * the current session held in memory and in a file. Signing in writes the file, then swaps the
 * token and user in memory, then ends the session it replaced. Signing out clears both copies
 * before it tells the store. Construction and repair read the file back and ask the store whose
 * token it is. Store calls that follow a session change are made after the locks are released.
 */
#include "platform/auth/embedded_auth_service.h"

#include <sodium.h>

#include <atomic>
#include <mutex>
#include <system_error>

#include "platform/auth/account_store.h"
#include "platform/auth/auth_support.h"

namespace kalimba::auth {

PasswordLimits PasswordLimits::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordLimits PasswordLimits::minimum() {
  return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

namespace {

constexpr const char* kEmbeddedSessionFile = "session";

class EmbeddedAuthService final : public AuthService {
public:
  // A negative thread count is taken as 0, which runs each operation on the calling thread.
  explicit EmbeddedAuthService(const EmbeddedAuthOptions& options)
      : data_(options.dataFolder), store_(data_ / "accounts.db", options.limits, options.clock),
        messaging_(data_ / "inbox"), pool_(std::max(0, options.hashThreads)) {
    // A folder that cannot be created does not stop construction, as the error is dropped.
    std::error_code ec;
    std::filesystem::create_directories(data_ / "inbox", ec);
    // A store that is not available is not asked about the session; fixDependencies() restores it
    // once the repair is through.
    if (store_.check() == DependencyStatus::Available)
      restoreSession();
  }

  DependencyStatus checkDependencies() override {
    if (repairing_.load(std::memory_order_acquire))
      return DependencyStatus::UnavailableUpdating;
    return store_.check();
  }

  OperationPtr<DependencyStatus> fixDependencies() override {
    // Set before the work is queued, so a checkDependencies() right after this call already
    // reports the update, even if no worker has started on it.
    repairing_.store(true, std::memory_order_release);
    return startOperation<DependencyStatus>(pool_, [this] {
      // The destructor clears the flag on every way out. Were it cleared by a plain last
      // statement, a repair that throws would leave the service reporting an update for ever.
      struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false, std::memory_order_release); }
      } done{repairing_};
      store_.repair();
      restoreSession();
      return store_.check();
    });
  }

  std::optional<User> currentUser() const override {
    std::lock_guard lock(mutex_);
    return user_;
  }

  OperationPtr<Unit> signOut() override {
    return startOperation<Unit>(pool_, [this] {
      std::string token;
      {
        // Where both mutexes are held, sessionFileMutex_ is taken first, here as in signIn() and
        // forgetSession(). The opposite order in one place could deadlock.
        std::lock_guard sessionLock(sessionFileMutex_);
        std::lock_guard lock(mutex_);
        token = std::exchange(token_, {});
        user_.reset();
        std::error_code ec;
        std::filesystem::remove(sessionFile(), ec);
      }
      // By now the user is signed out locally, so a failure in the store fails the operation but
      // does not bring the session back.
      if (!token.empty())
        store_.endSession(token);
      return Unit{};
    });
  }

  OperationPtr<User> createUser(const std::string& email, const std::string& password) override {
    // The strings are captured by value because the caller's may be gone when a worker gets to
    // them. A new account is signed in at once.
    return startOperation<User>(
        pool_, [this, email, password] { return signIn(store_.createUser(email, password)); });
  }

  OperationPtr<Unit> sendEmailVerification() override {
    return startOperation<Unit>(pool_, [this] {
      auto user = signedInUser();
      writeVerificationMail(data_ / "outbox", user.email);
      return Unit{};
    });
  }

  OperationPtr<User> updateProfile(const std::string& displayName,
                                   const std::string& photoUrl) override {
    return startOperation<User>(pool_, [this, displayName, photoUrl] {
      std::string token;
      {
        std::lock_guard lock(mutex_);
        token = token_;
      }
      if (token.empty())
        throw AuthError(kNotSignedIn, "nobody is signed in");
      auto user = store_.updateProfile(token, displayName, photoUrl);
      std::lock_guard lock(mutex_);
      // mutex_ was free during the store call, so another sign-in or a sign-out may have come
      // between. The new profile is kept in memory only if the session is still the one that was
      // updated. The session file holds just the token and needs no rewrite.
      if (token_ == token)
        user_ = user;
      return user;
    });
  }

  OperationPtr<User> signInWithCredential(const Credential& credential) override {
    return startOperation<User>(pool_, [this, credential] {
      return signIn(store_.signIn(credential.email, credential.password));
    });
  }

  OperationPtr<Unit> sendPasswordResetEmail(const std::string& email) override {
    return startOperation<Unit>(pool_, [this, email] {
      auto token = store_.createResetToken(email);
      writeResetMail(data_ / "outbox", email, token);
      return Unit{};
    });
  }

  OperationPtr<Unit> confirmPasswordReset(const std::string& token,
                                          const std::string& newPassword) override {
    return startOperation<Unit>(pool_, [this, token, newPassword] {
      store_.confirmReset(token, newPassword);
      // The reset ended the account's sessions, this one's too if it was the account's.
      std::string mine;
      {
        std::lock_guard lock(mutex_);
        mine = token_;
      }
      // Asking the store tells whether the reset hit the signed-in account: a token that still has
      // a user belongs to another account and stays.
      if (!mine.empty() && !store_.userOfSession(mine))
        forgetSession(mine);
      return Unit{};
    });
  }

  PushMessaging& messaging() override { return messaging_; }

private:
  std::filesystem::path sessionFile() const { return data_ / kEmbeddedSessionFile; }

  User signIn(AccountStore::Session session) {
    std::string previous;
    {
      // The file first: a session that could not be kept is no sign-in. One sign-in at a time,
      // so the file and the memory name the same session.
      std::lock_guard sessionLock(sessionFileMutex_);
      // If this throws, the token and user in memory are still the previous ones. The line break
      // is where restoreSession() cuts the token off.
      writePrivateFile(sessionFile(), session.token + "\n");
      std::lock_guard lock(mutex_);
      previous = std::exchange(token_, session.token);
      user_ = session.user;
    }
    if (!previous.empty())
      store_.endSession(previous);
    return session.user;
  }

  void forgetSession(const std::string& token) {
    std::lock_guard sessionLock(sessionFileMutex_);
    std::lock_guard lock(mutex_);
    // Compared again under the locks: a sign-in since the caller copied its token has written a
    // new file, which must not be removed.
    if (token_ != token)
      return;
    token_.clear();
    user_.reset();
    std::error_code ec;
    std::filesystem::remove(sessionFile(), ec);
  }

  User signedInUser() {
    std::lock_guard lock(mutex_);
    if (!user_)
      throw AuthError(kNotSignedIn, "nobody is signed in");
    return *user_;
  }

  // The user of the session file, if the store still knows its token.
  void restoreSession() {
    auto text = readFileIfPresent(sessionFile());
    if (!text)
      return;
    // "ab12\n" gives "ab12"; without a line break find() returns npos and the whole text is the
    // token.
    auto token = text->substr(0, text->find('\n'));
    std::optional<User> user;
    try {
      user = store_.userOfSession(token);
    } catch (const AuthError&) {
      // Nobody is signed in then, but the file stays, so a restore after a repair can still use
      // it.
      return;
    }
    std::lock_guard lock(mutex_);
    if (user) {
      token_ = token;
      user_ = user;
    }
  }

  std::filesystem::path data_;
  AccountStore store_;
  FolderPushMessaging messaging_;
  std::atomic<bool> repairing_{false};
  // Keeps the file and the memory in step across a whole change. mutex_ alone guards token_ and
  // user_, so currentUser() need not wait while a sign-in writes its file.
  std::mutex sessionFileMutex_;
  mutable std::mutex mutex_;
  std::string token_;
  std::optional<User> user_;
  // Last, so that it is joined before anything its work uses goes.
  WorkerPool pool_;
};

} // namespace

std::shared_ptr<AuthService> makeEmbeddedAuthService(const EmbeddedAuthOptions& options) {
  return std::make_shared<EmbeddedAuthService>(options);
}

} // namespace kalimba::auth
