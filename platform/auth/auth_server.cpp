/*
 * Serves the account store over HTTP or HTTPS. The constructor checks the options, repairs the
 * store, registers the routes, binds, and only then starts the listening thread. A request goes to
 * a pool thread, where its body is parsed, one store operation runs and the result or the
 * exception becomes a JSON answer. Handlers keep a pointer to Impl, so the server has to be
 * stopped and its thread joined before Impl goes away; stop() does that.
 */
#include "platform/auth/auth_server.h"

#include <httplib.h>

#include <thread>

#include "platform/auth/account_store.h"
#include "platform/auth/auth_protocol.h"
#include "platform/auth/auth_support.h"
#include "platform/core/log.h"
#include "platform/os/reachability.h"

namespace kalimba::auth {

// The order of the members matters: store is built from options, so options must be declared
// first. A thread still joinable at destruction would end the process, which is why stop() joins
// it.
struct AuthServer::Impl {
  AuthServerOptions options;
  AccountStore store;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  bool tls = false;

  explicit Impl(AuthServerOptions o)
      : options(std::move(o)), store(options.database, options.limits, options.clock) {}

  // Request lines come from the threads that answer, so a callback given in the options must stand
  // calls from several threads.
  void log(const std::string& line) const {
    if (options.log)
      options.log(line);
    else
      Log::info(line);
  }

  std::filesystem::path outbox() const { return options.database.parent_path() / "outbox"; }

  // Runs one operation: its refusals become error answers, never exceptions out of the handler.
  void answer(httplib::Response& res, const std::function<std::string()>& work) const {
    // RequestRefused and AuthError both derive from std::exception, so their handlers must come
    // before the general one or their status and code would be lost. The status 200 is set only
    // once the work has returned.
    try {
      res.set_content(work(), "application/json");
      res.status = 200;
    } catch (const RequestRefused& e) {
      res.status = e.status;
      res.set_content(errorJson(kInvalidArgument, e.what()), "application/json");
    } catch (const AuthError& e) {
      res.status = httpStatusOf(e.code());
      res.set_content(errorJson(e.code(), e.what()), "application/json");
    } catch (const std::exception& e) {
      res.status = 500;
      res.set_content(errorJson(kStorageFailure, e.what()), "application/json");
    }
  }

  // Throws before the store is asked, so a request without a bearer token is answered 401.
  std::string sessionOf(const httplib::Request& req) const {
    auto token = bearerToken(req.get_header_value("Authorization"));
    if (token.empty())
      throw AuthError(kNotSignedIn, "nobody is signed in");
    return token;
  }

  void route() {
    // The returned handler outlives route(), so it copies the endpoint and the pointer to Impl.
    // The inner lambda may capture by reference because answer() runs it before returning.
    auto handle = [this](AuthEndpoint endpoint) {
      return [this, endpoint](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&]() -> std::string {
          // Parsing comes before any session check: a malformed body gets 400 even when the token
          // is missing too.
          auto request = parseAuthRequest(endpoint, req.body);
          switch (endpoint) {
          case AuthEndpoint::CreateUser: {
            auto session = store.createUser(request.email, request.password);
            return userJson(session.user, session.token);
          }
          case AuthEndpoint::SignIn: {
            auto session = store.signIn(request.email, request.password);
            return userJson(session.user, session.token);
          }
          case AuthEndpoint::SignOut:
            store.endSession(sessionOf(req));
            return "{}";
          case AuthEndpoint::CurrentUser: {
            auto user = store.userOfSession(sessionOf(req));
            if (!user)
              throw AuthError(kNotSignedIn, "the session has ended");
            return userJson(*user);
          }
          case AuthEndpoint::UpdateProfile:
            return userJson(
                store.updateProfile(sessionOf(req), request.displayName, request.photoUrl));
          case AuthEndpoint::SendVerification: {
            auto user = store.userOfSession(sessionOf(req));
            if (!user)
              throw AuthError(kNotSignedIn, "the session has ended");
            writeVerificationMail(outbox(), user->email);
            return "{}";
          }
          // The token goes into the mail only; the HTTP answer is an empty object, so the caller
          // never sees it there.
          case AuthEndpoint::SendReset: {
            auto token = store.createResetToken(request.email);
            writeResetMail(outbox(), request.email, token);
            return "{}";
          }
          case AuthEndpoint::ConfirmReset:
            store.confirmReset(request.token, request.password);
            return "{}";
          }
          // Each case returns, so only a value outside the enumeration gets here.
          return "{}";
        });
      };
    };
    auto& s = *server;
    s.Post("/v1/users", handle(AuthEndpoint::CreateUser));
    s.Post("/v1/sessions", handle(AuthEndpoint::SignIn));
    s.Delete("/v1/session", handle(AuthEndpoint::SignOut));
    s.Get("/v1/me", handle(AuthEndpoint::CurrentUser));
    s.Patch("/v1/me", handle(AuthEndpoint::UpdateProfile));
    s.Post("/v1/me/verification", handle(AuthEndpoint::SendVerification));
    s.Post("/v1/password-resets", handle(AuthEndpoint::SendReset));
    s.Post("/v1/password-resets/confirm", handle(AuthEndpoint::ConfirmReset));
    // Never a body, a query or a header: they may hold passwords and tokens.
    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      log(escapeForLog(req.method) + " " + escapeForLog(req.path) + " " +
          std::to_string(res.status));
    });
    // Gives a JSON body to errors the library raises itself, such as 404 for an unknown path.
    // Bodies already written by answer() must stay, hence the test for an empty one.
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.body.empty())
        res.set_content(errorJson(kInvalidArgument, "refused"), "application/json");
    });
    // Takes what gets past answer(), such as a thrown value not derived from std::exception.
    s.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
          res.status = 500;
          res.set_content(errorJson(kStorageFailure, "failed"), "application/json");
        });
    // The library refuses longer bodies before a handler runs, at the same limit parseAuthRequest
    // applies.
    s.set_payload_max_length(kMaxRequestBody);
    s.set_read_timeout(std::max(1, options.readTimeoutSeconds), 0);
    s.set_write_timeout(5, 0);
    // One request a connection: an idle connection would hold one of the few threads.
    s.set_keep_alive_max_count(1);
    s.set_keep_alive_timeout(1);
    int threads = std::max(1, options.threads);
    // The library calls this when listening starts, after route() has returned, so the count is
    // captured by value. It owns the returned pool. A count of zero or less becomes one thread.
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  }
};

