/*
 * Serves the account operations, and optionally a site's files, over HTTP. Clients connect to a
 * RequestFrontEnd, which ends TLS and passes requests to an httplib server on a loopback port;
 * there a route reads the body, serve parses it and calls the AccountStore, and answer turns the
 * result or the exception into JSON. The constructor follows a fixed order: check the options,
 * repair the store, register the handlers, bind, start the front end, then start the listening
 * thread. stop() ends the front end before the library and joins the thread.
 */
#include "platform/auth/auth_server.h"

#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
#include <thread>

#include "platform/auth/account_store.h"
#include "platform/auth/auth_protocol.h"
#include "platform/auth/auth_support.h"
#include "platform/auth/request_front_end.h"
#include "platform/auth/site_files.h"
#include "platform/auth/store_database.h"
#include "platform/core/log.h"
#include "platform/os/reachability.h"

namespace kalimba::auth {

// All the state of a running server. It lives on the heap behind impl_, so the `this` and raw
// pointers held by handlers, the front end's log and the listening thread stay valid while the
// server runs.
struct AuthServer::Impl {
  AuthServerOptions options;
  AccountStore store;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  bool tls = false;
  socket_t listening = INVALID_SOCKET;
  std::unique_ptr<RequestFrontEnd> frontEnd;
  std::string frontSecret;
  std::unique_ptr<SiteFiles> site;

  // Members are initialised in the order they are declared: options takes over `o` first, and the
  // store is then built from options, not from the moved-from `o`. Keep options declared before
  // store.
  explicit Impl(AuthServerOptions o)
      : options(std::move(o)), store(options.database, options.limits, options.clock,
                                     options.songLimits, options.validateSong) {}

  // Also runs on the library's worker threads, so options.log must not count on being called from
  // the thread that built the server.
  void log(const std::string& line) const {
    if (options.log)
      options.log(line);
    else
      Log::info(line);
  }

  // With no folder given the mail goes beside the database: data/accounts.db gives data/outbox. A
  // PostgreSQL address has no such neighbour, which is why the constructor insists on a folder
  // there.
  std::filesystem::path outbox() const {
    return options.outbox.empty() ? options.database.parent_path() / "outbox" : options.outbox;
  }

  // Runs one operation: its refusals become error answers, never exceptions out of the handler.
  void answer(httplib::Response& res, const std::function<std::string()>& work) {
    // RequestRefused is itself a std::exception, so the general handler has to stay last or it
    // would turn every malformed request into a 500.
    try {
      res.set_content(work(), "application/json");
      res.status = 200;
    } catch (const RequestRefused& e) {
      res.status = e.status;
      res.set_content(errorJson(e.code, e.what()), "application/json");
    } catch (const AuthError& e) {
      res.status = httpStatusOf(e.code());
      res.set_content(errorJson(e.code(), e.what()), "application/json");
    } catch (const std::exception& e) {
      res.status = 500;
      res.set_content(errorJson(kStorageFailure, e.what()), "application/json");
    }
  }

  // Checks only that a token was sent; whether its session still lives is for the store to say.
  // Throwing here gives a missing header the same 401 as an ended session.
  std::string sessionOf(const httplib::Request& req) const {
    auto token = bearerToken(req.get_header_value("Authorization"));
    if (token.empty())
      throw AuthError(kNotSignedIn, "nobody is signed in");
    return token;
  }

  // The client the per-address throttles count: the connection's peer, or the forwarding
  // header's last hop when the peer is a proxy we trust.
  std::string clientAddress(const httplib::Request& req) const {
    const auto& peer = req.remote_addr;
    // Behind our own front end, which has already read the connection's address and any
    // trusted proxy's header.
    if (frontEnd && req.get_header_value("X-Kalimba-Front") == frontSecret) {
      // The secret shows that the front end wrote this header, so its value is used whole, with no
      // search for the last hop. A request without the secret reached the loopback port some other
      // way and is judged by its peer below.
      auto forwarded = req.get_header_value("X-Forwarded-For");
      return forwarded.empty() ? peer : forwarded;
    }
    bool trusted = std::find(options.trustedProxies.begin(), options.trustedProxies.end(), peer) !=
                   options.trustedProxies.end();
    // From a peer that is not listed the header is ignored; otherwise a client could name a new
    // address with each request and never reach the per-address limit.
    auto forwarded = req.get_header_value("X-Forwarded-For");
    if (!trusted || forwarded.empty())
      return peer;
    // A proxy appends the address it saw at the end, while earlier entries may be the client's own
    // invention. So "a, b , c " gives "c": the part after the last comma, without its spaces. If
    // only spaces are left, the peer counts.
    auto comma = forwarded.rfind(',');
    auto last = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
    auto first = last.find_first_not_of(' ');
    auto end = last.find_last_not_of(' ');
    return first == std::string::npos ? peer : last.substr(first, end - first + 1);
  }

