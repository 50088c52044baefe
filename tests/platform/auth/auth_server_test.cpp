#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/auth/auth_server.h"
#include "platform/auth/remote_auth_service.h"
#include "tests/platform/auth/auth_test_support.h"

namespace kalimba::auth {
namespace {

using testing::codeOf;
using testing::FakeAuthClock;
using testing::modeOf;

// A server on 127.0.0.1 with a free port and the cheapest hashes, whose log lines the test keeps.
struct LoopbackServer {
  // Members are destroyed in reverse order, so the server goes first, while the log, mutex, clock
  // and folder it was given still exist. Keep it declared last.
  kalimba::testing::TempFolder folder{"auth-server"};
  FakeAuthClock clock;
  // Guards log, because the server may report lines from threads other than the test's.
  std::mutex mutex;
  std::vector<std::string> log;
  std::unique_ptr<AuthServer> server;

  explicit LoopbackServer(
      std::optional<std::pair<std::filesystem::path, std::filesystem::path>> tls = {},
      std::vector<std::string> trustedProxies = {}, int connectionsPerAddress = 128) {
    AuthServerOptions options;
    options.database = folder / "server/accounts.db";
    options.limits = PasswordLimits::minimum();
    options.threads = 2;
    options.clock = clock.clock();
    // The refusals of a body that never comes wait this long.
    options.readTimeoutSeconds = 1;
    options.trustedProxies = std::move(trustedProxies);
    options.connectionsPerAddress = connectionsPerAddress;
    if (tls) {
      options.tlsCertificate = tls->first;
      options.tlsKey = tls->second;
    }
    options.log = [this](const std::string& line) {
      std::lock_guard lock(mutex);
      log.push_back(line);
    };
    server = std::make_unique<AuthServer>(options);
  }
  std::shared_ptr<AuthService> client(const std::string& name = "client",
                                      std::optional<std::filesystem::path> ca = {},
                                      const std::string& urlEnd = "") {
    RemoteAuthOptions options;
    options.serverUrl = server->url() + urlEnd;
    options.dataFolder = folder / name;
    options.caCertificates = ca;
    options.threads = 0;
    return makeRemoteAuthService(options);
  }
  std::string resetToken() { return testing::newestResetToken(folder / "server/outbox"); }
};

// Follows one account through its life: creation, profile, restored session, sign-out, refusals,
// password reset, and finally a server that is gone. The steps build on each other, so their order
// matters.
TEST(AuthServer, ServesTheOperationsToTheRemoteDriver) {
  LoopbackServer s;
  ASSERT_GT(s.server->port(), 0);
  auto client = s.client();
  const std::string password = "remote-secret-5521";

  auto created = client->createUser("r@example.org", password);
  ASSERT_EQ(codeOf(created), 0);
  EXPECT_EQ(created->result().email, "r@example.org");
  EXPECT_EQ(codeOf(client->sendEmailVerification()), 0);
  auto updated = client->updateProfile("Remy", "");
  ASSERT_EQ(codeOf(updated), 0);
  EXPECT_EQ(client->currentUser()->displayName, "Remy");
  // The file lets its holder act as the user, so only the owner may read or write it.
  EXPECT_EQ(modeOf(s.folder / "client/remote-session"), 0600u);

  // The session outlives the client.
  client = s.client();
  // The new client uses the same folder as the old one and finds the user there without signing
  // in.
  ASSERT_TRUE(client->currentUser());
  EXPECT_EQ(client->currentUser()->displayName, "Remy");
  EXPECT_EQ(codeOf(client->updateProfile("Remy R", "")), 0);
  ASSERT_EQ(codeOf(client->signOut()), 0);
  // Signing out must clear the stored session too, or a fresh client on this folder would restore
  // it.
  EXPECT_FALSE(s.client()->currentUser());

  EXPECT_EQ(codeOf(client->createUser("r@example.org", password)), kEmailInUse);
  EXPECT_EQ(codeOf(client->createUser("t@example.org", "12345")), kWeakPassword);
  EXPECT_EQ(codeOf(client->signInWithCredential({"r@example.org", "nope-nope"})), kWrongPassword);
  EXPECT_EQ(codeOf(client->signInWithCredential({"x@example.org", password})), kUserNotFound);
  // None of the refused calls above may have signed the client in.
  EXPECT_EQ(codeOf(client->updateProfile("Nobody", "")), kNotSignedIn);

  ASSERT_EQ(codeOf(client->sendPasswordResetEmail("r@example.org")), 0);
  auto token = s.resetToken();
  ASSERT_EQ(codeOf(client->confirmPasswordReset(token, "renewed-secret")), 0);
  // A token works once; the second try fails although the token itself is the right one.
  EXPECT_EQ(codeOf(client->confirmPasswordReset(token, "renewed-again")), kInvalidToken);
  auto signedIn = client->signInWithCredential({"r@example.org", "renewed-secret"});
  ASSERT_EQ(codeOf(signedIn), 0);
  // The name was set before the sign-out and the reset, so it comes from the server's account and
  // not from the client's memory.
  EXPECT_EQ(signedIn->result().displayName, "Remy R");
  // The address may end in '/'.
  EXPECT_EQ(
      codeOf(
          s.client("slashed", {}, "/")->signInWithCredential({"r@example.org", "renewed-secret"})),
      0);

  // A server that has gone is a network failure.
  s.server.reset();
  EXPECT_EQ(codeOf(client->signInWithCredential({"r@example.org", "renewed-secret"})),
            kNetworkFailure);

  // The log: method, path and status, nothing more.
  ASSERT_FALSE(s.log.empty());
  // Read without the mutex, which is fine only because the server was destroyed above and adds no
  // more lines.
  for (const auto& line : s.log) {
    // Two spaces mean exactly three fields, so nothing can have been appended to a line.
    EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 2) << line;
    // The account's passwords contain this word, so a logged request body would show up here.
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find(token), std::string::npos) << line;
  }
  EXPECT_NE(std::find(s.log.begin(), s.log.end(), "POST /v1/sessions 401"), s.log.end());
}

