/*
 * Carries out the account service by HTTP requests to an account server, each made on a worker of
 * the pool and reported through an operation. All requests go through call(), which bounds the
 * answer in size and time, hands it to a parser and forgets the session when the server no longer
 * knows its token. Sign-ins and new accounts end in signedIn(), which keeps the new session before
 * ending the one it replaced. The session is saved with its user and server URL, so a restart
 * restores it without asking the server.
 */
#include "platform/auth/remote_auth_service.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cstdint>

#include "platform/auth/auth_protocol.h"
#include "platform/auth/auth_server.h"
#include "platform/auth/auth_support.h"
#include "platform/auth/signed_in_session.h"
#include "platform/os/reachability.h"

namespace kalimba::auth {

namespace {

constexpr const char* kRemoteSessionFile = "remote-session";
// The longest a call may take, answer and all.
constexpr std::chrono::seconds kCallTime{30};

struct ServerAddress {
  bool tls = false;
  std::string host;
  std::string base; // "scheme://host[:port]", as the HTTP client takes it
};

// Only "http://host[:port]" and "https://host[:port]", with nothing after but a '/'.
ServerAddress parseServerUrl(const std::string& url) {
  ServerAddress address;
  // A view into `url` that shrinks from both ends as parts are recognised; what is left must be
  // the host and port.
  std::string_view rest = url;
  if (rest.starts_with("https://")) {
    address.tls = true;
    rest.remove_prefix(8);
  } else if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else {
    throw AuthError(kInvalidArgument, "the server URL must start with http:// or https://");
  }
  if (rest.ends_with("/"))
    rest.remove_suffix(1);
  // Just one slash is dropped. With two, the second stays in the host or the port and is refused
  // there.
  address.base = url.substr(0, url.size() - (url.ends_with("/") ? 1 : 0));
  std::string_view port;
  // An IPv6 address has colons of its own, so the brackets have to be taken off before looking for
  // the one that starts the port.
  if (rest.starts_with("[")) {
    auto close = rest.find(']');
    if (close == std::string_view::npos)
      throw AuthError(kInvalidArgument, "the server URL has an unclosed [");
    address.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (rest.starts_with(":"))
      port = rest.substr(1);
    else if (!rest.empty())
      throw AuthError(kInvalidArgument, "the server URL has something after its host");
  } else {
    auto colon = rest.find(':');
    // Without a colon, substr(0, npos) takes all of `rest` as the host.
    address.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos)
      port = rest.substr(colon + 1);
  }
  // Refuses paths, queries, fragments and user names, which would otherwise pass as part of the
  // host.
  if (address.host.empty() || address.host.find_first_of("/?#@ ") != std::string::npos)
    throw AuthError(kInvalidArgument, "the server URL has no usable host");
  if (!port.empty()) {
    int number = 0;
    // The digits must use up the whole text: "80x" stops at the x and is refused, "70000" parses
    // but is out of range, and a number too big for an int sets ec.
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (ec != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535)
      throw AuthError(kInvalidArgument, "the server URL has a bad port");
  }
  // Passwords and session tokens travel in these requests, and plain HTTP does not encrypt them.
  if (!address.tls && !isLoopbackHost(address.host))
    throw AuthError(kInvalidArgument,
                    "plain HTTP to " + address.host + " is refused: use https:// off loopback");
  return address;
}

class RemoteAuthService final : public AuthService {
public:
  // options_ is declared first because the session's lambdas read it. parseServerUrl throws for a
  // bad URL, so no service exists without a usable address. A negative thread count becomes 0.
  explicit RemoteAuthService(const RemoteAuthOptions& options)
      : options_(options), address_(parseServerUrl(options.serverUrl)),
        session_(
            options.dataFolder / kRemoteSessionFile,
            [this](const SignedInSession::Saved& saved) { return encodeSession(saved); },
            [this](const std::string& text) { return decodeSession(text); }),
        messaging_(options.dataFolder / "inbox"), pool_(std::max(0, options.threads)) {
    std::error_code ec;
    std::filesystem::create_directories(options_.dataFolder / "inbox", ec);
    restoreSession();
  }

