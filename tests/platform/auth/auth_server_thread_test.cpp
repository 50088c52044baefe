/*
 * Six client threads run a full round of account calls against one server on loopback while
 * sixteen other connections stay open with an unfinished request. Each thread owns its client and
 * data folder, so the threads share only the server and an atomic count of the rounds that fully
 * succeeded. The joins come before the count is read, and the idle sockets are closed before the
 * server stops.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/auth/auth_server.h"
#include "platform/auth/remote_auth_service.h"
#include "tests/platform/auth/auth_test_support.h"

namespace kalimba::auth {
namespace {

using testing::codeOf;
using testing::FakeAuthClock;

// Clients on several threads through the server's front end while idle connections stay open:
// every sign-in gets its own answer.
TEST(AuthServerThreads, ClientsOnManyThreadsPastIdleConnections) {
  kalimba::testing::TempFolder folder{"auth-server-threads"};
  FakeAuthClock clock;
  AuthServer server(testing::quietServerOptions(folder.path(), clock));

  // quietServerOptions gives the server two request threads, so these sixteen connections
  // outnumber them eight to one. A server that tied a thread to each open connection would have
  // none left for the clients.
  std::vector<int> idle;
  for (int i = 0; i < 16; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    (void)::send(fd, "POST /v1/sessions HTTP/1.1\r\n", 28, MSG_NOSIGNAL);
    idle.push_back(fd);
  }

  constexpr int kClients = 6;
  std::atomic<int> right{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    // The index is copied because the loop changes it while the threads start. What is captured by
    // reference outlives the threads, as they are joined in this scope.
    clients.emplace_back([&, i] {
      RemoteAuthOptions remote;
      remote.serverUrl = server.url();
      remote.dataFolder = folder / ("client" + std::to_string(i));
      remote.threads = 0;
      auto client = makeRemoteAuthService(remote);
      // Appended, not "t" + ...: g++ 12 at -O3 warns falsely about the operator+ of a literal.
      std::string email = "t";
      email += std::to_string(i);
      email += "@example.org";
      if (codeOf(client->createUser(email, "secret1")) == 0 && codeOf(client->signOut()) == 0 &&
          codeOf(client->signInWithCredential({email, "secret1"})) == 0 &&
          client->currentUser()->email == email)
        ++right;
    });
  }
  for (auto& t : clients)
    t.join();
  EXPECT_EQ(right.load(), kClients);
  for (int fd : idle)
    ::close(fd);
  server.stop();
}

} // namespace
} // namespace kalimba::auth
