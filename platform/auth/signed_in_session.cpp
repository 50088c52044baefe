/*
 * Keeps one session in memory and in a file behind two locks. changeMutex_ lets one change through
 * at a time, while mutex_ guards session_ alone, so readers need only the second. Where both are
 * held, changeMutex_ is taken first; a new member must keep that order or risk a deadlock. A saved
 * session comes back in two steps, load and then restore, which leaves room to fill in the user
 * between them.
 */
#include "platform/auth/signed_in_session.h"

#include <system_error>
#include <utility>

#include "platform/auth/auth_support.h"

namespace kalimba::auth {

SignedInSession::SignedInSession(std::filesystem::path file, Encode encode, Decode decode)
    : file_(std::move(file)), encode_(std::move(encode)), decode_(std::move(decode)) {}

std::optional<User> SignedInSession::user() const {
  std::lock_guard lock(mutex_);
  if (!session_)
    return std::nullopt;
  return session_->user;
}

std::string SignedInSession::token() const {
  std::lock_guard lock(mutex_);
  return session_ ? session_->token : std::string();
}

// token() locks mutex_ itself, and std::mutex is not recursive, so this must not be called with
// that lock held.
std::string SignedInSession::requireToken() const {
  auto token = this->token();
  if (token.empty())
    throw AuthError(kNotSignedIn, "nobody is signed in");
  return token;
}

User SignedInSession::requireUser() const {
  auto user = this->user();
  if (!user)
    throw AuthError(kNotSignedIn, "nobody is signed in");
  return *user;
}

void SignedInSession::write(const Saved& session) {
  std::error_code ec;
  if (std::filesystem::is_directory(file_, ec))
    throw AuthError(kStorageFailure,
                    "cannot keep the session in " + file_.string() + ": it is a folder");
  try {
    writePrivateFile(file_, encode_(session));
  } catch (const std::exception& e) {
    throw AuthError(kStorageFailure,
                    "cannot keep the session in " + file_.string() + ": " + e.what());
  }
}

void SignedInSession::removeFile() {
  std::error_code ec;
  // filesystem::remove would also delete an empty folder, hence the check.
  if (!std::filesystem::is_directory(file_, ec))
    std::filesystem::remove(file_, ec);
}

std::string SignedInSession::take(const Saved& session) {
  std::lock_guard change(changeMutex_);
  write(session);
  std::lock_guard lock(mutex_);
  auto previous = session_ ? session_->token : std::string();
  session_ = session;
  // Replacing A by B returns A; taking B again returns an empty string, so the live token is not
  // reported as replaced.
  return previous == session.token ? std::string() : previous;
}

void SignedInSession::update(const std::string& token, const User& user) {
  std::lock_guard change(changeMutex_);
  {
    std::lock_guard lock(mutex_);
    if (!session_ || session_->token != token)
      return;
  }
  // The check above still holds although mutex_ was released: each change to session_ needs
  // changeMutex_, held here throughout.
  Saved changed{token, user};
  write(changed);
  std::lock_guard lock(mutex_);
  session_ = std::move(changed);
}

void SignedInSession::forget(const std::string& token) {
  std::lock_guard change(changeMutex_);
  std::lock_guard lock(mutex_);
  if (!session_ || session_->token != token)
    return;
  removeFile();
  session_.reset();
}

std::string SignedInSession::forgetAny() {
  std::lock_guard change(changeMutex_);
  std::lock_guard lock(mutex_);
  // Done even with nothing in memory, as the file may hold a session that was not restored.
  removeFile();
  auto token = session_ ? session_->token : std::string();
  session_.reset();
  return token;
}

std::optional<SignedInSession::Saved> SignedInSession::load() const {
  auto text = readFileIfPresent(file_);
  if (!text)
    return std::nullopt;
  auto saved = decode_(*text);
  if (!saved || saved->token.empty())
    return std::nullopt;
  return saved;
}

void SignedInSession::restore(Saved session) {
  std::lock_guard change(changeMutex_);
  std::lock_guard lock(mutex_);
  session_ = std::move(session);
}

} // namespace kalimba::auth
