/*
 * Forwards account operations to a server as JSON over HTTP and keeps the resulting session in
 * memory and in a file. The server URL is checked once, at construction, and its base serves each
 * request. An operation runs on the worker pool, goes through call() and gets back a parsed
 * answer; signedIn() turns an answer with a session into the current one. mutex_ covers the token,
 * the user and the session file together, and is not held during a request. A saved session is
 * restored only for the same server URL.
 */
#include "platform/auth/remote_auth_service.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <mutex>

#include "platform/auth/auth_protocol.h"
#include "platform/auth/auth_server.h"
#include "platform/auth/auth_support.h"
#include "platform/os/reachability.h"

namespace kalimba::auth {

namespace {

constexpr const char* kRemoteSessionFile = "remote-session";

struct ServerAddress {
  bool tls = false;
  std::string host;
  std::string base; // "scheme://host[:port]", as the HTTP client takes it
};

// Only "http://host[:port]" and "https://host[:port]", with nothing after but a '/'.
ServerAddress parseServerUrl(const std::string& url) {
  ServerAddress address;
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
  address.base = url.substr(0, url.size() - (url.ends_with("/") ? 1 : 0));
  std::string_view port;
  // An IPv6 address holds colons itself, so its port can only be looked for after the closing
  // bracket.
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
    address.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos)
      port = rest.substr(colon + 1);
  }
  // These characters would mean a path, a query, a fragment or user information, none of which the
  // base may carry.
  if (address.host.empty() || address.host.find_first_of("/?#@ ") != std::string::npos)
    throw AuthError(kInvalidArgument, "the server URL has no usable host");
  if (!port.empty()) {
    int number = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    // from_chars() stops at the first character that is no digit: "80x" reads as 80, but `end`
    // falls short of the text's end and the port is refused. "70000" is read whole and fails the
    // range.
    if (ec != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535)
      throw AuthError(kInvalidArgument, "the server URL has a bad port");
  }
  // Requests carry passwords and session tokens, so unencrypted HTTP is accepted only when it does
  // not leave the machine.
  if (!address.tls && !isLoopbackHost(address.host))
    throw AuthError(kInvalidArgument,
                    "plain HTTP to " + address.host + " is refused: use https:// off loopback");
  return address;
}

class RemoteAuthService final : public AuthService {
public:
  // address_ is initialised before pool_, so a URL that is refused throws before a worker thread
  // exists.
  explicit RemoteAuthService(const RemoteAuthOptions& options)
      : options_(options), address_(parseServerUrl(options.serverUrl)),
        messaging_(options.dataFolder / "inbox"), pool_(std::max(0, options.threads)) {
    std::error_code ec;
    std::filesystem::create_directories(options_.dataFolder / "inbox", ec);
    restoreSession();
  }

  // There is no local store to check or repair. The server is not asked, so this says nothing
  // about whether it can be reached.
  DependencyStatus checkDependencies() override { return DependencyStatus::Available; }
  OperationPtr<DependencyStatus> fixDependencies() override {
    return succeeded(DependencyStatus::Available);
  }

  std::optional<User> currentUser() const override {
    std::lock_guard lock(mutex_);
    return user_;
  }

  OperationPtr<Unit> signOut() override {
    return startOperation<Unit>(pool_, [this] {
      std::string token;
      {
        // With the file under the lock too: a sign-in that follows writes its own.
        std::lock_guard lock(mutex_);
        token = std::exchange(token_, {});
        user_.reset();
        std::error_code ec;
        std::filesystem::remove(sessionFile(), ec);
      }
      // The request comes after the local sign-out and outside the lock. If the server cannot be
      // reached the operation fails, yet the user is signed out here.
      if (!token.empty())
        call("DELETE", "/v1/session", "", token);
      return Unit{};
    });
  }

  OperationPtr<User> createUser(const std::string& email, const std::string& password) override {
    return startOperation<User>(pool_, [this, email, password] {
      // The empty token makes call() leave out the Authorization header: there is no session yet.
      return signedIn(
          call("POST", "/v1/users", requestJson({{"email", email}, {"password", password}}), ""));
    });
  }

  OperationPtr<Unit> sendEmailVerification() override {
    return startOperation<Unit>(pool_, [this] {
      call("POST", "/v1/me/verification", "", session());
      return Unit{};
    });
  }