  // There is no local store to check or repair. An unreachable server shows up as kNetworkFailure
  // from the calls themselves.
  DependencyStatus checkDependencies() override { return DependencyStatus::Available; }
  OperationPtr<DependencyStatus> fixDependencies() override {
    return succeeded(DependencyStatus::Available);
  }

  std::optional<User> currentUser() const override { return session_.user(); }

  // The session is kept until the server has ended it: a sign-out that cannot reach the server
  // fails and leaves the user signed in, so nothing claims a sign-out that did not happen.
  OperationPtr<Unit> signOut() override {
    return startOperation<Unit>(pool_, [this] {
      auto token = session_.token();
      if (token.empty())
        return Unit{};
      try {
        call("DELETE", "/v1/session", "", token);
      } catch (const AuthError& e) {
        if (e.code() != kNotSignedIn) // one the server has ended already is ended
          throw AuthError(e.code(), std::string("still signed in: ") + e.what());
      }
      // Reached when the server ended the session now and when it had ended it before; any other
      // failure has been thrown above with its own code.
      session_.forget(token);
      return Unit{};
    });
  }

  using AuthService::createUser;
  OperationPtr<User> createUser(const std::string& email, const std::string& password,
                                const std::string& displayName) override {
    return startOperation<User>(pool_, [this, email, password, displayName] {
      // An empty display name is left out of the request instead of being sent as an empty string.
      auto body =
          displayName.empty()
              ? requestJson({{"email", email}, {"password", password}})
              : requestJson(
                    {{"email", email}, {"password", password}, {"displayName", displayName}});
      return signedIn(call("POST", "/v1/users", body, ""));
    });
  }

  OperationPtr<Unit> sendEmailVerification() override {
    return startOperation<Unit>(pool_, [this] {
      call("POST", "/v1/me/verification", "", session_.requireToken());
      return Unit{};
    });
  }

  OperationPtr<User> verifyEmail(const std::string& code) override {
    return startOperation<User>(pool_, [this, code] {
      auto token = session_.requireToken();
      auto answer =
          call("POST", "/v1/me/verification/confirm", requestJson({{"token", code}}), token);
      // An answer can parse well and still lack a user, so this is checked before it is
      // dereferenced.
      if (!answer.user)
        throw AuthError(kProtocolFailure, "the server's answer has no user");
      session_.update(token, *answer.user);
      return *answer.user;
    });
  }

  OperationPtr<User> updateProfile(const std::string& displayName,
                                   const std::string& photoUrl) override {
    return startOperation<User>(pool_, [this, displayName, photoUrl] {
      auto token = session_.requireToken();
      auto answer =
          call("PATCH", "/v1/me",
               requestJson({{"displayName", displayName}, {"photoUrl", photoUrl}}), token);
      if (!answer.user)
        throw AuthError(kProtocolFailure, "the server's answer has no user");
      session_.update(token, *answer.user);
      return *answer.user;
    });
  }

  OperationPtr<User> signInWithCredential(const Credential& credential) override {
    return startOperation<User>(pool_, [this, credential] {
      return signedIn(
          call("POST", "/v1/sessions",
               requestJson({{"email", credential.email}, {"password", credential.password}}), ""));
    });
  }

  OperationPtr<Unit> sendPasswordResetEmail(const std::string& email) override {
    return startOperation<Unit>(pool_, [this, email] {
      call("POST", "/v1/password-resets", requestJson({{"email", email}}), "");
      return Unit{};
    });
  }

  OperationPtr<Unit> confirmPasswordReset(const std::string& token,
                                          const std::string& newPassword) override {
    // No token is sent and the local session stays as it is. If the reset ended it, a later call
    // refused with kNotSignedIn makes call() forget it.
    return startOperation<Unit>(pool_, [this, token, newPassword] {
      call("POST", "/v1/password-resets/confirm",
           requestJson({{"token", token}, {"password", newPassword}}), "");
      return Unit{};
    });
  }

  OperationPtr<std::vector<SongRecord>> listSongs() override {
    return startOperation<std::vector<SongRecord>>(pool_, [this] {
      // Song answers can carry whole texts, so reading songs has a limit of its own, apart from
      // kMaxAnswerBody.
      return call("GET", "/v1/me/songs", "", session_.requireToken(), kMaxSongBody,
                  parseSongListAnswer);
    });
  }