  // The body is parsed before any session is looked at, so a malformed request gets its 4xx even
  // without a token. Below, refusals travel as exceptions to answer, and the returned string is
  // always the body of a 200.
  std::string serve(AuthEndpoint endpoint, const httplib::Request& req, std::string_view body) {
    auto request = parseAuthRequest(endpoint, body);
    switch (endpoint) {
    case AuthEndpoint::CreateUser: {
      auto session = store.createUser(request.email, request.password, request.displayName);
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
      // userOfSession reports an unknown or ended session by an empty optional, so it is turned
      // into the 401 here.
      auto user = store.userOfSession(sessionOf(req));
      if (!user)
        throw AuthError(kNotSignedIn, "the session has ended");
      return userJson(*user);
    }
    case AuthEndpoint::UpdateProfile:
      return userJson(store.updateProfile(sessionOf(req), request.displayName, request.photoUrl));
    case AuthEndpoint::SendVerification: {
      // The user is looked up first because the mail goes to the account's stored address; the
      // request has no say in where the code is sent.
      auto user = store.userOfSession(sessionOf(req));
      if (!user)
        throw AuthError(kNotSignedIn, "the session has ended");
      writeVerificationMail(outbox(), user->email, store.createVerificationCode(sessionOf(req)));
      return "{}";
    }
    case AuthEndpoint::ConfirmVerification:
      return userJson(store.confirmVerification(sessionOf(req), request.token));
    case AuthEndpoint::SendReset: {
      // The token is handed only to the mail and never to the caller, since whoever asks for a
      // reset need not own the address. The client's address goes along for the store's count of
      // resets per address.
      auto token = store.createResetToken(request.email, clientAddress(req));
      writeResetMail(outbox(), normalisedEmail(request.email), token);
      return "{}";
    }
    case AuthEndpoint::ConfirmReset:
      // Needs no session: the mailed token alone names the account.
      store.confirmReset(request.token, request.password);
      return "{}";
    case AuthEndpoint::ListSongs:
      return songListJson(store.listSongs(sessionOf(req)));
    case AuthEndpoint::GetSong:
      return songJson(store.getSong(sessionOf(req), request.name), true);
    case AuthEndpoint::PutSong:
      // The client already has the text it sent, so the answer carries only the record, with its
      // new revision.
      return songJson(store.putSong(sessionOf(req), request.name, request.text, request.revision),
                      false);
    case AuthEndpoint::DeleteSong:
      return songJson(store.deleteSong(sessionOf(req), request.name, request.revision), false);
    case AuthEndpoint::GetSettings:
      return songJson(store.getSettings(sessionOf(req)), true);
    case AuthEndpoint::PutSettings:
      return songJson(store.putSettings(sessionOf(req), request.text, request.revision), false);
    }
    // Every endpoint returns from the switch. Having no default lets a compiler warn when a new
    // enumerator has no case.
    return "{}";
  }

  struct Route {
    const char* method;
    const char* path;
    AuthEndpoint endpoint;
  };
  // The one list of operations: route() registers handlers from it, the pre-routing check looks
  // requests up in it, and the front end's bodyLimit reads it too. A new operation needs a row
  // here, a case in serve and a row in the protocol's member table.
  static constexpr Route kRoutes[] = {
      {"POST", "/v1/users", AuthEndpoint::CreateUser},
      {"POST", "/v1/sessions", AuthEndpoint::SignIn},
      {"DELETE", "/v1/session", AuthEndpoint::SignOut},
      {"GET", "/v1/me", AuthEndpoint::CurrentUser},
      {"PATCH", "/v1/me", AuthEndpoint::UpdateProfile},
      {"POST", "/v1/me/verification", AuthEndpoint::SendVerification},
      {"POST", "/v1/me/verification/confirm", AuthEndpoint::ConfirmVerification},
      {"POST", "/v1/password-resets", AuthEndpoint::SendReset},
      {"POST", "/v1/password-resets/confirm", AuthEndpoint::ConfirmReset},
      {"GET", "/v1/me/songs", AuthEndpoint::ListSongs},
      {"POST", "/v1/me/songs/get", AuthEndpoint::GetSong},
      {"PUT", "/v1/me/songs", AuthEndpoint::PutSong},
      {"DELETE", "/v1/me/songs", AuthEndpoint::DeleteSong},
      {"GET", "/v1/me/settings", AuthEndpoint::GetSettings},
      {"PUT", "/v1/me/settings", AuthEndpoint::PutSettings},
  };
  // What a route's body may hold: nothing for a GET.
  static std::size_t routeLimit(const Route& r) {
    return std::string_view(r.method) == "GET" ? 0 : bodyLimitOf(r.endpoint);
  }