TEST(AuthServer, PlainHttpOnlyOnLoopback) {
  struct Case {
    const char* url;
    bool accepted;
  };
  for (const auto& c : std::vector<Case>{{"http://127.0.0.1:8080", true},
                                         {"http://127.1.2.3:8080/", true},
                                         {"http://localhost:1", true},
                                         {"http://[::1]:1", true},
                                         {"https://accounts.example.invalid", true},
                                         {"http://accounts.example.invalid:8080", false},
                                         {"http://10.0.0.1", false},
                                         {"http://127.0.0.1.example.invalid", false},
                                         {"http://127.0.0.1@example.invalid", false},
                                         {"ftp://127.0.0.1", false},
                                         {"http://127.0.0.1:99999", false},
                                         {"http://127.0.0.1/v1", false}}) {
    kalimba::testing::TempFolder folder{"auth-url"};
    RemoteAuthOptions options;
    options.serverUrl = c.url;
    options.dataFolder = folder.path();
    bool accepted = true;
    try {
      // Acceptance is decided when the service is made; the test sends no request to these
      // addresses.
      makeRemoteAuthService(options);
    } catch (const AuthError& e) {
      accepted = false;
      EXPECT_EQ(e.code(), kInvalidArgument);
    }
    EXPECT_EQ(accepted, c.accepted) << c.url;
  }

  kalimba::testing::TempFolder folder{"auth-bind"};
  AuthServerOptions options;
  options.database = folder / "accounts.db";
  // Binds every interface, so without a certificate the constructor must throw; reaching the line
  // after it is the failure.
  options.host = "0.0.0.0";
  try {
    AuthServer server(options);
    ADD_FAILURE() << "served plain HTTP on every address";
  } catch (const AuthError& e) {
    EXPECT_EQ(e.code(), kInvalidArgument);
  }
}

