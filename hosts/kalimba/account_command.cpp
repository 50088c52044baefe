/*
 * Runs the account operations of the command line against an embedded or a remote service.
 * runAccount checks the arguments, reads the secrets, then builds an AccountWorld, a headless
 * world that is stepped until an operation ends. Operations go through CloudBackend callbacks or
 * service Operation objects, and both kinds of result pass through check, which turns a failure
 * into an exception. The songs commands branch off to runSongs after their own argument checks.
 * Wrong usage throws UsageError and a failed operation std::runtime_error, so the two stay apart
 * for the caller.
 */
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "accounts/cloud_backend.h"
#include "accounts/internet_pool_starter.h"
#include "hosts/kalimba/command.h"
#include "hosts/session/option_parser.h"
#include "hosts/session/session.h"
#include "platform/auth/auth_service.h"
#include "platform/auth/auth_support.h"
#include "platform/auth/embedded_auth_service.h"
#include "platform/auth/remote_auth_service.h"
#include "platform/auth/song_sync.h"
#include "platform/core/log.h"
#include "platform/data/app_folders.h"
#include "platform/data/data_context.h"
#include "platform/data/data_document.h"
#include "platform/data/file_ops.h"
#include "platform/scene/world.h"
#include "tabs/song_check.h"
#include "tabs/tabs_types.h"

namespace kalimba::host::account_command {

namespace {

// The command forms are repeated in runAccount, in shapes, counts and the checks of the songs
// verbs; change them together.
constexpr const char* kUsage =
    "usage: kalimba account [--server URL] COMMAND [ARGS]\n\n"
    "Manages the account on the account service: the embedded one in the data folder, or a\n"
    "`kalimba account-server` with --server. Passwords and reset codes are read from standard\n"
    "input, one line each (with a prompt that does not echo on a terminal), never from the\n"
    "command line. A failed operation exits 1 and names its result (e.g. WRONG_PASSWORD).\n\n"
    "commands:\n"
    "  register NAME EMAIL   create an account (password from stdin) and sign it in\n"
    "  login EMAIL           sign in (password from stdin)\n"
    "  logout                sign out\n"
    "  whoami                print the signed-in user's name and e-mail (exit 1 if nobody)\n"
    "  reset EMAIL           send a password-reset mail\n"
    "  set-password EMAIL    set a new password with the code of a reset mail (code, then the\n"
    "                        new password, from stdin)\n"
    "  songs list            the signed-in account's songs with their revisions (--json)\n"
    "  songs push FILE       send a song file as the song of its file name\n"
    "  songs pull NAME       fetch a song into the songs folder (or --out FILE)\n"
    "  songs delete NAME     delete a song on the account\n"
    "  songs sync            make the songs folder and the account's songs alike; where both\n"
    "                        changed a song, both versions are kept\n\n"
    "options:\n"
    "  --server URL   the HTTP service, e.g. http://127.0.0.1:8080\n"
    "  --out FILE     where `songs pull` writes the song\n"
    "  --json         `songs list` as JSON\n"
    "  --verbose      also print the backend's information lines on stderr\n"
    "  --help         show this text\n";

// Frames are stepped as fast as the work allows; how long an operation may take at most.
constexpr auto kPatience = std::chrono::seconds(120);

// One line of standard input; on a terminal after a prompt, without echo.
std::string readSecret(const char* prompt) {
  // Input from a pipe or a file gets no prompt and leaves the terminal settings alone.
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal) {
    // Written to stderr, so that stdout carries just the command's own output.
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    ::tcgetattr(STDIN_FILENO, &saved);
    // Works on a copy, as saved is needed unchanged to restore the terminal. TCSAFLUSH also drops
    // terminal input that was received but not yet read.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  // The outcome is held until the terminal is restored; throwing right here would leave the user's
  // shell without echo. A last line without a newline still counts as read, and so does an empty
  // line.
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the next output would otherwise continue the prompt's
    // line.
    std::fprintf(stderr, "\n");
  }
  if (!read)
    throw UsageError(std::string("expected ") + prompt + "on standard input");
  // Input with CRLF line ends leaves a carriage return that would become part of the password:
  // "abc\r" becomes "abc".
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

// Makes the remote service when a URL is given and the embedded one otherwise, both with the same
// data folder, which is created first if it is not there. An optional that holds an empty string
// would still choose the remote one, so runAccount refuses that before calling.
std::shared_ptr<auth::AuthService> makeService(const std::optional<std::string>& server) {
  const std::filesystem::path data = AppFolders::current().data();
  std::filesystem::create_directories(data);
  if (server) {
    auth::RemoteAuthOptions options;
    options.serverUrl = *server;
    options.dataFolder = data; // its session file is its own, beside the embedded one's

    // A URL the service cannot be made with is the caller's mistake, so the error is rethrown as
    // one of usage, with the option named.
    try {
      return auth::makeRemoteAuthService(options);
    } catch (const auth::AuthError& e) {
      throw UsageError("--server " + *server + ": " + e.what());
    }
  }
  auth::EmbeddedAuthOptions options;
  options.dataFolder = data;
  options.hashThreads = 1;
  registerTabsTypes();
  // The embedded service checks songs with the same function as the sync and the push of this
  // command.
  options.validateSong = checkSongText;
  return auth::makeEmbeddedAuthService(options);
}

// A headless world with the backend on the service, started up.
class AccountWorld {
public:
  // Returns once the backend's start-up has ended with a usable service and throws otherwise, so
  // the other methods can rely on backend_ and its auth().
  AccountWorld(std::shared_ptr<auth::AuthService> service, const std::optional<std::string>& url)
      : session_(HeadlessSession::Options{1.0 / 64, 0}) {
    World& world = session_.world();
    // The service, the ping address and the URL are set before the backend is first asked for, so
    // that they are in place when its start-up runs.
    world.state<auth::AuthProvider>().service = std::move(service);
    InternetPoolStarter::setPingAddress(world, "127.0.0.1");
    CloudBackend::setServiceUrl(world, url.value_or(""));
    backend_ = &CloudBackend::Instance(world);
    runUntil([this] { return backend_->startUpEnded(); });
    // The start-up may end without a service; the status then gives the reason in the message.
    if (!backend_->auth())
      throw std::runtime_error(std::string("the account service is not usable: ") +
                               std::string(auth::nameOf(backend_->dependencyStatus())));
  }