AuthServer::AuthServer(AuthServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
  auto& o = impl_->options;
  // Either path alone turns TLS on, so a certificate without its key is refused and never falls
  // back to plain HTTP.
  bool tls = o.tlsCertificate || o.tlsKey;
  if (tls && !(o.tlsCertificate && o.tlsKey))
    throw AuthError(kInvalidArgument, "HTTPS needs both a certificate and its key");
  if (!tls && !isLoopbackHost(o.host))
    throw AuthError(kInvalidArgument,
                    "serving " + o.host +
                        " needs --tls-cert and --tls-key: plain HTTP only on loopback");
  // Done before binding, so no request can reach a store that is not ready.
  impl_->store.repair();
  if (tls) {
    auto server =
        std::make_unique<httplib::SSLServer>(o.tlsCertificate->c_str(), o.tlsKey->c_str());
    if (!server->is_valid())
      throw AuthError(kInvalidArgument, "the TLS certificate or key cannot be used");
    impl_->server = std::move(server);
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  impl_->tls = tls;
  impl_->route();
  std::string host = o.host;
  // The socket calls want an IPv6 address without brackets: "[::1]" has 5 characters and becomes
  // "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  // Both branches give a port of zero or less on failure, so one test covers them.
  if (o.port == 0)
    impl_->port = impl_->server->bind_to_any_port(host);
  else
    impl_->port = impl_->server->bind_to_port(host, o.port) ? o.port : -1;
  if (impl_->port <= 0)
    throw AuthError(kNetworkFailure, "cannot listen on " + o.host + ":" + std::to_string(o.port));
  // Binding has already happened on the calling thread, so its failure can be thrown from the
  // constructor and the port is known. The raw pointer stays valid because stop() joins this
  // thread before the server is destroyed.
  impl_->thread = std::thread([server = impl_->server.get()] { server->listen_after_bind(); });
  // stop() only stops a server that has started listening.
  while (!impl_->server->is_running())
    std::this_thread::yield();
}

AuthServer::~AuthServer() {
  stop();
}

// May be called again: the second time the thread is no longer joinable. It must not be called
// from a handler or the log callback, since the join waits for the pool's threads to finish.
void AuthServer::stop() {
  if (!impl_ || !impl_->server)
    return;
  impl_->server->stop();
  if (impl_->thread.joinable())
    impl_->thread.join();
}

int AuthServer::port() const {
  return impl_->port;
}

std::string AuthServer::url() const {
  auto host = impl_->options.host;
  if (host.find(':') != std::string::npos && host.front() != '[')
    host = "[" + host + "]";
  return std::string(impl_->tls ? "https://" : "http://") + host + ":" +
         std::to_string(impl_->port);
}

} // namespace kalimba::auth