  OperationPtr<User> updateProfile(const std::string& displayName,
                                   const std::string& photoUrl) override {
    return startOperation<User>(pool_, [this, displayName, photoUrl] {
      // Throws before a request is made if nobody is signed in. The copy is also what the answer
      // is matched against later.
      auto token = session();
      auto answer =
          call("PATCH", "/v1/me",
               requestJson({{"displayName", displayName}, {"photoUrl", photoUrl}}), token);
      if (!answer.user)
        throw AuthError(kProtocolFailure, "the server's answer has no user");
      std::lock_guard lock(mutex_);
      // The session may have changed while the request ran; writing then would pair this user with
      // another session's token. The file holds the user too, so it is rewritten, and before the
      // memory: if that fails, user_ keeps its old value.
      if (token_ == token) {
        saveSession(token_, *answer.user);
        user_ = answer.user;
      }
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
    return startOperation<Unit>(pool_, [this, token, newPassword] {
      call("POST", "/v1/password-resets/confirm",
           requestJson({{"token", token}, {"password", newPassword}}), "");
      return Unit{};
    });
  }

  PushMessaging& messaging() override { return messaging_; }

private:
  std::filesystem::path sessionFile() const { return options_.dataFolder / kRemoteSessionFile; }

  // Returns a copy, so that the caller can make its request without holding mutex_.
  std::string session() const {
    std::lock_guard lock(mutex_);
    if (token_.empty())
      throw AuthError(kNotSignedIn, "nobody is signed in");
    return token_;
  }

  AuthAnswer call(const char* method, const std::string& path, const std::string& body,
                  const std::string& token) const {
    // A client for each call: operations running at the same time on different workers share no
    // connection or settings.
    httplib::Client client(address_.base);
    // Seconds, then microseconds. The limits keep a silent server from holding a worker without
    // end.
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(30, 0);
    client.set_write_timeout(30, 0);
    if (address_.tls) {
      client.enable_server_certificate_verification(true);
      if (options_.caCertificates)
        client.set_ca_cert_path(options_.caCertificates->string());
    }
    httplib::Headers headers;
    if (!token.empty())
      headers.emplace("Authorization", "Bearer " + token);
    std::string_view m = method;
    // Whatever is not GET, DELETE or PATCH is sent as POST. GET and DELETE ignore `body`.
    auto result = m == "GET"      ? client.Get(path, headers)
                  : m == "DELETE" ? client.Delete(path, headers)
                  : m == "PATCH"  ? client.Patch(path, headers, body, "application/json")
                                  : client.Post(path, headers, body, "application/json");
    // An empty result means no HTTP response arrived. A response with an error status gets past
    // this and is left to parseAuthAnswer().
    if (!result)
      throw AuthError(kNetworkFailure, "the account server could not be reached: " +
                                           httplib::to_string(result.error()));
    return parseAuthAnswer(result->status, result->body);
  }

  User signedIn(const AuthAnswer& answer) {
    // Both parts are needed, and they are checked before anything changes, so an incomplete answer
    // leaves the current session alone.
    if (!answer.user || answer.session.empty())
      throw AuthError(kProtocolFailure, "the server's answer has no session");
    std::string previous;
    {
      // The file first: a session that cannot be kept is not taken.
      std::lock_guard lock(mutex_);
      saveSession(answer.session, *answer.user);
      previous = std::exchange(token_, answer.session);
      user_ = answer.user;
    }
    // If the server answered with the token already held, ending the "previous" session would end
    // the new one. The request is made after mutex_ is released, so currentUser() does not wait
    // for the network.
    if (!previous.empty() && previous != answer.session) {
      try {
        call("DELETE", "/v1/session", "", previous);
      } catch (const AuthError&) {
        // The old session only lingers on the server.
      }
    }
    return *answer.user;
  }

  // Under mutex_.
  void saveSession(const std::string& token, const User& user) {
    nlohmann::json json;
    json["server"] = options_.serverUrl;
    json["token"] = token;
    // userJson() wraps the user in an object under "user"; the inner value is taken out so that
    // the file has "server", "token" and "user" side by side, a form restoreSession() can give to
    // parseAuthAnswer().
    json["user"] = nlohmann::json::parse(userJson(user))["user"];
    // The `replace` handler writes U+FFFD for invalid UTF-8, where the default one would throw and
    // fail the sign-in over a display name.
    writePrivateFile(sessionFile(),
                     json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

  void restoreSession() {
    auto text = readFileIfPresent(sessionFile());
    if (!text)
      return;
    // With exceptions turned off, malformed text gives a discarded value, and a damaged file
    // simply means nobody is signed in.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    // The URL is compared as text, so a token is not sent to a different server. Even a slash
    // added at the end counts as different and calls for a new sign-in.
    if (json.is_discarded() || !json.is_object() || !json.contains("server") ||
        !json["server"].is_string() || json["server"] != options_.serverUrl ||
        !json.contains("token") || !json["token"].is_string())
      return;
    try {
      // The file is read as if it were a successful answer, hence the 200. The server is not
      // contacted, so a session it has ended meanwhile is noticed only when a later request fails.
      auto answer = parseAuthAnswer(200, *text);
      if (!answer.user)
        return;
      std::lock_guard lock(mutex_);
      token_ = json["token"].get<std::string>();
      user_ = answer.user;
    } catch (const AuthError&) {
    }
  }

  RemoteAuthOptions options_;
  ServerAddress address_;
  FolderPushMessaging messaging_;
  mutable std::mutex mutex_;
  std::string token_;
  std::optional<User> user_;
  // Declared last and so destroyed first: its destructor finishes the queued operations and joins
  // while the mutex, session and options they use still exist.
  WorkerPool pool_;
};

} // namespace

std::shared_ptr<AuthService> makeRemoteAuthService(const RemoteAuthOptions& options) {
  return std::make_shared<RemoteAuthService>(options);
}

} // namespace kalimba::auth