  CloudBackend& backend() { return *backend_; }
  auth::AuthService& service() { return *backend_->auth(); }

  // Steps the world until `done` holds; gives up after kPatience of wall time.
  template <class Done> void runUntil(Done done) {
    // A steady clock, so a change of the system's time neither shortens nor stretches the wait.
    // The deadline is looked at between steps, so one long step can overrun it.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("the account service did not answer in time");
      session_.world().step();
      // Asked again after the step, so a finished operation returns without the sleep; the sleep
      // keeps the wait from using a whole core.
      if (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Runs one backend operation to its result.
  template <class Start> CloudBackend::CloudResult run(Start start) {
    // Empty until the callback has run, which is how a result that has arrived is told from one
    // still awaited, whatever its value.
    std::optional<CloudBackend::CloudResult> result;
    start([&result](CloudBackend::CloudResult r) { result = r; });
    runUntil([&] { return result.has_value(); });
    return *result;
  }

  // Ends when the operation does, whether it succeeded or not, so the caller has to pass the
  // result to check. The reference points into the operation: the OperationPtr must outlive its
  // use, which is why callers that read the result keep the pointer in a variable.
  template <class T> const auth::Operation<T>& wait(const auth::OperationPtr<T>& op) {
    runUntil([&] { return op->done(); });
    return *op;
  }

private:
  // The backend belongs to the session's world; backend_ only points to it and is valid as long as
  // session_.
  HeadlessSession session_;
  CloudBackend* backend_ = nullptr;
};

// Keeps information lines off stderr while it lives.
class QuietLog {
public:
  // Swaps the log's sink for one that prints error lines alone and keeps the former sink for the
  // destructor to put back.
  QuietLog()
      : previous_(Log::setSink([](const LogLine& line) {
          if (line.level == LogLevel::Error)
            std::fprintf(stderr, "%s\n", line.text.c_str());
        })) {}
  ~QuietLog() { Log::setSink(std::move(previous_)); }
  // A copy would put the former sink back a second time, possibly while another is meant to be in
  // use.
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;

private:
  Log::Sink previous_;
};

void check(CloudBackend::CloudResult result) {
  if (result != CloudBackend::CloudResult::SUCCESS)
    throw std::runtime_error(std::string(CloudBackend::nameOf(result)));
}

// Does for a service operation what the overload above does for a backend result, and adds the
// error's own text. An operation that ended neither succeeded nor failed is reported as a
// connection problem.
template <class T> void check(const auth::Operation<T>& op) {
  if (op.state() == auth::OperationState::Succeeded)
    return;
  const CloudBackend::CloudResult result = op.state() == auth::OperationState::Failed
                                               ? CloudBackend::resultOf(op.error())
                                               : CloudBackend::CloudResult::CONNECTION_PROBLEM;
  std::string line(CloudBackend::nameOf(result));
  if (op.state() == auth::OperationState::Failed) {
    try {
      // An exception_ptr cannot be read directly, so it is rethrown to get at its text. One that
      // is not a std::exception adds nothing, and the result's name stands alone.
      std::rethrow_exception(op.error());
    } catch (const std::exception& e) {
      line += std::string(" (") + e.what() + ")";
    } catch (...) {
    }
  }
  throw std::runtime_error(line);
}

void expectOperands(const std::vector<std::string>& operands, std::size_t count,
                    const char* shape) {
  // The operands include the command itself: register takes 2 arguments, so 3 operands are
  // expected.
  if (operands.size() != count + 1)
    throw UsageError(std::string("usage: kalimba account ") + shape + " (see --help)");
}

// Where the songs of the data folder and their journal are.
auth::SongSync::Options songFolders() {
  const std::filesystem::path data = AppFolders::current().data();
  return {data / "songs", data / "songs-sync.json", checkSongText};
}

// Runs one songs verb and returns the exit code. operands holds "songs", the verb and, for push,
// pull and delete, a file or a name; runAccount has checked the verb and the count, so operands[2]
// is read without a test. Each verb returns from its own block, and what is left at the end is
// delete.
int runSongs(AccountWorld& account, const std::vector<std::string>& operands,
             const std::optional<std::string>& out, bool json) {
  auth::AuthService& service = account.service();
  // Asked once for all the verbs, before any request is sent.
  if (!service.currentUser())
    throw std::runtime_error("nobody signed in (kalimba account login EMAIL)");
  const std::string& verb = operands[1];
  if (verb == "list") {
    const auto listedOp = service.listSongs();
    const auto& listed = account.wait(listedOp);
    check(listed);
    if (json) {
      DataDocument doc;
      WriteContext context("<stdout>");
      DataOut list = doc.root(context);
      // Set before the loop, so an account without songs prints an empty array.
      list.setEmptyArray();
      for (const auto& song : listed.result()) {
        DataOut item = list.append();
        item.member("name").setString(song.name);
        item.member("revision").setInteger(song.revision);
        item.member("deleted").setBool(song.deleted);
      }
      std::fputs(doc.dumpOutput().c_str(), stdout);
      return kExitOk;
    }
    // Deleted songs are listed as well, with a mark, as the service returns them with a revision
    // of their own.
    for (const auto& song : listed.result())
      std::printf("%s\trevision %lld%s\n", escapeForLog(song.name).c_str(), song.revision,
                  song.deleted ? "\tdeleted" : "");
    return kExitOk;
  }
  if (verb == "sync") {
    auth::SongSync sync(account.backend().auth(), songFolders());
    // Returns its report directly, so there is no operation to wait for by stepping the world.
    const auto report = sync.run();
    for (const auto& line : report.lines)
      std::printf("%s\n", escapeForLog(line).c_str());
    // Changes still waiting count as failure, so a script can tell from the exit code that the two
    // sides are not alike yet.
    switch (report.state) {
    case auth::SongSync::State::Synced:
      std::printf("synced\n");
      return kExitOk;
    case auth::SongSync::State::Pending:
      std::printf("pending: %zu changes wait until the service can be reached\n", report.pending);
      return kExitFailed;
    case auth::SongSync::State::SignInNeeded:
      std::printf("sign in again: %zu changes wait\n", report.pending);
      return kExitFailed;
    }
  }
  if (verb == "push") {
    const std::filesystem::path file = operands[2];
    const auto text = auth::readFileIfPresent(file);
    if (!text)
      throw std::runtime_error("cannot read " + file.string());
    // The song is named by the last part of the path: tunes/waltz.json is sent as waltz.json.
    const std::string name = file.filename().string();
    // Checked before the request, with the full path for its messages, while the service gets the
    // bare name.
    checkSongText(file.string(), *text);
    // The revision this device last knew goes along as the base of the change.
    const auto putOp = service.putSong(
        name, *text, auth::SongSync(account.backend().auth(), songFolders()).knownRevision(name));
    const auto& put = account.wait(putOp);
    check(put);
    std::printf("pushed %s as revision %lld\n", escapeForLog(name).c_str(), put.result().revision);
    return kExitOk;
  }
  const std::string& name = operands[2];
  // Reached by pull and delete. The name is checked before it is joined to the songs folder's path
  // or sent.
  try {
    auth::checkSongName(name);
  } catch (const auth::AuthError& e) {
    throw std::runtime_error(std::string("INVALID_SONG_NAME (") + e.what() + ")");
  }
  if (verb == "pull") {
    const auto gotOp = service.getSong(name);
    const auto& got = account.wait(gotOp);
    check(got);
    // The request succeeds for a deleted song too, as its entry remains; without this test pull
    // would write a file for it.
    if (got.result().deleted)
      throw std::runtime_error("SONG_NOT_FOUND (" + name + " was deleted)");
    const std::filesystem::path target =
        out ? std::filesystem::path(*out) : songFolders().songs / name;
    // A song of the folder that differs is an edit of this device's: never overwritten here.
    if (!out) {
      const auto present = auth::readFileIfPresent(target);
      // A missing file and one with the same text both go on; a different text stops the pull.
      // With --out none of this is looked at, and the folder of the given path is not created.
      if (present && *present != got.result().text)
        throw std::runtime_error(target.string() +
                                 " exists and differs: use --out FILE or `songs sync`");
      std::filesystem::create_directories(target.parent_path());
    }
    writeFileAtomically(target, got.result().text);
    std::printf("pulled %s (revision %lld) into %s\n", escapeForLog(name).c_str(),
                got.result().revision, target.string().c_str());
    return kExitOk;
  }
  // delete: made on the revision this device last had, or else on the one the account has now.
  long long base = auth::SongSync(account.backend().auth(), songFolders()).knownRevision(name);
  // With a known revision 4 the delete is made on 4 without asking. With 0 the song is fetched
  // first, and if the account has it at 7, the delete is made on 7. A failed fetch ends the
  // command here.
  if (base == 0) {
    const auto gotOp = service.getSong(name);
    const auto& got = account.wait(gotOp);
    check(got);
    base = got.result().revision;
  }
  const auto removedOp = service.deleteSong(name, base);
  const auto& removed = account.wait(removedOp);
  check(removed);
  std::printf("deleted %s\n", escapeForLog(name).c_str());
  return kExitOk;
}

// Turns the arguments into one operation and its exit code. The checks of command, operand count
// and --server come before any secret is read or service started, so a mistyped command costs the
// user no password prompt.
int runAccount(std::span<const std::string> args) {
  std::optional<std::string> server, out;
  bool verbose = false, json = false;
  std::vector<std::string> operands;
  OptionParser parser(kUsage);
  parser.text("--server", server)
      .text("--out", out, "a file")
      .flag("--json", json)
      .flag("--verbose", verbose)
      .operands(operands);
  // When parse returns false nothing is left to do, and the command ends as a success.
  if (!parser.parse(args))
    return kExitOk;
  if (operands.empty())
    throw UsageError("missing COMMAND (see --help)");
  const std::string& command = operands.front();
  if (command == "songs") {
    // Empty when songs stands alone, which the check below answers with the list of verbs.
    const std::string verb = operands.size() > 1 ? operands[1] : "";
    const bool named = verb == "push" || verb == "pull" || verb == "delete";
    if (!(named || verb == "list" || verb == "sync"))
      throw UsageError("usage: kalimba account songs list|push FILE|pull NAME|delete NAME|sync");
    // songs and the verb make 2 operands; push, pull and delete need a third.
    if (operands.size() != (named ? 3u : 2u))
      throw UsageError("usage: kalimba account songs " + verb + (named ? " NAME" : "") +
                       " (see --help)");
    if (out && verb != "pull")
      throw UsageError("--out goes with songs pull");
    // An empty URL is still a value that was given and would select the remote service.
    if (server && server->empty())
      throw UsageError("--server needs a URL");
    // Declared before the world, so it is destroyed after it, and the lines logged while the world
    // shuts down are kept quiet too.
    std::optional<QuietLog> quiet;
    if (!verbose)
      quiet.emplace();
    AccountWorld account(makeService(server), server);
    return runSongs(account, operands, out, json);
  }
  // Row i belongs to counts[i]: a new command needs an entry at the same place in both.
  const char* shapes[][2] = {{"register", "register NAME EMAIL"},
                             {"login", "login EMAIL"},
                             {"logout", "logout"},
                             {"whoami", "whoami"},
                             {"reset", "reset EMAIL"},
                             {"set-password", "set-password EMAIL"}};
  const std::size_t counts[] = {2, 1, 0, 0, 1, 1};
  // One past the last index stands for not found: with six commands which stays 6 for an unknown
  // one.
  std::size_t which = std::size(counts);
  for (std::size_t i = 0; i < std::size(counts); ++i)
    if (command == shapes[i][0])
      which = i;
  if (which == std::size(counts))
    throw UsageError("unknown account command '" + command + "' (see --help)");
  expectOperands(operands, counts[which], shapes[which][1]);
  if (server && server->empty())
    throw UsageError("--server needs a URL");

  // Secrets first, so a prompt does not wait behind the service's start-up.
  std::string token, password;
  if (command == "set-password")
    token = readSecret("reset code: ");
  if (command == "register" || command == "login" || command == "set-password")
    password = readSecret("password: ");

  // The backend's step lines are for debugging; its error lines always show.
  std::optional<QuietLog> quiet;
  if (!verbose)
    quiet.emplace();
  AccountWorld account(makeService(server), server);
  CloudBackend& backend = account.backend();
  if (command == "register") {
    const std::string& name = operands[1];
    const std::string& email = operands[2];
    // The lambda may hold references, as run does not return before the result has arrived, or
    // throws when it takes too long.
    check(account.run([&](auto done) { backend.Register(name, email, password, done); }));
    std::printf("registered %s <%s>\n", escapeForLog(name).c_str(), escapeForLog(email).c_str());
  } else if (command == "login") {
    const std::string& email = operands[1];
    check(account.run([&](auto done) { backend.Login(email, password, done); }));
    // Looked up after the sign-in, and empty when the backend has no user; the line then shows no
    // name and the e-mail as typed.
    const auto user = backend.User();
    // What a server sends is printed escaped: a name may hold a terminal's control codes.
    std::printf("signed in as %s <%s>\n", user ? escapeForLog(user->displayName).c_str() : "",
                escapeForLog(user ? user->email : email).c_str());
  } else if (command == "logout") {
    // The pointer signOut returns lives until the end of the whole statement, so the reference
    // from wait is still valid inside check.
    check(account.wait(account.service().signOut()));
    std::printf("signed out\n");
  } else if (command == "whoami") {
    const auto user = backend.User();
    // Not an error with a message on stderr, but an answer on stdout with a failing exit code that
    // scripts can test.
    if (!user) {
      std::printf("nobody signed in\n");
      return kExitFailed;
    }
    std::printf("%s <%s>\n", escapeForLog(user->displayName).c_str(),
                escapeForLog(user->email).c_str());
  } else if (command == "reset") {
    const std::string& email = operands[1];
    check(account.run([&](auto done) { backend.RemindPassword(email, done); }));
    std::printf("password-reset mail sent to %s\n", escapeForLog(email).c_str());
  } else {
    // The one command left is set-password, as unknown ones were refused above.
    check(account.wait(account.service().confirmPasswordReset(token, password)));
    std::printf("new password set for %s\n", escapeForLog(operands[1]).c_str());
  }
  return kExitOk;
}

// Constructing this object hands the command's name, summary and function over; nothing else in
// the file calls runAccount.
const CommandRegistration registration{
    {"account", "register, sign in and out, reset a password", &runAccount}};

} // namespace

} // namespace kalimba::host::account_command
