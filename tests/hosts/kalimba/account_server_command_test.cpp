/*
 * Runs `kalimba account-server` as a process of its own and checks which command lines it refuses
 * and how it serves and stops. For each store, serveOnce reads the port from the server's first
 * line of output, sends two requests, ends it with SIGTERM and only then reads its log. SQLite and
 * PostgreSQL go through the same steps and must give the same answers.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/loopback_exchange.h"
#include "tests/support/postgres_test_server.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

TEST(AccountServerCommand, RefusesWhatItWillNotServe) {
  // In turn: an address beyond loopback, no port, a port above 65535, a certificate given alone
  // and an empty database name.
  for (const char* args : {"--listen 0.0.0.0:8080", "--listen 127.0.0.1",
                           "--listen 127.0.0.1:70000", "--tls-cert cert.pem", "--db ''"}) {
    auto result = testing::runCommand(testing::kExe + " account-server " + args);
    EXPECT_EQ(result.exitCode, 2) << args << ": " << result.output;
  }
}

// One POST on loopback; the answer's status line.
std::string postToServer(int port, const std::string& path, const std::string& body) {
  const std::string answer = testing::loopbackExchange(
      port, "POST " + path +
                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
  // Without a line end, find gives npos and the whole answer is returned, which then shows in the
  // failed comparison.
  return answer.substr(0, answer.find("\r\n"));
}

// Starts account-server with `store`, makes an account, fails a sign-in and stops it.
void serveOnce(const testing::TempFolder& folder, const std::vector<std::string>& store) {
  auto log = folder / "stderr.txt";
  int out[2];
  // ASSERT_ macros return from the function they stand in, so serveOnce has to return void.
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Both stores log to the same path; O_TRUNC clears the first run's lines before the second.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = {testing::kExe, "account-server", "--listen", "127.0.0.1:0"};
  args.insert(args.end(), store.begin(), store.end());
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n')
    line += c;
  ::close(out[0]);
  const std::string prefix = "listening on http://127.0.0.1:";
  // Asserted before the parse, as stoi throws where no digits follow.
  ASSERT_TRUE(line.starts_with(prefix)) << line;
  int port = std::stoi(line.substr(prefix.size()));
  EXPECT_GT(port, 0);

  EXPECT_EQ(
      postToServer(port, "/v1/users", R"({"email":"cli@example.org","password":"cli-secret-1"})"),
      "HTTP/1.1 200 OK");
  EXPECT_EQ(
      postToServer(port, "/v1/sessions", R"({"email":"cli@example.org","password":"wrong-1"})"),
      "HTTP/1.1 401 Unauthorized");

  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A server that SIGTERM simply killed would fail WIFEXITED: it has to catch the signal and
  // return 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  auto stderrText = testing::readTextFile(log);
  // Compared whole once the process has ended, so the log holds method, path and status and
  // nothing else, neither email nor password.
  EXPECT_EQ(stderrText, "POST /v1/users 200\nPOST /v1/sessions 401\n");
}

// On a SQLite file and on a PostgreSQL database.
TEST(AccountServerCommand, PrintsItsPortServesAndStopsOnTerm) {
  testing::TempFolder folder{"account-server"};
  // Each turn has a store of its own, so the same email can be registered twice.
  for (bool postgres : {false, true}) {
    SCOPED_TRACE(postgres ? "PostgreSQL" : "SQLite");
    serveOnce(folder,
              postgres
                  ? std::vector<std::string>{"--db",
                                             testing::PostgresTestServer::shared().newDatabase(),
                                             "--outbox", (folder / "mail").string()}
                  : std::vector<std::string>{"--db", (folder / "store/accounts.db").string()});
  }
}

} // namespace
} // namespace kalimba
