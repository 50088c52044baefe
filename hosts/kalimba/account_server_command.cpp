/*
 * Turns the account-server arguments into AuthServerOptions, starts an auth::AuthServer with them
 * and keeps the process alive until SIGINT or SIGTERM. Argument errors found here are thrown as
 * UsageError before the server exists. Two steps must come before the server is constructed,
 * because its threads depend on them: registering the tabs types and blocking the stop signals.
 * The calling thread then waits in sigwait, stops the server and returns success.
 */
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "hosts/kalimba/command.h"
#include "hosts/session/option_parser.h"
#include "platform/auth/auth_server.h"
#include "platform/auth/store_database.h"
#include "platform/data/app_folders.h"
#include "platform/os/reachability.h"
#include "tabs/song_check.h"
#include "tabs/tabs_types.h"

namespace kalimba::host::account_server_command {

namespace {

constexpr const char* kUsage =
    "usage: kalimba account-server [--listen HOST:PORT] [--db FILE|URL] [--outbox DIR]\n"
    "                              [--tls-cert FILE --tls-key FILE] [--trusted-proxy ADDRESSES]\n"
    "                              [--web SITE_DIR]\n\n"
    "Serves the account service (sign-up, sign-in, sessions, profile, password resets) as JSON\n"
    "over HTTP until interrupted. Prints the address it listens on as its first line. Each\n"
    "request is logged on stderr as its method, path and status, never its body.\n\n"
    "options:\n"
    "  --listen HOST:PORT  where to listen (default 127.0.0.1:0; port 0 picks a free port)\n"
    "  --db FILE|URL       the account store (default accounts-server/accounts.db in the data\n"
    "                      folder), or a PostgreSQL database that several servers share:\n"
    "                      postgresql://USER@HOST:PORT/DATABASE (a password from ~/.pgpass or\n"
    "                      PGPASSWORD, never the command line)\n"
    "  --outbox DIR        where mail is written (default outbox/ beside the store file, or\n"
    "                      accounts-server/outbox in the data folder for PostgreSQL)\n"
    "  --tls-cert FILE     serve HTTPS with this certificate (PEM) ...\n"
    "  --tls-key FILE      ... and its private key; needed for any host but loopback\n"
    "  --trusted-proxy ADDRESSES\n"
    "                      proxies (comma-separated IP addresses) whose X-Forwarded-For names\n"
    "                      the client for the per-address limits; others' is ignored\n"
    "  --web SITE_DIR      also serve the web page built into SITE_DIR (the web preset's\n"
    "                      site folder) from the same origin; nothing outside it is served\n"
    "  --help              show this text\n";

struct ListenAddress {
  std::string host;
  int port = 0;
};

// Splits at the last colon, so a bracketed IPv6 host keeps its own: [::1]:8080 gives host [::1]
// and port 8080. Null for text with no colon, with nothing before it or with a port outside 0 to
// 65535; the caller words the error because it knows the option.
std::optional<ListenAddress> readListenAddress(const std::string& text) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    return std::nullopt;
  auto port = readWholeNumber(text.substr(colon + 1), NumberRange{0, 65535, false, ""});
  if (!port)
    return std::nullopt;
  return ListenAddress{text.substr(0, colon), *port};
}

int runAccountServer(std::span<const std::string> args) {
  std::string listen = "127.0.0.1:0";
  std::optional<std::string> db, outbox, cert, key, proxies, site;
  OptionParser parser(kUsage);
  parser.text("--listen", listen, "HOST:PORT")
      .text("--db", db, "a file or a postgresql:// address")
      .text("--outbox", outbox, "a folder")
      .text("--tls-cert", cert, "a file")
      .text("--tls-key", key, "a file")
      .text("--trusted-proxy", proxies, "IP addresses")
      .text("--web", site, "a folder");
  if (!parser.parse(args))
    return kExitOk;
  auto address = readListenAddress(listen);
  if (!address)
    throw UsageError("--listen needs HOST:PORT with a port from 0 to 65535, not '" + listen + "'");
  // Past this check a set cert implies a set key, which is why the code below tests cert alone.
  if (cert.has_value() != key.has_value())
    throw UsageError("--tls-cert and --tls-key go together");
  if (!cert && !isLoopbackHost(address->host))
    throw UsageError("--listen " + listen + " is not loopback: it needs --tls-cert and --tls-key");

  // With an error_code, is_directory returns false for a missing or unreadable path instead of
  // throwing, so both end as the usage error below.
  std::error_code error;
  if (site && !std::filesystem::is_directory(*site, error))
    throw UsageError("--web " + *site + " is not a folder");

  auth::AuthServerOptions options;
  if (site)
    options.site = *site;
  options.database = db ? std::filesystem::path(*db)
                        : AppFolders::current().data() / "accounts-server" / "accounts.db";
  // With a file store and no --outbox, options.outbox keeps its default. A database address has no
  // folder beside it, so a place in the data folder is named instead.
  if (outbox)
    options.outbox = *outbox;
  else if (auth::isPostgresLocation(options.database.string()))
    options.outbox = AppFolders::current().data() / "accounts-server" / "outbox";
  options.host = address->host;
  options.port = address->port;
  if (cert) {
    options.tlsCertificate = *cert;
    options.tlsKey = *key;
  }
  if (proxies) {
    // The bound includes the size so that a trailing comma is seen: for "a," the second round
    // starts at 2, cuts an empty piece and is refused. An empty argument fails the same way in the
    // first round.
    for (std::size_t at = 0; at <= proxies->size();) {
      auto comma = proxies->find(',', at);
      auto one = proxies->substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      if (one.empty())
        throw UsageError("--trusted-proxy needs IP addresses separated by commas");
      options.trustedProxies.push_back(one);
      if (comma == std::string::npos)
        break;
      at = comma + 1;
    }
  }
  options.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  // Songs are checked on the request threads: their types are registered before any starts.
  registerTabsTypes();
  options.validateSong = checkSongText;

  // Interrupts are waited for here, not handled on whichever thread they hit.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // New threads inherit this mask, so it is set before the server can create any; otherwise a
  // signal could reach an unblocked thread and end the process without stop(). One that arrives
  // during startup stays pending and sigwait takes it at once.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::optional<auth::AuthServer> server;
  try {
    server.emplace(options);
  } catch (const auth::AuthError& e) {
    throw std::runtime_error(e.what());
  }
  std::printf("listening on %s\n", server->url().c_str());
  // Stdout into a pipe is fully buffered; without the flush a program waiting for the address
  // would see nothing while sigwait blocks.
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server->stop();
  return kExitOk;
}

const CommandRegistration registration{
    {"account-server", "serve the account service over HTTP", &runAccountServer}};

} // namespace

} // namespace kalimba::host::account_server_command
