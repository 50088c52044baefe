/*
 * Serves accounts from a store in the data folder. Account and song calls are packed as lambdas
 * that startOperation gives to the worker pool, so their results and failures reach the caller
 * through the returned operation. A session made by the store goes through signIn, which keeps it
 * in session_; later calls take the token from there and the store decides whether it still
 * counts. Calls that change the user write the store first and the copy in session_ after. The
 * saved session is read back at construction if the store is available, and again after a repair.
 */
#include "platform/auth/embedded_auth_service.h"

#include <sodium.h>

#include <atomic>
#include <system_error>

#include "platform/auth/account_store.h"
#include "platform/auth/auth_support.h"
#include "platform/auth/signed_in_session.h"

namespace kalimba::auth {

PasswordLimits PasswordLimits::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordLimits PasswordLimits::minimum() {
  return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

namespace {

constexpr const char* kEmbeddedSessionFile = "session";

// The session file holds the token and a line feed; the user comes from the store.
SignedInSession::Saved embeddedSessionOf(const std::string& text) {
  // Without a line feed find gives npos and substr takes the whole text, so "abc\n" and "abc" both
  // give the token "abc". The empty User is filled in by restoreSession.
  return {text.substr(0, text.find('\n')), User{}};
}

class EmbeddedAuthService final : public AuthService {
public:
  // data_ is declared first because the members after it build their paths from it. A negative
  // hashThreads counts as 0.
  explicit EmbeddedAuthService(const EmbeddedAuthOptions& options)
      : data_(options.dataFolder), store_(data_ / "accounts.db", options.limits, options.clock,
                                          options.songLimits, options.validateSong),
        session_(
            data_ / kEmbeddedSessionFile,
            [](const SignedInSession::Saved& saved) { return saved.token + "\n"; },
            [](const std::string& text) { return std::optional(embeddedSessionOf(text)); }),
        messaging_(data_ / "inbox"), pool_(std::max(0, options.hashThreads)) {
    // The error_code overload keeps a failure to create the folder from throwing out of the
    // constructor.
    std::error_code ec;
    std::filesystem::create_directories(data_ / "inbox", ec);
    if (store_.check() == DependencyStatus::Available)
      restoreSession();
  }

  DependencyStatus checkDependencies() override {
    // The acquire load pairs with the release stores in fixDependencies; while the flag is set the
    // store is not asked at all.
    if (repairing_.load(std::memory_order_acquire))
      return DependencyStatus::UnavailableUpdating;
    return store_.check();
  }

  OperationPtr<DependencyStatus> fixDependencies() override {
    // Set before the work is queued, so a check made right after this call reports the update even
    // if no worker has begun it.
    repairing_.store(true, std::memory_order_release);
    return startOperation<DependencyStatus>(pool_, [this] {
      // The destructor clears the flag on every way out, a throw from repair() included. The
      // result comes from store_.check() directly, since checkDependencies() would still see the
      // flag set.
      struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false, std::memory_order_release); }
      } done{repairing_};
      store_.repair();
      restoreSession();
      return store_.check();
    });
  }

  std::optional<User> currentUser() const override { return session_.user(); }

  OperationPtr<Unit> signOut() override {
    return startOperation<Unit>(pool_, [this] {
      // The local session goes first: if endSession then throws, the operation fails but this
      // device has already let go of the token.
      auto token = session_.forgetAny();
      if (!token.empty())
        store_.endSession(token);
      return Unit{};
    });
  }

  using AuthService::createUser;
  OperationPtr<User> createUser(const std::string& email, const std::string& password,
                                const std::string& displayName) override {
    // The strings are captured by value because the work may run after the caller's references are
    // gone.
    return startOperation<User>(pool_, [this, email, password, displayName] {
      return signIn(store_.createUser(email, password, displayName));
    });
  }

  OperationPtr<Unit> sendEmailVerification() override {
    return startOperation<Unit>(pool_, [this] {
      auto user = session_.requireUser();
      // The code is made before the mail, so a failure in the store leaves no mail behind.
      auto code = store_.createVerificationCode(session_.requireToken());
      writeVerificationMail(data_ / "outbox", user.email, code);
      return Unit{};
    });
  }

  OperationPtr<User> verifyEmail(const std::string& code) override {
    return startOperation<User>(pool_, [this, code] {
      // One token serves both the store and update(), which ties the new user to the session that
      // confirmed the code even if another worker signs in meanwhile.
      auto token = session_.requireToken();
      auto user = store_.confirmVerification(token, code);
      session_.update(token, user);
      return user;
    });
  }

