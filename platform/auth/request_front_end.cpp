#include "platform/auth/request_front_end.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <thread>
#include <unordered_map>
#include <utility>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "platform/auth/auth_protocol.h"
#include "platform/auth/auth_service.h"

namespace kalimba::auth {

namespace {

using Clock = std::chrono::steady_clock;

// What is buffered of an answer before the backend is read again: a client that reads slowly
// slows its backend connection, not the front end's memory.
constexpr std::size_t kRelayBuffer = 64 * 1024;

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

std::string peerOf(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                sizeof text);
  else if (address.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                sizeof text);
  return text;
}

const char* reasonOf(int status) {
  switch (status) {
  case 400:
    return "Bad Request";
  case 404:
    return "Not Found";
  case 408:
    return "Request Timeout";
  case 413:
    return "Payload Too Large";
  case 429:
    return "Too Many Requests";
  case 431:
    return "Request Header Fields Too Large";
  case 501:
    return "Not Implemented";
  case 502:
    return "Bad Gateway";
  default:
    return "Error";
  }
}

std::string refusal(int status, const std::string& message) {
  auto body = errorJson(kInvalidArgument, message);
  return "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

struct Refused {
  int status;
  std::string message;
};

} // namespace

struct RequestFrontEnd::Impl {
  enum class Stage { Head, Body, Chunks, Forward, Closing };
  enum class Chunk { Size, Data, DataEnd, Trailer };

  struct Connection {
    int client = -1;
    SSL* tls = nullptr; // on the client's side, over HTTPS
    int backend = -1;
    std::string peer;
    Stage stage = Stage::Head;
    Clock::time_point deadline;
    std::string in;
    std::string method, path, headers, forwardedFor;
    std::string body;
    std::size_t limit = 0;
    std::size_t length = 0;
    Chunk chunk = Chunk::Size;
    std::size_t chunkLeft = 0;
    std::string toBackend;
    std::size_t backendSent = 0;
    std::string toClient;
    std::size_t clientSent = 0;
    bool backendDone = false;
  };

  RequestFrontEndOptions options;
  SSL_CTX* tlsContext = nullptr;
  int listener = -1;
  int wake = -1;
  int epoll = -1;
  int port = 0;
  std::thread thread;
  std::unordered_map<int, std::shared_ptr<Connection>> byFd;
  std::map<std::string, int> perAddress;

  explicit Impl(RequestFrontEndOptions o) : options(std::move(o)) {}

  ~Impl() {
    closeAll();
    if (tlsContext)
      SSL_CTX_free(tlsContext);
  }