  // Whether an Accept-Encoding value takes gzip (and does not refuse it with q=0).
  static bool acceptsGzip(std::string_view value) {
    // Goes through the comma-separated items, and the first one named gzip or * decides. "br,
    // gzip;q=0.5" skips br and takes gzip; "gzip;q=0, *" is a no, although * follows. An empty
    // value gives false.
    for (std::size_t at = 0; at < value.size();) {
      auto comma = value.find(',', at);
      // npos as a length means "to the end", so the last item needs no separate case.
      auto item = value.substr(at, comma == std::string_view::npos ? comma : comma - at);
      at = comma == std::string_view::npos ? value.size() : comma + 1;
      while (!item.empty() && item.front() == ' ')
        item.remove_prefix(1);
      auto semicolon = item.find(';');
      auto name = item.substr(0, semicolon);
      while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
      if (name != "gzip" && name != "*")
        continue;
      auto params =
          semicolon == std::string_view::npos ? std::string_view{} : item.substr(semicolon);
      auto q = params.find("q=");
      if (q == std::string_view::npos)
        return true;
      // q=0, q=0.0, q=0.000: refused; any other weight takes it.
      auto weight = params.substr(q + 2);
      weight = weight.substr(0, weight.find_first_of(" ;"));
      // A weight refuses only if it starts with 0 and holds nothing but zeros and dots: "0.0"
      // refuses, while "0.5" is accepted for its 5.
      return weight.empty() || weight.front() != '0' ||
             weight.find_first_not_of("0.") != std::string_view::npos;
    }
    return false;
  }

  // For requests whose body was not read to its end: the connection is closed, since the unread
  // rest could otherwise be taken for the start of another request.
  static void refuse(httplib::Response& res, int status, int code, const std::string& message) {
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(errorJson(code, message), "application/json");
  }