  OperationPtr<User> updateProfile(const std::string& displayName,
                                   const std::string& photoUrl) override {
    return startOperation<User>(pool_, [this, displayName, photoUrl] {
      auto token = session_.requireToken();
      auto user = store_.updateProfile(token, displayName, photoUrl);
      session_.update(token, user);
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
      auto token = store_.createResetToken(email, {});
      writeResetMail(data_ / "outbox", normalisedEmail(email), token);
      return Unit{};
    });
  }

  OperationPtr<Unit> confirmPasswordReset(const std::string& token,
                                          const std::string& newPassword) override {
    return startOperation<Unit>(pool_, [this, token, newPassword] {
      store_.confirmReset(token, newPassword);
      // The reset ended the account's sessions, this one's too if it was the account's.
      auto mine = session_.token();
      // Asking the store saves comparing accounts: a session of some other account still has its
      // user and stays.
      if (!mine.empty() && !store_.userOfSession(mine))
        session_.forget(mine);
      return Unit{};
    });
  }

private:
  // A call with the session's token; a session the store has ended (expired) ends here too,
  // as the remote driver's does, so the app asks for a sign-in again.
  template <class Call> auto signedInCall(Call call) {
    // Outside the try, so a failure to get a token forgets nothing. Below, forget() names the
    // token that was refused, and only kNotSignedIn leads there; a storage failure leaves the user
    // signed in.
    auto token = session_.requireToken();
    try {
      return call(token);
    } catch (const AuthError& e) {
      if (e.code() == kNotSignedIn)
        session_.forget(token);
      throw;
    }
  }

public:
  OperationPtr<std::vector<SongRecord>> listSongs() override {
    return startOperation<std::vector<SongRecord>>(
        pool_, [this] { return signedInCall([&](const auto& t) { return store_.listSongs(t); }); });
  }

  OperationPtr<SongRecord> getSong(const std::string& name) override {
    return startOperation<SongRecord>(pool_, [this, name] {
      // Capturing by reference works because signedInCall runs the lambda before it returns, while
      // the outer lambda's copies are alive.
      return signedInCall([&](const auto& t) { return store_.getSong(t, name); });
    });
  }

  OperationPtr<SongRecord> putSong(const std::string& name, const std::string& text,
                                   long long baseRevision) override {
    return startOperation<SongRecord>(pool_, [this, name, text, baseRevision] {
      return signedInCall(
          [&](const auto& t) { return store_.putSong(t, name, text, baseRevision); });
    });
  }

  OperationPtr<SongRecord> deleteSong(const std::string& name, long long baseRevision) override {
    return startOperation<SongRecord>(pool_, [this, name, baseRevision] {
      return signedInCall([&](const auto& t) { return store_.deleteSong(t, name, baseRevision); });
    });
  }

  OperationPtr<SongRecord> getSettings() override {
    return startOperation<SongRecord>(pool_, [this] {
      return signedInCall([&](const auto& t) { return store_.getSettings(t); });
    });
  }

  OperationPtr<SongRecord> putSettings(const std::string& text, long long baseRevision) override {
    return startOperation<SongRecord>(pool_, [this, text, baseRevision] {
      return signedInCall([&](const auto& t) { return store_.putSettings(t, text, baseRevision); });
    });
  }

  PushMessaging& messaging() override { return messaging_; }

private:
  // take() keeps the new session and returns the token it replaced. Signing in as B over A gives
  // back A, which is ended only once B is kept.
  User signIn(const AccountStore::Session& session) {
    std::string previous;
    try {
      previous = session_.take({session.token, session.user});
    } catch (const AuthError&) {
      // Not kept, so not a sign-in: the store forgets it too.
      store_.endSession(session.token);
      throw;
    }
    if (!previous.empty())
      store_.endSession(previous);
    return session.user;
  }

  // The user of the session file, if the store still knows its token.
  void restoreSession() {
    auto saved = session_.load();
    if (!saved)
      return;
    std::optional<User> user;
    try {
      user = store_.userOfSession(saved->token);
    } catch (const AuthError&) {
      // A store that cannot answer leaves the user signed out but the saved session untouched, so
      // the restore after a repair can try again.
      return;
    }
    if (user)
      session_.restore({saved->token, *user});
  }

  std::filesystem::path data_;
  AccountStore store_;
  SignedInSession session_;
  FolderPushMessaging messaging_;
  // Set on the calling thread and cleared by a worker while other threads may read it.
  std::atomic<bool> repairing_{false};
  // Last, so that it is joined before anything its work uses goes.
  WorkerPool pool_;
};

} // namespace

std::shared_ptr<AuthService> makeEmbeddedAuthService(const EmbeddedAuthOptions& options) {
  return std::make_shared<EmbeddedAuthService>(options);
}

} // namespace kalimba::auth
