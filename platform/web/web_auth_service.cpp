/*
 * Signs a user in over HTTP from the browser and keeps the session in a file, so that it outlasts
 * the page. Public methods build a request and hand it to call, which returns an operation at once
 * and settles it when the fetch answers; signOut sends its own request because it treats errors
 * differently. Answers that carry a user pass through userCall or signIn, which update the kept
 * session. The session in memory and its file change together through keep and forget, and load
 * restores them at construction.
 */
#include "platform/web/web_auth_service.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/auth/auth_protocol.h"
#include "platform/core/log.h"
#include "platform/data/file_ops.h"
#include "platform/web/web_fetch.h"

namespace kalimba::auth {

namespace {

// The page has no inbox: no push messages reach it.
class NoPushMessaging final : public PushMessaging {
public:
  void onTokenReceived(TokenHandler) override {}
  void onMessageReceived(MessageHandler) override {}
  void deliver() override {}
};

// What a sign-in leaves behind: the token sent with signed-in requests, and the user as the server
// last described them.
struct Session {
  std::string token;
  User user;
};

// Must be owned by a shared_ptr: pending requests hold shared_from_this, which keeps the service
// alive until their answers arrive.
class WebAuthService final : public AuthService,
                             public std::enable_shared_from_this<WebAuthService> {
public:
  explicit WebAuthService(std::filesystem::path file) : file_(std::move(file)) { load(); }

  DependencyStatus checkDependencies() override { return DependencyStatus::Available; }
  OperationPtr<DependencyStatus> fixDependencies() override {
    return succeeded(DependencyStatus::Available);
  }

  // Answers from memory without asking the server, so a session that has ended there still shows
  // its user until a signed-in call is refused.
  std::optional<User> currentUser() const override {
    if (!session_)
      return std::nullopt;
    return session_->user;
  }

  // Kept until the server has ended it, as on the desktop: a sign-out that cannot reach the
  // server fails and leaves the user signed in.
  OperationPtr<Unit> signOut() override {
    if (!session_)
      return succeeded(Unit{});
    // Copied because session_ may be replaced before the answer comes; forget then compares this
    // token and leaves a newer session alone.
    const std::string token = session_->token;
    auto op = std::make_shared<Operation<Unit>>();
    send({"DELETE", "/v1/session", "", token, kMaxAnswerBody},
         [self = shared_from_this(), op, token](const WebFetch::Answer& answer) {
           try {
             parseAuthAnswer(answer.status, answer.body);
           } catch (const AuthError& e) {
             // An answer of not signed in means the server has no such session any more, which is
             // what a sign-out wants, so it counts as success. Other errors leave the session and
             // its file in place.
             if (e.code() != kNotSignedIn) {
               op->fail(std::make_exception_ptr(
                   AuthError(e.code(), std::string("still signed in: ") + e.what())));
               return;
             }
           }
           // The session goes before the operation succeeds, so whoever reacts to the success
           // already finds no current user.
           self->forget(token);
           op->succeed(Unit{});
         });
    return op;
  }

  using AuthService::createUser;
  OperationPtr<User> createUser(const std::string& email, const std::string& password,
                                const std::string& displayName) override {
    // An empty display name is left out of the request instead of being sent as an empty string.
    auto body =
        displayName.empty()
            ? requestJson({{"email", email}, {"password", password}})
            : requestJson({{"email", email}, {"password", password}, {"displayName", displayName}});
    return signIn("/v1/users", body);
  }

  OperationPtr<User> signInWithCredential(const Credential& credential) override {
    return signIn("/v1/sessions",
                  requestJson({{"email", credential.email}, {"password", credential.password}}));
  }

  OperationPtr<Unit> sendEmailVerification() override {
    return call<Unit>("POST", "/v1/me/verification", "", true, kMaxAnswerBody,
                      [](int status, std::string_view body) {
                        parseAuthAnswer(status, body);
                        return Unit{};
                      });
  }

  OperationPtr<User> verifyEmail(const std::string& code) override {
    return userCall("POST", "/v1/me/verification/confirm", requestJson({{"token", code}}));
  }

  OperationPtr<User> updateProfile(const std::string& displayName,
                                   const std::string& photoUrl) override {
    // Both fields are sent on each call, so a caller changing one must pass the present value of
    // the other.
    return userCall("PATCH", "/v1/me",
                    requestJson({{"displayName", displayName}, {"photoUrl", photoUrl}}));
  }

  OperationPtr<Unit> sendPasswordResetEmail(const std::string& email) override {
    // Sent without a token, so it works when nobody is signed in.
    return call<Unit>("POST", "/v1/password-resets", requestJson({{"email", email}}), false,
                      kMaxAnswerBody, [](int status, std::string_view body) {
                        parseAuthAnswer(status, body);
                        return Unit{};
                      });
  }

  OperationPtr<Unit> confirmPasswordReset(const std::string& token,
                                          const std::string& newPassword) override {
    return call<Unit>("POST", "/v1/password-resets/confirm",
                      requestJson({{"token", token}, {"password", newPassword}}), false,
                      kMaxAnswerBody, [](int status, std::string_view body) {
                        parseAuthAnswer(status, body);
                        return Unit{};
                      });
  }

  OperationPtr<std::vector<SongRecord>> listSongs() override {
    // Song texts come back here, hence the larger body limit, as in getSong; the answers to
    // putSong and deleteSong are held to kMaxAnswerBody.
    return call<std::vector<SongRecord>>("GET", "/v1/me/songs", "", true, kMaxSongBody,
                                         parseSongListAnswer);
  }

  OperationPtr<SongRecord> getSong(const std::string& name) override {
    return call<SongRecord>("POST", "/v1/me/songs/get", requestJson({{"name", name}}), true,
                            kMaxSongBody, parseSongAnswer);
  }

  OperationPtr<SongRecord> putSong(const std::string& name, const std::string& text,
                                   long long baseRevision) override {
    // baseRevision goes with the text as the revision the caller's change is based on.
    return call<SongRecord>("PUT", "/v1/me/songs", songRequestJson(name, &text, baseRevision), true,
                            kMaxAnswerBody, parseSongAnswer);
  }

  OperationPtr<SongRecord> deleteSong(const std::string& name, long long baseRevision) override {
    return call<SongRecord>("DELETE", "/v1/me/songs", songRequestJson(name, nullptr, baseRevision),
                            true, kMaxAnswerBody, parseSongAnswer);
  }

  OperationPtr<SongRecord> getSettings() override {
    return call<SongRecord>("GET", "/v1/me/settings", "", true, kMaxAnswerBody, parseSongAnswer);
  }

  OperationPtr<SongRecord> putSettings(const std::string& text, long long baseRevision) override {
    // The replace handler puts U+FFFD in place of invalid UTF-8; with the default one, dump would
    // throw on such text before any request was made.
    nlohmann::json body = {{"text", text}, {"revision", baseRevision}};
    return call<SongRecord>("PUT", "/v1/me/settings",
                            body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                            true, kMaxAnswerBody, parseSongAnswer);
  }

  PushMessaging& messaging() override { return messaging_; }

private:
  static void send(const WebFetch::Request& request, WebFetch::Done done) {
    WebFetch::send(request, std::move(done));
  }

  // A network failure, or the answer as `parse` reads it; a session the server has ended is
  // ended here too.
  template <class T, class Parse>
  OperationPtr<T> call(const char* method, const char* path, std::string body, bool signedIn,
                       std::size_t limit, Parse parse) {
    // Fails without sending anything, so past this point a signed-in call has a session to take
    // the token from.
    if (signedIn && !session_)
      return failed<T>(kNotSignedIn, "nobody is signed in");
    // Stays empty for calls made without a session, which also keeps their refusals from ending
    // the current one below.
    const std::string token = signedIn ? session_->token : std::string();
    auto op = std::make_shared<Operation<T>>();
    send({method, path, std::move(body), token, limit},
         [self = shared_from_this(), op, token, parse](const WebFetch::Answer& answer) {
           try {
             // Status 0 stands for no HTTP answer at all; the body then holds the error text and
             // must not go to the parser.
             if (answer.status == 0)
               throw AuthError(kNetworkFailure, answer.body);
             op->succeed(parse(answer.status, answer.body));
           } catch (const AuthError& e) {
             // Only a refusal of the token this call sent ends the session. If session A is
             // refused after B has signed in, forget sees a different token and B stays.
             if (e.code() == kNotSignedIn && !token.empty())
               self->forget(token);
             op->fail(std::current_exception());
           } catch (const std::exception& e) {
             // Whatever else the parser throws, such as a JSON error, reaches the caller as an
             // AuthError too.
             op->fail(std::make_exception_ptr(AuthError(kProtocolFailure, e.what())));
           }
         });
    return op;
  }

  // For signed-in calls whose answer describes the user: the kept session takes the new user and
  // retains its token. When keep fails, its error becomes the operation's, although the server has
  // already answered.
  OperationPtr<User> userCall(const char* method, const char* path, std::string body) {
    auto self = shared_from_this();
    return call<User>(method, path, std::move(body), true, kMaxAnswerBody,
                      [self](int status, std::string_view text) {
                        auto answer = parseAuthAnswer(status, text);
                        if (!answer.user)
                          throw AuthError(kProtocolFailure, "the server's answer has no user");
                        // The session may have ended while the request was under way; the user is
                        // then returned without bringing a session back.
                        if (self->session_) {
                          Session changed = *self->session_;
                          changed.user = *answer.user;
                          self->keep(changed);
                        }
                        return *answer.user;
                      });
  }

  OperationPtr<User> signIn(const char* path, std::string body) {
    auto self = shared_from_this();
    // Sent as a call without a session, so a refused password leaves whoever is signed in as they
    // were.
    return call<User>("POST", path, std::move(body), false, kMaxAnswerBody,
                      [self](int status, std::string_view text) {
                        auto answer = parseAuthAnswer(status, text);
                        if (!answer.user || answer.session.empty())
                          throw AuthError(kProtocolFailure, "the server's answer has no session");
                        // Copied before keep overwrites it. The old session is ended on the server
                        // only once the new one is stored, so a failed sign-in leaves the old one
                        // in use.
                        std::optional<Session> previous = self->session_;
                        try {
                          self->keep({answer.session, *answer.user});
                        } catch (const AuthError&) {
                          // Not kept, so not a sign-in: the server ends it again.
                          endQuietly(answer.session);
                          throw;
                        }
                        if (previous)
                          endQuietly(previous->token);
                        return *answer.user;
                      });
  }

  // The session only lingers on the server until it expires when this fails.
  static void endQuietly(const std::string& token) {
    // Static, with an empty handler: nothing waits for the answer, and a failure is not reported.
    send({"DELETE", "/v1/session", "", token, kMaxAnswerBody}, [](const WebFetch::Answer&) {});
  }

  // The file first, then memory: a session that cannot be kept is no sign-in.
  void keep(const Session& session) {
    // The file has the shape of a server answer with user and session, so load can read it with
    // the same parser.
    nlohmann::json json = nlohmann::json::parse(userJson(session.user, session.token));
    try {
      std::filesystem::create_directories(file_.parent_path());
      writeFileAtomically(file_, json.dump());
    } catch (const std::exception& e) {
      throw AuthError(kStorageFailure,
                      "the session could not be kept in " + file_.string() + ": " + e.what());
    }
    // Reached only when the write succeeded; after a failure session_ still holds what it held
    // before.
    session_ = session;
  }

  void forget(const std::string& token) {
    // Does nothing for a token that is no longer the current one, so late answers to old requests
    // are harmless to a newer session.
    if (!session_ || session_->token != token)
      return;
    std::error_code ec;
    // The error_code form does not throw, so a file that is already gone does not stop the session
    // from being cleared.
    std::filesystem::remove(file_, ec);
    session_.reset();
  }

  void load() {
    std::ifstream in(file_, std::ios::binary);
    // No file means nobody was signed in, which is no error and is not logged.
    if (!in)
      return;
    std::ostringstream text;
    text << in.rdbuf();
    try {
      // The kept file carries no status of its own, so it is read as a successful answer.
      auto answer = parseAuthAnswer(200, text.str());
      // Both parts are needed; a file with a user but no token leaves the service signed out.
      if (answer.user && !answer.session.empty())
        session_ = Session{answer.session, *answer.user};
    } catch (const AuthError& e) {
      Log::error("the kept session in " + file_.string() + " is unreadable: " + e.what());
    }
  }

  std::filesystem::path file_;
  // Empty while nobody is signed in.
  std::optional<Session> session_;
  NoPushMessaging messaging_;
};

} // namespace

// make_shared gives the service the shared ownership that shared_from_this relies on; the session
// file sits directly in dataFolder, which keep creates when it is absent.
std::shared_ptr<AuthService> makeWebAuthService(const std::filesystem::path& dataFolder) {
  return std::make_shared<WebAuthService>(dataFolder / "web-session");
}

} // namespace kalimba::auth