  void route() {
    auto& s = *server;
    for (const Route& r : kRoutes) {
      // The handlers outlive this loop, so they capture the endpoint by value and not a reference
      // to the loop's variables.
      AuthEndpoint endpoint = r.endpoint;
      // A body is read through its route's limit and no further, chunked or not.
      auto reading = [this, endpoint](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
        std::string body;
        bool tooLarge = false;
        const auto limit = bodyLimitOf(endpoint);
        reader([&](const char* data, std::size_t size) {
          // Tested before appending, so the buffer never grows past the limit: with 16384 allowed
          // and 16000 held, a piece of 500 bytes stops the reading. A body of exactly the limit
          // passes.
          if (body.size() + size > limit) {
            tooLarge = true;
            return false;
          }
          body.append(data, size);
          return true;
        });
        if (tooLarge)
          return refuse(res, 413, kInvalidArgument, "the body is too large");
        answer(res, [&] { return serve(endpoint, req, body); });
      };
      // The form for requests whose body the library has already placed in req.body, empty for a
      // GET.
      auto whole = [this, endpoint](const httplib::Request& req, httplib::Response& res) {
        answer(res, [&] { return serve(endpoint, req, req.body); });
      };
      std::string_view method = r.method;
      if (method == "GET") {
        s.Get(r.path, whole);
      } else if (method == "DELETE") {
        // Methods that may carry a body are registered twice, and the lambda's parameters pick the
        // overload: `whole` for a body already in the request, `reading` for one that is streamed.
        s.Delete(r.path, whole);
        s.Delete(r.path, reading);
      } else if (method == "PATCH") {
        s.Patch(r.path, whole);
        s.Patch(r.path, reading);
      } else if (method == "PUT") {
        s.Put(r.path, whole);
        s.Put(r.path, reading);
      } else {
        s.Post(r.path, whole);
        s.Post(r.path, reading);
      }
    }
    if (site) {
      // After the operations, so a GET of one is never taken for a file.
      s.Get("/.*", [this](const httplib::Request& req, httplib::Response& res) {
        auto answer = site->get(req.path, acceptsGzip(req.get_header_value("Accept-Encoding")));
        res.status = answer.status;
        if (answer.gzip)
          res.set_header("Content-Encoding", "gzip");
        // Sent with the plain form as well, so that a cache between server and browser does not
        // hand a gzip copy to a client that cannot read it.
        res.set_header("Vary", "Accept-Encoding");
        // Browsers may keep a copy but must ask again before using it, so a replaced site file is
        // noticed.
        res.set_header("Cache-Control", "no-cache");
        res.set_header("X-Content-Type-Options", "nosniff");
        // Cross-origin isolation: the page may use shared memory and precise timers.
        res.set_header("Cross-Origin-Opener-Policy", "same-origin");
        res.set_header("Cross-Origin-Embedder-Policy", "require-corp");
        res.set_content(answer.body, answer.contentType);
      });
    }
    // A body nobody reads through a route (a GET's, an unknown path's) would be read whole by
    // the library: refused before that, as is a declared length past the route's limit.
    s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      const Route* known = nullptr;
      for (const Route& r : kRoutes)
        if (req.method == r.method && req.path == r.path)
          known = &r;
      // A chunked body declares no length, so `length` is 0 and only its presence can be judged
      // here; its size is counted by the route's reader.
      bool chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
      auto length = req.get_header_value<std::uint64_t>("Content-Length");
      bool body = chunked || length > 0;
      if (!known && body) {
        refuse(res, 404, kInvalidArgument, "no such operation");
        return httplib::Server::HandlerResponse::Handled;
      }
      // A body on a GET meets the limit 0 and is refused whatever its size. A sign-in that
      // declares 20000 bytes is past 16384 and is refused before any of it is read.
      if (known && body && (routeLimit(*known) == 0 || length > routeLimit(*known))) {
        refuse(res, 413, kInvalidArgument, "the body is too large");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    // Never a body, a query or a header: they may hold passwords and tokens.
    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      // Method and path are the client's own text, so both pass through escapeForLog before they
      // become part of a log line.
      log(escapeForLog(req.method) + " " + escapeForLog(req.path) + " " +
          std::to_string(res.status));
    });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      // Refusals from answer and refuse already have a body with their own code, which must not be
      // replaced; this fills in only the errors the library raises itself, keeping their status.
      if (res.body.empty())
        res.set_content(errorJson(kInvalidArgument, "refused"), "application/json");
    });
    s.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
          // Operations catch their exceptions in answer, so this is for what is thrown elsewhere,
          // such as in the site handler.
          res.status = 500;
          res.set_content(errorJson(kStorageFailure, "failed"), "application/json");
        });
    // The library has a single limit for all routes, so it is set to the largest; the smaller ones
    // are enforced by the pre-routing check and the reading handlers.
    s.set_payload_max_length(kMaxSongBody);
    s.set_read_timeout(std::max(1, options.readTimeoutSeconds), 0);
    s.set_write_timeout(5, 0);
    // One request a connection: an idle connection would hold one of the few threads.
    s.set_keep_alive_max_count(1);
    s.set_keep_alive_timeout(1);
    int threads = std::max(1, options.threads);
    // The library calls this when it starts to listen and takes ownership of the pool it gets.
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // The library listens with a backlog of 5: the socket is kept to listen again with ours.
    s.set_socket_options([this](socket_t sock) {
      // Setting this callback replaces the library's default socket options, so address reuse has
      // to be asked for here. It runs while the port is being bound, which is when `listening`
      // gets its value.
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      listening = sock;
    });
  }
};