  OperationPtr<SongRecord> getSong(const std::string& name) override {
    return startOperation<SongRecord>(pool_, [this, name] {
      return call("POST", "/v1/me/songs/get", requestJson({{"name", name}}),
                  session_.requireToken(), kMaxSongBody, parseSongAnswer);
    });
  }

  OperationPtr<SongRecord> putSong(const std::string& name, const std::string& text,
                                   long long baseRevision) override {
    return startOperation<SongRecord>(pool_, [this, name, text, baseRevision] {
      // The pointer is to the lambda's own copy of the text, which outlives the call; deleteSong
      // passes null because it has no text to send.
      return call("PUT", "/v1/me/songs", songRequestJson(name, &text, baseRevision),
                  session_.requireToken(), kMaxAnswerBody, parseSongAnswer);
    });
  }

  OperationPtr<SongRecord> deleteSong(const std::string& name, long long baseRevision) override {
    return startOperation<SongRecord>(pool_, [this, name, baseRevision] {
      return call("DELETE", "/v1/me/songs", songRequestJson(name, nullptr, baseRevision),
                  session_.requireToken(), kMaxAnswerBody, parseSongAnswer);
    });
  }

  OperationPtr<SongRecord> getSettings() override {
    return startOperation<SongRecord>(pool_, [this] {
      return call("GET", "/v1/me/settings", "", session_.requireToken(), kMaxAnswerBody,
                  parseSongAnswer);
    });
  }

  OperationPtr<SongRecord> putSettings(const std::string& text, long long baseRevision) override {
    return startOperation<SongRecord>(pool_, [this, text, baseRevision] {
      // With the replace handler, bytes that are not UTF-8 become U+FFFD. The default handler
      // would throw a JSON exception, which startOperation would report as kStorageFailure.
      nlohmann::json body = {{"text", text}, {"revision", baseRevision}};
      return call("PUT", "/v1/me/settings",
                  body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  session_.requireToken(), kMaxAnswerBody, parseSongAnswer);
    });
  }

  PushMessaging& messaging() override { return messaging_; }

private:
  // The form for account calls, which share one limit and one parser.
  AuthAnswer call(const char* method, const std::string& path, const std::string& body,
                  const std::string& token) {
    return call(method, path, body, token, kMaxAnswerBody, parseAuthAnswer);
  }

  // One request; its answer, read up to `limit`, goes through `parse`.
  template <class Parse>
  auto call(const char* method, const std::string& path, const std::string& body,
            const std::string& token, std::size_t limit, Parse parse)
      -> decltype(parse(0, std::string_view())) {
    // A client for each call lets several workers make requests at once without sharing a
    // connection.
    httplib::Client client(address_.base);
    client.set_connection_timeout(5, 0);
    // This bounds each wait for data, not the whole answer: a server sending a byte every few
    // seconds would never trip it, which is why there is a deadline below as well.
    client.set_read_timeout(10, 0);
    client.set_write_timeout(10, 0);
    if (address_.tls) {
      client.enable_server_certificate_verification(true);
      if (options_.caCertificates)
        client.set_ca_cert_path(options_.caCertificates->string());
    }
    httplib::Request request;
    request.method = method;
    request.path = path;
    if (!token.empty())
      request.headers.emplace("Authorization", "Bearer " + token);
    // A POST without a body, such as the request for a verification mail, still gets the JSON
    // content type. A GET or DELETE gets it only with a body, as when deleting a song.
    if (!body.empty() || (request.method != "GET" && request.method != "DELETE")) {
      request.body = body;
      request.headers.emplace("Content-Type", "application/json");
    }
    // What a hostile server sends is read up to the answer's limit and for the call's time, not
    // until it stops.
    const auto deadline = std::chrono::steady_clock::now() + kCallTime;
    std::string answer;
    bool tooLarge = false, tooSlow = false;
    // Runs when the headers are in, before any of the body; returning false makes the client give
    // up the request.
    request.response_handler = [&](const httplib::Response&) {
      tooSlow = std::chrono::steady_clock::now() > deadline;
      return !tooSlow;
    };
    request.content_receiver = [&](const char* data, std::size_t size, std::uint64_t,
                                   std::uint64_t) {
      // Checked before appending, so `answer` never grows past the limit. With a limit of 100 and
      // 90 bytes held, a piece of 20 makes 110 and stops the reading at 90.
      tooLarge = answer.size() + size > limit;
      tooSlow = std::chrono::steady_clock::now() > deadline;
      if (tooLarge || tooSlow)
        return false;
      answer.append(data, size);
      return true;
    };
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    bool sent = client.send(request, response, error);
    // Stopping from a handler also makes send() fail, so the two flags are looked at first;
    // otherwise both cases would be reported as an unreachable server.
    if (tooLarge)
      throw AuthError(kProtocolFailure, "the account server's answer is too large");
    if (tooSlow)
      throw AuthError(kNetworkFailure, "the account server took too long to answer");
    if (!sent)
      throw AuthError(kNetworkFailure,
                      "the account server could not be reached: " + httplib::to_string(error));
    try {
      // send() succeeds whatever the HTTP status, so it is the parser that is given the status and
      // may throw for a refusal.
      return parse(response.status, answer);
    } catch (const AuthError& e) {
      // The server has ended this session (signed out elsewhere, expired): so does this device.
      // The sign-out's own call ends it itself, after its answer.
      if (e.code() == kNotSignedIn && !token.empty() && std::string_view(method) != "DELETE")
        session_.forget(token);
      throw;
    }
  }