// A self-signed certificate for 127.0.0.1, made for this run.
std::pair<std::filesystem::path, std::filesystem::path>
makeTestCertificate(const std::filesystem::path& folder) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // The field counts from zero, so 2 means version 3, the version that can carry the extensions
  // added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Starts a minute in the past so that a small clock difference does not make it not yet valid;
  // it lasts an hour.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  auto* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, as a self-signed certificate requires.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // The client connects to an IP address, which is matched against the alternative name and not
  // the common name. CA:TRUE lets the certificate stand as the root of its own chain.
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // X509_add_ext stores a copy, so ext is still ours to free; -1 appends it at the end.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Has to come after every field and extension is set, because the signature covers them all.
  X509_sign(cert, key, EVP_sha256());
  auto certFile = folder / "cert.pem";
  auto keyFile = folder / "key.pem";
  FILE* out = std::fopen(certFile.c_str(), "w");
  PEM_write_X509(out, cert);
  std::fclose(out);
  out = std::fopen(keyFile.c_str(), "w");
  // No cipher is given, so the key is written unencrypted and can be loaded without a passphrase.
  PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
  X509_free(cert);
  EVP_PKEY_free(key);
  return {certFile, keyFile};
}

TEST(AuthServer, ServesHttpsWithACertificateTheClientTrusts) {
  kalimba::testing::TempFolder certs{"auth-tls"};
  auto tls = makeTestCertificate(certs.path());
  LoopbackServer s(tls);
  ASSERT_TRUE(s.server->url().starts_with("https://127.0.0.1:"));
  // The server's own certificate is handed over as the trusted one, since no authority has signed
  // it.
  auto client = s.client("trusting", tls.first);
  ASSERT_EQ(codeOf(client->createUser("tls@example.org", "secret1")), 0);
  ASSERT_EQ(codeOf(client->signInWithCredential({"tls@example.org", "secret1"})), 0);

  // Without the certificate among its trusted ones the client does not talk.
  EXPECT_EQ(codeOf(s.client("doubting")->signInWithCredential({"tls@example.org", "secret1"})),
            kNetworkFailure);
  // Nor does a plain client to the HTTPS port.
  RemoteAuthOptions plain;
  plain.serverUrl = "http://127.0.0.1:" + std::to_string(s.server->port());
  plain.dataFolder = s.folder / "plain";
  plain.threads = 0;
  // Any failure will do: how a TLS port answers plain HTTP is not fixed here.
  EXPECT_NE(
      codeOf(makeRemoteAuthService(plain)->signInWithCredential({"tls@example.org", "secret1"})),
      0);
}

// A connection to 127.0.0.1:port from `from`, another address of loopback.
int connectTo(int port, const char* from = "127.0.0.1") {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The status of the answer on `fd`, 0 for none.
int statusOn(int fd) {
  std::string answer;
  char buffer[4096];
  for (ssize_t n;
       answer.find("\r\n") == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(n));
  if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12)
    return 0;
  return std::stoi(answer.substr(9, 3));
}

// Sends raw bytes to 127.0.0.1:port and returns the status of the answer, 0 for none.
int rawStatus(int port, const std::string& request) {
  const int fd = connectTo(port);
  if (fd < 0)
    return 0;
  // A refusal may come before all is sent, so the answer is read either way. No shutdown of the
  // sending side: the server would take the peer for gone and not answer. A server that keeps the
  // connection open after a refusal is not waited for past its status line.
  (void)sendAll(fd, request);
  const int status = statusOn(fd);
  ::close(fd);
  return status;
}