// Returns once both the front end and the library are running, or throws. The option checks come
// before repair(), so a wrong setting is reported without the store being touched.
AuthServer::AuthServer(AuthServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
  auto& o = impl_->options;
  // Either half of the pair counts as asking for TLS, so giving only one is an error and does not
  // quietly fall back to plain HTTP.
  bool tls = o.tlsCertificate || o.tlsKey;
  if (tls && !(o.tlsCertificate && o.tlsKey))
    throw AuthError(kInvalidArgument, "HTTPS needs both a certificate and its key");
  if (!tls && !isLoopbackHost(o.host))
    throw AuthError(kInvalidArgument,
                    "serving " + o.host +
                        " needs --tls-cert and --tls-key: plain HTTP only on loopback");
  if (o.outbox.empty() && isPostgresLocation(o.database.string()))
    throw AuthError(kInvalidArgument, "a PostgreSQL account store needs a folder for the mail");
  if (o.site)
    impl_->site = std::make_unique<SiteFiles>(*o.site);
  // Done before any port is opened, so no request can meet a store that has not been created or
  // migrated yet.
  impl_->store.repair();
  // TLS ends in the front end: the library behind it speaks plain HTTP on loopback only.
  impl_->server = std::make_unique<httplib::Server>();
  impl_->tls = tls;
  // Has to come before the bind below, which uses the socket options set there.
  impl_->route();
  std::string host = o.host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  // Every request comes through the front end, which holds slow and idle clients (and their TLS
  // handshakes) without a thread each; the library's threads see whole requests only, on a port
  // of loopback.
  impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0)
    throw AuthError(kNetworkFailure, "cannot listen on " + o.host + ":" + std::to_string(o.port));
  // The socket is already listening; calling listen again on it only changes the length of its
  // queue. A backlog of 0 or less becomes 1.
  if (impl_->listening != INVALID_SOCKET)
    ::listen(impl_->listening, std::max(1, o.backlog));
  {
    RequestFrontEndOptions f;
    f.host = o.host;
    f.port = o.port;
    f.backlog = o.backlog;
    f.backendPort = impl_->port;
    // Made anew for each server and stored before the front end starts, because clientAddress
    // compares against it from the first request on.
    impl_->frontSecret = randomToken();
    f.secret = impl_->frontSecret;
    f.requestTime = std::chrono::seconds(std::max(1, o.readTimeoutSeconds));
    f.connectionsPerAddress = o.connectionsPerAddress;
    f.trustedProxies = o.trustedProxies;
    if (tls) {
      f.tlsCertificate = o.tlsCertificate->string();
      f.tlsKey = o.tlsKey->string();
    }
    // Keeps two cases apart: 0 means a known route that takes no body, and nullopt means no
    // operation has this method and path, as for a site file.
    f.bodyLimit = [](std::string_view method, std::string_view path) -> std::optional<std::size_t> {
      for (const Impl::Route& r : Impl::kRoutes)
        if (method == r.method && path == r.path)
          return Impl::routeLimit(r);
      return std::nullopt;
    };
    f.log = [impl = impl_.get()](const std::string& line) { impl->log(line); };
    impl_->frontEnd = std::make_unique<RequestFrontEnd>(std::move(f));
    // May start before the library accepts: its socket is already listening, so early connections
    // wait in the queue until the thread below takes them.
    impl_->frontEnd->start();
  }
  // listen_after_bind blocks until the server is stopped, hence a thread of its own, which stop()
  // joins.
  impl_->thread = std::thread([server = impl_->server.get()] { server->listen_after_bind(); });
  // stop() only stops a server that has started listening.
  while (!impl_->server->is_running())
    std::this_thread::yield();
}

AuthServer::~AuthServer() {
  stop();
}

// The front end goes first so that no new requests arrive while the library shuts down. The thread
// must be joined before Impl is destroyed, since destroying a joinable std::thread ends the
// program. The joinable test lets the destructor call this again after an explicit stop().
void AuthServer::stop() {
  if (!impl_ || !impl_->server)
    return;
  if (impl_->frontEnd)
    impl_->frontEnd->stop();
  impl_->server->stop();
  if (impl_->thread.joinable())
    impl_->thread.join();
}

// Clients need the front end's port; the library's own port is on loopback and speaks plain HTTP
// even when tls is set.
int AuthServer::port() const {
  return impl_->frontEnd ? impl_->frontEnd->port() : impl_->port;
}

std::string AuthServer::url() const {
  auto host = impl_->options.host;
  // A colon in the host means an IPv6 address, which a URL needs in brackets to tell its colons
  // from the one before the port. A host given with brackets stays as it is.
  if (host.find(':') != std::string::npos && host.front() != '[')
    host = "[" + host + "]";
  return std::string(impl_->tls ? "https://" : "http://") + host + ":" + std::to_string(port());
}

} // namespace kalimba::auth
