#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalimba::auth {

struct RequestFrontEndOptions {
  std::string host = "127.0.0.1";
  // 0 picks a free port.
  int port = 0;
  int backlog = 1024;
  // The HTTP server the whole requests go to, on 127.0.0.1.
  int backendPort = 0;
  // Sent to the backend with each request, so it can tell the front end's forwarded client
  // address from one a local program made up.
  std::string secret;
  // How long a client may take to send its request, head and body. The answer is not timed.
  std::chrono::milliseconds requestTime{10'000};
  std::size_t headLimit = 16 * 1024;
  // Connections open at once from one client address, and in all.
  int connectionsPerAddress = 128;
  int maxConnections = 4096;
  // HTTPS: the certificate chain and its private key (PEM files). The front end speaks TLS to the
  // clients, holding their handshakes as it holds their requests, and plain HTTP to the backend.
  std::optional<std::string> tlsCertificate, tlsKey;
  // Peers whose X-Forwarded-For names the client; any other peer is the client.
  std::vector<std::string> trustedProxies;
  // The most a request to `path` by `method` may carry; none for a route that does not exist.
  std::function<std::optional<std::size_t>(std::string_view method, std::string_view path)>
      bodyLimit;
  // One line per refusal the front end answers itself (method, path, status). Called on the
  // front end's thread.
  std::function<void(const std::string& line)> log;
};

// An event loop in front of a thread-per-connection HTTP server: it holds every connection while
// its request arrives (slow or idle ones cost a socket, not a thread), bounds the time to send a
// request, the connections per client address and the size of a body by its route (chunked or
// not), and hands only whole requests to the backend, relaying its answers back. A client that
// half-closes after its request still gets the answer. Runs on a thread of its own from start()
// to stop().
class RequestFrontEnd {
public:
  // Binds; throws AuthError kNetworkFailure when it cannot, kInvalidArgument when the TLS
  // certificate or key cannot be used.
  explicit RequestFrontEnd(RequestFrontEndOptions options);
  ~RequestFrontEnd();
  RequestFrontEnd(const RequestFrontEnd&) = delete;
  RequestFrontEnd& operator=(const RequestFrontEnd&) = delete;

  int port() const;
  void start();
  // Closes every connection and joins the thread; the destructor does this too.
  void stop();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace kalimba::auth