  User signedIn(const AuthAnswer& answer) {
    // Both parts are needed: the token for later calls and the user for currentUser().
    if (!answer.user || answer.session.empty())
      throw AuthError(kProtocolFailure, "the server's answer has no session");
    std::string previous;
    try {
      // Returns the token that was replaced, empty if there was none. The old session is ended on
      // the server only after the new one is kept, so a failed save does not cost the user the old
      // one there.
      previous = session_.take({answer.session, *answer.user});
    } catch (const AuthError&) {
      // Not kept, so not a sign-in: the server ends it again.
      endQuietly(answer.session);
      throw;
    }
    if (!previous.empty())
      endQuietly(previous);
    return *answer.user;
  }

  // Its failure must not escape: signedIn() calls it while handling another exception, which it
  // then rethrows, and also after a sign-in that has already succeeded.
  void endQuietly(const std::string& token) {
    try {
      call("DELETE", "/v1/session", "", token);
    } catch (const AuthError&) {
      // The session only lingers on the server until it expires.
    }
  }

  // The file names its server: a session of another server is none.
  std::string encodeSession(const SignedInSession::Saved& saved) const {
    nlohmann::json json;
    json["server"] = options_.serverUrl;
    json["token"] = saved.token;
    // userJson wraps the user in an object, so its "user" member is taken out and placed beside
    // the token, where parseAuthAnswer can find it when the file is read.
    json["user"] = nlohmann::json::parse(userJson(saved.user))["user"];
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  std::optional<SignedInSession::Saved> decodeSession(const std::string& text) const {
    // With exceptions turned off, damaged text gives a discarded value and ends as no session. The
    // URL is compared as text, so the same server written with a trailing slash counts as another
    // one.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("server") ||
        !json["server"].is_string() || json["server"] != options_.serverUrl ||
        !json.contains("token") || !json["token"].is_string())
      return std::nullopt;
    try {
      // The file keeps its user where a server's answer does, so the answer parser reads it, with
      // 200 standing for success.
      auto answer = parseAuthAnswer(200, text);
      if (!answer.user)
        return std::nullopt;
      return SignedInSession::Saved{json["token"].get<std::string>(), *answer.user};
    } catch (const AuthError&) {
      return std::nullopt;
    }
  }

  void restoreSession() {
    // The saved user is shown without a request; a session that has ended since comes to light
    // when a call is refused.
    if (auto saved = session_.load())
      session_.restore(std::move(*saved));
  }

  RemoteAuthOptions options_;
  ServerAddress address_;
  SignedInSession session_;
  FolderPushMessaging messaging_;
  // Members are destroyed in reverse order, so the pool, declared last, finishes its queue and
  // joins while the session and options its work uses still exist.
  WorkerPool pool_;
};

} // namespace

std::shared_ptr<AuthService> makeRemoteAuthService(const RemoteAuthOptions& options) {
  return std::make_shared<RemoteAuthService>(options);
}

} // namespace kalimba::auth