  void loadTls() {
    if (!options.tlsCertificate && !options.tlsKey)
      return;
    tlsContext = SSL_CTX_new(TLS_server_method());
    if (!tlsContext || !options.tlsCertificate || !options.tlsKey ||
        SSL_CTX_set_min_proto_version(tlsContext, TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate_chain_file(tlsContext, options.tlsCertificate->c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tlsContext, options.tlsKey->c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(tlsContext) != 1) {
      ERR_clear_error();
      throw AuthError(kInvalidArgument, "the TLS certificate or key cannot be used");
    }
    // Nothing but the first handshake: a later one would make a write wait for a read.
    SSL_CTX_set_options(tlsContext, SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_mode(tlsContext,
                     SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  }

  // Reads from the client, through TLS over HTTPS: bytes read, 0 when it has closed, -1 when
  // nothing more has arrived (the handshake included), -2 on a failure.
  long readClient(Connection& c, char* buffer, std::size_t size) {
    if (!c.tls) {
      auto n = ::recv(c.client, buffer, size, 0);
      if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
      return static_cast<long>(n);
    }
    std::size_t n = 0;
    if (SSL_read_ex(c.tls, buffer, size, &n) == 1)
      return static_cast<long>(n);
    return tlsWouldBlock(c.tls, 0) ? -1 : tlsClosed(c.tls) ? 0 : -2;
  }

  // Writes to the client: bytes written, -1 when it would block, -2 on a failure.
  long writeClient(Connection& c, const char* bytes, std::size_t size) {
    if (!c.tls) {
      auto n = ::send(c.client, bytes, size, MSG_NOSIGNAL);
      if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
      return n == 0 ? -2 : static_cast<long>(n);
    }
    std::size_t n = 0;
    if (SSL_write_ex(c.tls, bytes, size, &n) == 1)
      return static_cast<long>(n);
    return tlsWouldBlock(c.tls, 0) ? -1 : -2;
  }

  static bool tlsWouldBlock(SSL* tls, int result) {
    const int error = SSL_get_error(tls, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
      return true;
    ERR_clear_error();
    return false;
  }

  static bool tlsClosed(SSL* tls) { return (SSL_get_shutdown(tls) & SSL_RECEIVED_SHUTDOWN) != 0; }

  // After the loop: nothing more is accepted or answered.
  void closeAll() {
    for (auto& [fd, c] : byFd) {
      ::close(fd);
      if (c->client == fd && c->tls) {
        SSL_free(c->tls);
        c->tls = nullptr;
      }
    }
    byFd.clear();
    perAddress.clear();
    for (int* fd : {&listener, &wake, &epoll}) {
      if (*fd >= 0)
        ::close(*fd);
      *fd = -1;
    }
  }

  void bind() {
    std::string host = options.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    auto service = std::to_string(options.port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
      throw AuthError(kNetworkFailure, "cannot resolve " + options.host);
    for (addrinfo* a = found; a && listener < 0; a = a->ai_next) {
      int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0)
        continue;
      int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 &&
          ::listen(fd, std::max(1, options.backlog)) == 0)
        listener = fd;
      else
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (listener < 0)
      throw AuthError(kNetworkFailure, "cannot listen on " + options.host + ":" + service);
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size);
    port =
        ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                                          : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
    wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (wake < 0 || epoll < 0)
      throw AuthError(kNetworkFailure, "cannot start the front end's event loop");
    watch(listener, EPOLLIN, true);
    watch(wake, EPOLLIN, true);
  }

  void watch(int fd, std::uint32_t events, bool add = false) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    ::epoll_ctl(epoll, add ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &event);
  }

  void log(const Connection& c, int status) const {
    if (options.log)
      options.log((c.method.empty() ? std::string("-") : c.method) + " " +
                  (c.path.empty() ? std::string("-") : c.path) + " " + std::to_string(status));
  }

  // --- the loop

  void run() {
    std::vector<epoll_event> events(256);
    for (;;) {
      int timeout = nextTimeoutMs();
      int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), timeout);
      if (n < 0 && errno != EINTR)
        return;
      for (int i = 0; i < n; ++i) {
        int fd = events[static_cast<std::size_t>(i)].data.fd;
        auto flags = events[static_cast<std::size_t>(i)].events;
        if (fd == wake)
          return;
        if (fd == listener) {
          acceptAll();
          continue;
        }
        auto it = byFd.find(fd);
        if (it == byFd.end())
          continue;
        auto c = it->second; // kept alive through this event
        if (fd == c->client)
          onClient(*c, flags);
        else
          onBackend(*c, flags);
      }
      expire();
    }
  }

  int nextTimeoutMs() const {
    auto now = Clock::now();
    auto next = Clock::time_point::max();
    for (const auto& [fd, c] : byFd)
      if (fd == c->client && c->stage < Stage::Forward)
        next = std::min(next, c->deadline);
    if (next == Clock::time_point::max())
      return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
  }

  void expire() {
    auto now = Clock::now();
    std::vector<std::shared_ptr<Connection>> late;
    for (const auto& [fd, c] : byFd)
      if (fd == c->client && c->stage < Stage::Forward && now >= c->deadline)
        late.push_back(c);
    for (auto& c : late)
      refuse(*c, {408, "the request took too long to arrive"});
  }

  void acceptAll() {
    for (;;) {
      sockaddr_storage address{};
      socklen_t size = sizeof address;
      int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &size,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0)
        return;
      auto c = std::make_shared<Connection>();
      c->client = fd;
      if (tlsContext) {
        c->tls = SSL_new(tlsContext);
        if (!c->tls || SSL_set_fd(c->tls, fd) != 1) {
          if (c->tls)
            SSL_free(c->tls);
          ::close(fd);
          continue;
        }
        SSL_set_accept_state(c->tls);
      }
      c->peer = peerOf(address);
      c->deadline = Clock::now() + options.requestTime;
      // A trusted proxy carries many clients: only the total bounds it.
      bool proxy = std::find(options.trustedProxies.begin(), options.trustedProxies.end(),
                             c->peer) != options.trustedProxies.end();
      bool tooMany = static_cast<int>(byFd.size()) >= options.maxConnections ||
                     (!proxy && perAddress[c->peer] >= options.connectionsPerAddress);
      ++perAddress[c->peer];
      byFd[fd] = c;
      watch(fd, EPOLLIN | EPOLLRDHUP, true);
      if (tooMany)
        refuse(*c, {429, "too many connections from this address"});
    }
  }

