#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/auth/auth_service.h"

namespace kalimba::auth {

// The session a driver has signed in: its token and user in memory and in a private file (mode
// 0600) in the data folder, so that it outlives a restart. Each driver keeps its own file format
// (the encode and decode functions). Every member may be called from any thread; a change
// writes the file first and then memory, one change at a time, so file and memory always name
// the same session.
class SignedInSession {
public:
  struct Saved {
    std::string token;
    User user;
  };
  using Encode = std::function<std::string(const Saved& session)>;
  // The session of a file's text; none for a text that is not one. The user may be left empty
  // for the driver to find by the token.
  using Decode = std::function<std::optional<Saved>(const std::string& text)>;

  SignedInSession(std::filesystem::path file, Encode encode, Decode decode);
  SignedInSession(const SignedInSession&) = delete;
  SignedInSession& operator=(const SignedInSession&) = delete;

  const std::filesystem::path& file() const { return file_; }
  std::optional<User> user() const;
  // Empty when nobody is signed in.
  std::string token() const;
  // The token, or AuthError kNotSignedIn.
  std::string requireToken() const;
  User requireUser() const;

  // Signs `token` in; the token it replaces is returned (empty if none). A file that cannot be
  // written is no sign-in: kStorageFailure naming the file and the fault, nothing changed.
  std::string take(const Saved& session);
  // The user of `token`, changed, while it is still the session.
  void update(const std::string& token, const User& user);
  // Forgets `token` while it is still the session: from memory and from the file.
  void forget(const std::string& token);
  // Forgets whatever session there is and returns its token.
  std::string forgetAny();

  // The saved session of the file, not yet taken: none when there is no file or it holds none.
  std::optional<Saved> load() const;
  // Takes a session read back from the file, without writing it again.
  void restore(Saved session);

private:
  void write(const Saved& session);
  void removeFile();

  std::filesystem::path file_;
  Encode encode_;
  Decode decode_;
  // Held across a change: the file and memory change as one.
  std::mutex changeMutex_;
  mutable std::mutex mutex_;
  std::optional<Saved> session_;
};

} // namespace kalimba::auth