// The length is counted in bytes from the body, so these requests are well framed and only their
// path or content is at fault. Anything in extra must be whole header lines, each ending in CRLF.
std::string postRequest(const std::string& path, const std::string& body,
                        const std::string& extra = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra +
         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

TEST(AuthServer, MalformedRequestsGetA4xxAndTheServerGoesOn) {
  LoopbackServer s;
  int port = s.server->port();
  // Far deeper nesting than any real request, to show that the parser refuses it instead of
  // exhausting the stack.
  std::string deep(8000, '[');
  struct Case {
    const char* what;
    std::string request;
  };
  std::vector<Case> cases = {
      {"no request line", "GARBAGE\r\n\r\n"},
      {"a header without colon",
       "GET /v1/me HTTP/1.1\r\nHost 127.0.0.1\r\nConnection: close\r\n\r\n"},
      {"a negative length",
       "POST /v1/users HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: -1\r\n\r\n"},
      {"a length beyond any body", "POST /v1/users HTTP/1.1\r\nHost: x\r\nConnection: "
                                   "close\r\nContent-Length: 99999999999\r\n\r\n{}"},
      {"a broken chunk", "POST /v1/users HTTP/1.1\r\nHost: x\r\nConnection: "
                         "close\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n"},
      {"a huge header", "GET /v1/me HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Pad: " +
                            std::string(20000, 'a') + "\r\n\r\n"},
      {"an unknown path", postRequest("/v1/nothing", "{}")},
      {"a wrong method",
       "PUT /v1/users HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"},
      {"cut JSON", postRequest("/v1/users", "{\"email\":")},
      {"not an object", postRequest("/v1/users", "[\"a@b\",\"secret1\"]")},
      {"a number for text", postRequest("/v1/users", "{\"email\":1,\"password\":\"secret1\"}")},
      {"a missing member", postRequest("/v1/users", "{\"email\":\"a@b\"}")},
      {"an unknown member",
       postRequest("/v1/sessions", "{\"email\":\"a@b\",\"password\":\"x\",\"admin\":true}")},
      {"invalid UTF-8",
       postRequest("/v1/users", "{\"email\":\"a\xff@b\",\"password\":\"secret1\"}")},
      {"a NUL in the address",
       postRequest("/v1/users", "{\"email\":\"a\\u0000@b\",\"password\":\"secret1\"}")},
      {"a lone surrogate",
       postRequest("/v1/users", "{\"email\":\"\\ud800@b\",\"password\":\"secret1\"}")},
      {"deep nesting", postRequest("/v1/users", deep)},
      {"too large a body",
       postRequest("/v1/users", "{\"email\":\"" + std::string(20000, 'a') + "\"}")},
      {"too long a text", postRequest("/v1/users", "{\"email\":\"" + std::string(2000, 'a') +
                                                       "@b\",\"password\":\"secret1\"}")},
      {"no session", "GET /v1/me HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
      {"an unknown session", "GET /v1/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
                             "\x01zz\r\nConnection: close\r\n\r\n"},
      {"a body where none belongs", "DELETE /v1/session HTTP/1.1\r\nHost: x\r\nConnection: "
                                    "close\r\nContent-Length: 3\r\n\r\n[1]"},
  };
  for (const auto& c : cases) {
    int status = rawStatus(port, c.request);
    // The lower bound also catches a server that sent no answer, as rawStatus then returns 0; the
    // upper one catches a request that ended in an internal error.
    EXPECT_GE(status, 400) << c.what;
    EXPECT_LT(status, 500) << c.what;
  }
  // The same server must still create an account after all the refusals, so none of them may have
  // stopped it or used up its threads.
  EXPECT_EQ(
      rawStatus(port, postRequest("/v1/users", "{\"email\":\"ok@b\",\"password\":\"secret1\"}")),
      200);
}

// A body is read no further than its route's limit: a chunked one that never ends is answered
// 413 once past it, while the sender still has more to send.
TEST(AuthServer, BodiesStopBeingReadAtTheirRoutesLimit) {
  LoopbackServer s;
  struct Case {
    const char* what;
    const char* head;
    int status;
  };
  const Case cases[] = {
      {"a chunked sign-in", "POST /v1/sessions HTTP/1.1\r\nHost: x\r\n", 413},
      {"a chunked GET", "GET /v1/me HTTP/1.1\r\nHost: x\r\n", 413},
      {"a chunked body to no route", "POST /v1/nothing HTTP/1.1\r\nHost: x\r\n", 404},
  };
  const std::string chunk = "1000\r\n" + std::string(0x1000, 'a') + "\r\n";
  for (const auto& c : cases) {
    int fd = connectTo(s.server->port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, std::string(c.head) + "Transfer-Encoding: chunked\r\n\r\n"));
    // 64 KiB, four times the limit, and no last chunk.
    for (int i = 0; i < 16; ++i)
      if (!sendAll(fd, chunk))
        break; // the server has answered and closed
    EXPECT_EQ(statusOn(fd), c.status) << c.what;
    ::close(fd);
  }
  // Within the limit, chunked, it is read and answered.
  std::string body = R"({"email":"c@example.org","password":"secret1"})";
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size());
  EXPECT_EQ(rawStatus(s.server->port(), "POST /v1/users HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
                                        "chunked\r\n\r\n" +
                                            std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n"),
            200);
}

TEST(AuthServer, AClientThatHalfClosesAfterItsRequestGetsTheAnswer) {
  LoopbackServer s;
  int fd = connectTo(s.server->port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(
      sendAll(fd, postRequest("/v1/users", R"({"email":"h@example.org","password":"secret1"})")));
  ::shutdown(fd, SHUT_WR);
  EXPECT_EQ(statusOn(fd), 200);
  ::close(fd);
}

// 40 connections, 8 from each of 5 addresses of loopback, each sent `start` and nothing more.
std::vector<int> openIdle(int port, std::string_view start) {
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    std::string from = "127.0.1." + std::to_string(1 + i / 8);
    int fd = connectTo(port, from.c_str());
    if (fd < 0)
      break;
    sendAll(fd, start);
    idle.push_back(fd);
  }
  return idle;
}

// Idle and slow connections hold no thread: with many more of them open than the server has
// threads, others are answered at once; one address may hold only so many; a request that does
// not arrive in time is refused.
TEST(AuthServer, SlowAndIdleClientsShutNobodyOut) {
  LoopbackServer s({}, {}, 8);
  const int port = s.server->port();
  // The start of a request, and never the end of its head.
  const std::vector<int> idle = openIdle(port, "GET /v1/me HTTP/1.1\r\nHost: x\r\n");
  ASSERT_EQ(idle.size(), 40u);
  int another = connectTo(port, "127.0.2.1");
  ASSERT_GE(another, 0);
  ASSERT_TRUE(sendAll(
      another, postRequest("/v1/users", R"({"email":"i@example.org","password":"secret1"})")));
  EXPECT_EQ(statusOn(another), 200) << "answered past 40 idle connections and 2 threads";
  ::close(another);

  int ninth = connectTo(port, "127.0.1.1");
  EXPECT_EQ(statusOn(ninth), 429) << "a ninth connection from one address";
  ::close(ninth);
  // The idle ones are refused once their time is up.
  EXPECT_EQ(statusOn(idle.front()), 408);
  for (int fd : idle)
    ::close(fd);
}

// Over HTTPS the front end holds the handshakes too: connections that never finish theirs cost no
// request thread, and are let go (there is no one to answer yet) past their time or their number.
TEST(AuthServer, SlowClientsShutNobodyOutOverHttpsEither) {
  kalimba::testing::TempFolder certs{"auth-tls"};
  auto tls = makeTestCertificate(certs.path());
  LoopbackServer s(tls, {}, 8);
  const int port = s.server->port();
  // The start of a handshake, and never the rest.
  const std::vector<int> idle = openIdle(port, "\x16\x03\x01");
  ASSERT_EQ(idle.size(), 40u);
  auto client = s.client("trusting", tls.first);
  EXPECT_EQ(codeOf(client->createUser("slow@example.org", "secret1")), 0)
      << "answered past 40 idle connections and 2 threads";

  char byte = 0;
  int ninth = connectTo(port, "127.0.1.1");
  EXPECT_EQ(::recv(ninth, &byte, 1, 0), 0) << "a ninth connection from one address is closed";
  ::close(ninth);
  EXPECT_EQ(::recv(idle.front(), &byte, 1, 0), 0) << "closed once its time is up";
  for (int fd : idle)
    ::close(fd);
}

// Reset requests are counted per client: the connection's address, or the forwarded one when the
// connection comes from a proxy the server trusts.
TEST(AuthServer, ResetRequestsAreThrottledPerClientAddress) {
  struct Case {
    const char* what;
    std::vector<std::string> trusted;
    bool throttled;
  };
  const Case cases[] = {
      {"forwarded by a trusted proxy", {"127.0.0.1"}, false},
      {"forwarded by anyone else", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer s({}, c.trusted);
    int refused = 0;
    for (int i = 0; i < 12; ++i) {
      auto forwarded = "X-Forwarded-For: 198.51.100.7, 10.0.0." + std::to_string(i) + "\r\n";
      int status =
          rawStatus(s.server->port(), postRequest("/v1/password-resets",
                                                  R"({"email":"nobody@example.org"})", forwarded));
      refused += status == 429;
    }
    EXPECT_EQ(refused, c.throttled ? 2 : 0);
  }
}

// A server that never stops answering: the client reads up to its limit and gives up.
TEST(AuthServer, TheClientReadsNoMoreOfAnAnswerThanItsLimit) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::atomic<std::size_t> written{0};
  std::thread hostile([&] {
    int fd = ::accept(listener, nullptr, nullptr);
    char buffer[4096];
    (void)::recv(fd, buffer, sizeof buffer, 0);
    sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: "
                "chunked\r\n\r\n");
    const std::string chunk = "1000\r\n" + std::string(0x1000, ' ') + "\r\n";
    // 64 MiB at most, until the client hangs up.
    for (int i = 0; i < 16384 && sendAll(fd, chunk); ++i)
      written += chunk.size();
    ::close(fd);
  });
  kalimba::testing::TempFolder folder{"auth-hostile"};
  RemoteAuthOptions options;
  options.serverUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  options.dataFolder = folder.path();
  options.threads = 0;
  auto client = makeRemoteAuthService(options);
  EXPECT_EQ(codeOf(client->signInWithCredential({"a@example.org", "secret1"})), kProtocolFailure);
  hostile.join();
  ::close(listener);
  EXPECT_LT(written.load(), std::size_t{16} << 20) << "the client hung up early";
  EXPECT_FALSE(client->currentUser());
}

TEST(AuthServer, ASessionThatExpiredOnTheServerEndsOnTheClient) {
  LoopbackServer s;
  auto client = s.client();
  ASSERT_EQ(codeOf(client->createUser("x@example.org", "secret1")), 0);
  s.clock.advance(31 * 24 * 3600);
  EXPECT_EQ(codeOf(client->sendEmailVerification()), kNotSignedIn);
  EXPECT_FALSE(client->currentUser());
  EXPECT_FALSE(s.client()->currentUser()) << "nor read back from its file";
}

TEST(AuthServer, ASignOutTheServerCannotHearKeepsTheSession) {
  auto s = std::make_unique<LoopbackServer>();
  auto client = s->client();
  ASSERT_EQ(codeOf(client->createUser("o@example.org", "secret1")), 0);
  auto folder = s->folder.path();
  s->server->stop();
  EXPECT_EQ(codeOf(client->signOut()), kNetworkFailure);
  EXPECT_TRUE(client->currentUser()) << "still signed in, as the server still has it";
  EXPECT_TRUE(std::filesystem::exists(folder / "client/remote-session"));
}

} // namespace
} // namespace kalimba::auth
