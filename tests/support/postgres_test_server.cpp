/*
 * Runs a private PostgreSQL server for the test binary by starting its command-line tools as child
 * processes. The constructor prepares the folder, creates the data with initdb, starts the server
 * and only then forks a watcher that cleans up if the binary dies. Commands go through run(),
 * which switches to the postgres user when the tests run as root, while SQL goes through libpq
 * over loopback. The port chosen by start() is part of the addresses given out by newDatabase(),
 * so a restart has to keep it.
 */
#include "tests/support/postgres_test_server.h"

#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace kalimba::testing {

namespace {

// The first folder that holds initdb wins; the other tools are then taken from the same folder, so
// their versions match.
std::filesystem::path postgresBin() {
  for (const char* dir : {"/usr/lib/postgresql/15/bin", "/usr/local/pgsql/bin"})
    if (std::filesystem::exists(std::filesystem::path(dir) / "initdb"))
      return dir;
  throw std::runtime_error(
      "PostgreSQL 15 is not installed (no initdb in /usr/lib/postgresql/15/bin)");
}

// A port nobody listens on now; the server takes it a moment later.
int freePort() {
  // Binding to port 0 lets the kernel pick a free port, and getsockname tells which. Another
  // process may take it once the socket is closed, which is why start() tries more than once.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  // Still 0 when the socket, the bind or the lookup failed.
  if (port == 0)
    throw std::runtime_error("no free port on 127.0.0.1 for PostgreSQL");
  return port;
}

} // namespace

PostgresTestServer& PostgresTestServer::shared() {
  // Built on the first call and destroyed at normal exit. If the constructor throws, the next call
  // tries again.
  static PostgresTestServer server;
  return server;
}

std::filesystem::path PostgresTestServer::folderParent() {
  return ::geteuid() == 0 ? std::filesystem::path("/tmp") : std::filesystem::temp_directory_path();
}

// data_ lies inside folder_, which is declared first and so exists by now.
PostgresTestServer::PostgresTestServer() : bin_(postgresBin()), data_(folder_ / "data") {
  asPostgres_ = ::geteuid() == 0;
  if (asPostgres_) {
    const passwd* user = ::getpwnam("postgres");
    if (!user)
      throw std::runtime_error("run as root, the PostgreSQL tests need a postgres user");
    // initdb runs as postgres and has to create the data folder in here, which root's own folder
    // would not allow.
    if (::chown(folder_.path().c_str(), user->pw_uid, user->pw_gid) != 0)
      throw std::runtime_error("cannot give " + folder_.path().string() + " to postgres");
  }
  if (run({(bin_ / "initdb").string(), "-D", data_.string(), "-A", "trust", "-U", "kalimba", "-E",
           "UTF8", "--no-sync", "--no-instructions"}) != 0)
    throw std::runtime_error("initdb failed in " + data_.string());
  start();
  watchOver();
}