  void close(Connection& c) {
    if (c.tls) {
      SSL_free(c.tls);
      c.tls = nullptr;
    }
    for (int* fd : {&c.client, &c.backend}) {
      if (*fd < 0)
        continue;
      ::epoll_ctl(epoll, EPOLL_CTL_DEL, *fd, nullptr);
      ::close(*fd);
      byFd.erase(*fd);
      *fd = -1;
    }
    if (auto it = perAddress.find(c.peer); it != perAddress.end() && --it->second <= 0)
      perAddress.erase(it);
  }

  // Answers the client itself and closes once the answer is out.
  void refuse(Connection& c, const Refused& refused) {
    log(c, refused.status);
    // A client whose TLS handshake is not done cannot be told; it is let go.
    if (c.tls && SSL_is_init_finished(c.tls) != 1)
      return close(c);
    c.stage = Stage::Closing;
    c.toClient = refusal(refused.status, refused.message);
    c.clientSent = 0;
    c.backendDone = true;
    if (c.backend >= 0) {
      ::epoll_ctl(epoll, EPOLL_CTL_DEL, c.backend, nullptr);
      ::close(c.backend);
      byFd.erase(c.backend);
      c.backend = -1;
    }
    watch(c.client, EPOLLOUT);
  }

  // --- the client's side

  void onClient(Connection& c, std::uint32_t flags) {
    if ((flags & (EPOLLERR | EPOLLHUP)) && c.stage != Stage::Closing &&
        !(flags & (EPOLLIN | EPOLLOUT)))
      return close(c);
    if (c.stage < Stage::Forward && (flags & (EPOLLIN | EPOLLRDHUP)))
      return readRequest(c);
    if ((flags & EPOLLOUT) && c.stage >= Stage::Forward)
      return writeAnswer(c);
    if (flags & (EPOLLERR | EPOLLHUP))
      close(c);
  }

  void readRequest(Connection& c) {
    char buffer[16 * 1024];
    for (;;) {
      const long n = readClient(c, buffer, sizeof buffer);
      if (n == 0)
        return close(c); // gone before its request was whole
      if (n == -1)
        break;
      if (n < 0)
        return close(c);
      c.in.append(buffer, static_cast<std::size_t>(n));
      try {
        if (parse(c))
          return forward(c);
      } catch (const Refused& refused) {
        return refuse(c, refused);
      }
    }
  }

  // Consumes what has arrived; true once the request is whole.
  bool parse(Connection& c) {
    if (c.stage == Stage::Head) {
      auto end = c.in.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (c.in.size() > options.headLimit)
          throw Refused{431, "the request head is too large"};
        return false;
      }
      if (end > options.headLimit)
        throw Refused{431, "the request head is too large"};
      readHead(c, std::string_view(c.in).substr(0, end));
      c.in.erase(0, end + 4);
    }
    if (c.stage == Stage::Body) {
      auto take = std::min(c.length - c.body.size(), c.in.size());
      c.body.append(c.in, 0, take);
      c.in.erase(0, take);
      return c.body.size() == c.length;
    }
    if (c.stage == Stage::Chunks)
      return readChunks(c);
    return true;
  }