// A child that outlives a test binary which crashed or was killed stops the server and removes
// its folder, so no server is left behind; after a normal exit it finds both gone.
void PostgresTestServer::watchOver() {
  // The pipe carries no data. When this process ends, the kernel closes the write end and the
  // child's read returns 0.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return;
  // An immediate stop skips the orderly shutdown, as the data is deleted right after.
  std::vector<std::string> stop = {
      (bin_ / "pg_ctl").string(), "-D", data_.string(), "-m", "immediate", "-w", "stop"};
  if (asPostgres_)
    stop.insert(stop.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
  // Prepared before the fork, because allocating in the child of a threaded process can deadlock.
  // The pointers lead into stop, which must not change from here on.
  std::vector<char*> argv;
  for (auto& part : stop)
    argv.push_back(part.data());
  argv.push_back(nullptr);
  auto folder = folder_.path().string();
  // The child also closes its own copy of the write end in the loop below; with that open, its
  // read would never end.
  pid_t child = ::fork();
  if (child == 0) {
    // Nothing of the test's may stay open here: a listening socket would outlive its server,
    // and the test's output would not end with the test.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != fds[0])
        ::close(fd);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    char byte = 0;
    // Only an interrupted read is repeated; end of file leaves the loop.
    while (::read(fds[0], &byte, 1) != 0 && errno == EINTR) {
    }
    // execv replaces the process, so pg_ctl needs one of its own for the removal to follow it.
    pid_t stopper = ::fork();
    if (stopper == 0) {
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(stopper, &status, 0);
    const char* remove[] = {"/bin/rm", "-rf", folder.c_str(), nullptr};
    ::execv(remove[0], const_cast<char* const*>(remove));
    ::_exit(127);
  }
  // The write end stays open, unused, until this process ends however it ends; what this
  // process starts does not inherit it.
  ::close(fds[0]);
}

PostgresTestServer::~PostgresTestServer() {
  // Runs before the members are destroyed, so the server is down when folder_ goes.
  stop();
}

int PostgresTestServer::run(const std::vector<std::string>& command) const {
  std::vector<std::string> full;
  if (asPostgres_)
    full = {"/usr/sbin/runuser", "-u", "postgres", "--"};
  full.insert(full.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (auto& part : full)
    argv.push_back(part.data());
  argv.push_back(nullptr);
  auto log = (folder_ / "commands.log").string();
  pid_t child = ::fork();
  if (child == 0) {
    // Output is appended, so the log keeps that of earlier commands too.
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // -1 stands for a command that could not be forked or waited for, or that a signal ended. One
  // that could not be executed gives 127.
  if (child < 0 || ::waitpid(child, &status, 0) != child)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PostgresTestServer::start() {
  auto log = (folder_ / "server.log").string();
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The first attempt keeps a port already in use by this server, as after restart(); later
    // attempts pick a new one.
    if (port_ == 0 || attempt > 0)
      port_ = freePort();
    // Loopback only, no socket file; fsync off, as nothing here needs to survive a crash.
    auto options = "-h 127.0.0.1 -p " + std::to_string(port_) +
                   " -c unix_socket_directories='' -c fsync=off -c max_connections=200";
    // With -w, pg_ctl returns only when the server is ready or has failed, so callers can connect
    // at once.
    if (run({(bin_ / "pg_ctl").string(), "-D", data_.string(), "-l", log, "-w", "-o", options,
             "start"}) == 0)
      return;
  }
  throw std::runtime_error("PostgreSQL would not start: " + readTextFile(log));
}

void PostgresTestServer::stop() {
  // The result is ignored, so a server that is already down is no error. A fast stop disconnects
  // clients instead of waiting for them.
  run({(bin_ / "pg_ctl").string(), "-D", data_.string(), "-m", "fast", "-w", "stop"});
}

void PostgresTestServer::restart() {
  int port = port_;
  stop();
  start();
  // start() may have moved to a new port on a retry, and addresses given out earlier would then
  // lead nowhere.
  if (port_ != port)
    throw std::runtime_error("PostgreSQL came back on another port");
}

void PostgresTestServer::runSql(const std::string& url, const std::string& sql) const {
  std::unique_ptr<PGconn, void (*)(PGconn*)> conn(PQconnectdb(url.c_str()), PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK)
    throw std::runtime_error("cannot reach " + url + ": " + PQerrorMessage(conn.get()));
  // Declared after conn, so the result is cleared before its connection is closed.
  std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(conn.get(), sql.c_str()), PQclear);
  auto status = PQresultStatus(result.get());
  // Statements without rows end in the first status and queries in the second; both are success.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error(sql + ": " + PQerrorMessage(conn.get()));
}

std::string PostgresTestServer::newDatabase() {
  auto base = "postgresql://kalimba@127.0.0.1:" + std::to_string(port_) + "/";
  auto name = "kalimba_" + std::to_string(++databases_);
  // A new database has to be created from an existing one, so this connects to postgres. The names
  // count up from kalimba_1.
  runSql(base + "postgres", "CREATE DATABASE " + name);
  return base + name;
}

} // namespace kalimba::testing