  void readHead(Connection& c, std::string_view head) {
    auto lineEnd = head.find("\r\n");
    auto requestLine = head.substr(0, lineEnd);
    auto space = requestLine.find(' ');
    auto lastSpace = requestLine.rfind(' ');
    if (space == std::string_view::npos || lastSpace == space ||
        !requestLine.substr(lastSpace + 1).starts_with("HTTP/1."))
      throw Refused{400, "the request line is malformed"};
    c.method = std::string(requestLine.substr(0, space));
    std::string target(requestLine.substr(space + 1, lastSpace - space - 1));
    c.path = target.substr(0, target.find('?'));
    std::optional<std::size_t> length;
    bool chunked = false;
    std::string forwarded;
    std::string kept;
    bool expectsContinue = false;
    auto rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!rest.empty()) {
      auto end = rest.find("\r\n");
      auto line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
      auto colon = line.find(':');
      if (colon == std::string_view::npos || colon == 0 || line.front() == ' ' ||
          line.front() == '\t')
        throw Refused{400, "a header is malformed"};
      auto name = line.substr(0, colon);
      auto value = trimmed(line.substr(colon + 1));
      if (equalsNoCase(name, "Content-Length")) {
        std::size_t n = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (ec != std::errc() || p != value.data() + value.size() || (length && *length != n))
          throw Refused{400, "the body's length is malformed"};
        length = n;
      } else if (equalsNoCase(name, "Transfer-Encoding")) {
        if (!equalsNoCase(value, "chunked"))
          throw Refused{501, "only chunked transfer coding is taken"};
        chunked = true;
      } else if (equalsNoCase(name, "X-Forwarded-For")) {
        forwarded = std::string(value);
      } else if (equalsNoCase(name, "Expect")) {
        expectsContinue = equalsNoCase(value, "100-continue");
      } else if (!equalsNoCase(name, "Connection") && !equalsNoCase(name, "Keep-Alive") &&
                 !equalsNoCase(name, "Expect") && !equalsNoCase(name, "X-Kalimba-Front")) {
        kept.append(line);
        kept += "\r\n";
      }
    }
    // A length and a coding together could be read two ways: neither is guessed.
    if (chunked && length)
      throw Refused{400, "a body with both a length and a coding"};
    c.headers = std::move(kept);
    c.forwardedFor = c.peer;
    if (!forwarded.empty() &&
        std::find(options.trustedProxies.begin(), options.trustedProxies.end(), c.peer) !=
            options.trustedProxies.end()) {
      auto comma = forwarded.rfind(',');
      auto last =
          trimmed(std::string_view(forwarded).substr(comma == std::string::npos ? 0 : comma + 1));
      if (!last.empty())
        c.forwardedFor = std::string(last);
    }
    auto limit = options.bodyLimit ? options.bodyLimit(c.method, c.path) : std::nullopt;
    bool body = chunked || length.value_or(0) > 0;
    if (!limit && body)
      throw Refused{404, "no such operation"};
    c.limit = limit.value_or(0);
    if (length && *length > c.limit)
      throw Refused{413, "the body is too large"};
    // The body is read here, not by the backend: a client that waits to be asked is asked now.
    // A fresh socket takes these few bytes at once.
    if (expectsContinue && body) {
      constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      (void)writeClient(c, kContinue.data(), kContinue.size());
    }
    if (chunked) {
      c.stage = Stage::Chunks;
    } else {
      c.length = length.value_or(0);
      c.stage = Stage::Body;
    }
  }

  bool readChunks(Connection& c) {
    for (;;) {
      if (c.chunk == Chunk::Size || c.chunk == Chunk::Trailer) {
        auto end = c.in.find("\r\n");
        if (end == std::string::npos) {
          if (c.in.size() > 1024)
            throw Refused{400, "a chunk line is too long"};
          return false;
        }
        std::string_view line(c.in.data(), end);
        if (c.chunk == Chunk::Trailer) {
          bool last = line.empty();
          c.in.erase(0, end + 2);
          if (last)
            return true;
          continue;
        }
        auto digits = trimmed(line.substr(0, line.find(';')));
        std::size_t size = 0;
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
        if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size())
          throw Refused{400, "a chunk size is malformed"};
        c.in.erase(0, end + 2);
        if (size == 0) {
          c.chunk = Chunk::Trailer;
          continue;
        }
        if (size > c.limit - c.body.size())
          throw Refused{413, "the body is too large"};
        c.chunkLeft = size;
        c.chunk = Chunk::Data;
      }
      if (c.chunk == Chunk::Data) {
        auto take = std::min(c.chunkLeft, c.in.size());
        c.body.append(c.in, 0, take);
        c.in.erase(0, take);
        c.chunkLeft -= take;
        if (c.chunkLeft > 0)
          return false;
        c.chunk = Chunk::DataEnd;
      }
      if (c.chunk == Chunk::DataEnd) {
        if (c.in.size() < 2)
          return false;
        if (c.in.compare(0, 2, "\r\n") != 0)
          throw Refused{400, "a chunk does not end where its size says"};
        c.in.erase(0, 2);
        c.chunk = Chunk::Size;
      }
    }
  }

  void writeAnswer(Connection& c) {
    while (c.clientSent < c.toClient.size()) {
      const long n =
          writeClient(c, c.toClient.data() + c.clientSent, c.toClient.size() - c.clientSent);
      if (n == -1)
        return;
      if (n < 0)
        return close(c);
      c.clientSent += static_cast<std::size_t>(n);
    }
    c.toClient.clear();
    c.clientSent = 0;
    if (c.backendDone) {
      if (c.tls)
        (void)SSL_shutdown(c.tls);
      ::shutdown(c.client, SHUT_WR);
      return close(c);
    }
    watch(c.client, 0);
    if (c.backend >= 0)
      watch(c.backend, EPOLLIN | EPOLLRDHUP);
  }

  // --- the backend's side

  void forward(Connection& c) {
    c.stage = Stage::Forward;
    c.in.clear();
    c.in.shrink_to_fit();
    // The client is not read again: its half-close, or anything more it sends, changes nothing.
    watch(c.client, 0);
    c.toBackend = c.method + " " + c.path + " HTTP/1.1\r\n" + c.headers +
                  "Content-Length: " + std::to_string(c.body.size()) +
                  "\r\nConnection: close\r\nX-Forwarded-For: " + c.forwardedFor +
                  "\r\nX-Kalimba-Front: " + options.secret + "\r\n\r\n" + c.body;
    c.body.clear();
    c.body.shrink_to_fit();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(options.backendPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                   errno != EINPROGRESS)) {
      if (fd >= 0)
        ::close(fd);
      return refuse(c, {502, "the service is not answering"});
    }
    c.backend = fd;
    byFd[fd] = byFd[c.client];
    watch(fd, EPOLLOUT, true);
  }

  void onBackend(Connection& c, std::uint32_t flags) {
    if (c.backendSent < c.toBackend.size()) {
      if (flags & (EPOLLERR | EPOLLHUP))
        return refuse(c, {502, "the service is not answering"});
      while (c.backendSent < c.toBackend.size()) {
        auto n = ::send(c.backend, c.toBackend.data() + c.backendSent,
                        c.toBackend.size() - c.backendSent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
          return;
        if (n <= 0)
          return refuse(c, {502, "the service is not answering"});
        c.backendSent += static_cast<std::size_t>(n);
      }
      c.toBackend.clear();
      c.toBackend.shrink_to_fit();
      c.backendSent = 1; // sent: what is left to do is reading
      watch(c.backend, EPOLLIN | EPOLLRDHUP);
      return;
    }
    char buffer[16 * 1024];
    while (c.toClient.size() < kRelayBuffer) {
      auto n = ::recv(c.backend, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        break;
      if (n <= 0) {
        c.backendDone = true;
        break;
      }
      c.toClient.append(buffer, static_cast<std::size_t>(n));
    }
    // Read again once the client has taken this.
    watch(c.backend, 0);
    watch(c.client, EPOLLOUT);
  }
};

RequestFrontEnd::RequestFrontEnd(RequestFrontEndOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->loadTls();
  impl_->bind();
}

RequestFrontEnd::~RequestFrontEnd() {
  stop();
}

int RequestFrontEnd::port() const {
  return impl_->port;
}

void RequestFrontEnd::start() {
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

void RequestFrontEnd::stop() {
  if (!impl_ || !impl_->thread.joinable())
    return;
  std::uint64_t one = 1;
  (void)::write(impl_->wake, &one, sizeof one);
  impl_->thread.join();
  impl_->closeAll();
}

} // namespace kalimba::auth
