/*
 * Runs the built `kalimba account` command as a child process and checks its exit code, its output
 * and the files it leaves. The fixture gives each test a data folder of its own, handed over with
 * --data-dir, so a sign-in made by one run is still there for the next. Two tests also start an
 * account-server, read its address from its first line of output and pass it as --server. The runs
 * of a test build on each other: sessions, passwords and song revisions checked late come from
 * earlier runs, so their order matters.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/hosts/kalimba/run_command.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using testing::kExe;
using testing::runCommand;

// `kalimba account` on the embedded service in a data folder of its own. Secrets go in on
// standard input only.
class AccountCommand : public ::testing::Test {
protected:
  // Builds a shell pipeline, so `input` may hold no single quote, while `args` goes in bare and
  // must bring its own quotes. With '%s' the input arrives as written, percent signs and
  // backslashes included; an empty one means end of file at the first read.
  testing::CommandResult account(const std::string& args, const std::string& input = "") const {
    return runCommand("printf '%s' '" + input + "' | '" + kExe + "' account " + args +
                      " --data-dir '" + data_.path().string() + "'");
  }
  // The one-time code of the newest reset mail.
  std::string resetCode() const {
    // Takes in the blank line and the indent before the code, so the match's end is the code's
    // first character. The mail's lines end in CRLF, so the code runs up to the next '\r'.
    const std::string before = "within an hour:\r\n\r\n    ";
    std::string code;
    for (const auto& entry : std::filesystem::directory_iterator(data_.path() / "outbox")) {
      const std::string mail = testing::readTextFile(entry.path());
      const auto at = mail.find(before);
      if (at != std::string::npos) {
        const auto from = at + before.size();
        code = mail.substr(from, mail.find('\r', from) - from);
      }
    }
    // Empty if no mail holds the marker; the caller asserts on that before using the code.
    return code;
  }

  testing::TempFolder data_{"kalimba-account-command"};
};

TEST_F(AccountCommand, RegisterSignOutSignInAndResetThePassword) {
  auto made = account("register Ann ann@host.org", "hunter22\n");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  EXPECT_EQ(made.output, "registered Ann <ann@host.org>\n");
  EXPECT_EQ(account("whoami").output, "Ann <ann@host.org>\n") << "kept between runs";

  EXPECT_EQ(account("logout").exitCode, 0);
  auto nobody = account("whoami");
  EXPECT_EQ(nobody.exitCode, 1);
  EXPECT_EQ(nobody.output, "nobody signed in\n");

  struct Case {
    std::string args;
    const char* input;
    const char* result;
  };
  // All run with nobody signed in and one account made. The first password is the registered one
  // less its last character; set-password reads two lines, the code and then the new password; the
  // quoted blank reaches the command as one argument.
  const Case failures[] = {
      {"login ann@host.org", "hunter2\n", "WRONG_PASSWORD"},
      {"login bob@host.org", "hunter22\n", "NOT_REGISTERED"},
      {"register Ann ann@host.org", "another1\n", "ALREADY_REGISTERED"},
      {"register Bob bob@host.org", "12345\n", "WEAK_PASSWORD"},
      {"reset bob@host.org", "", "NOT_REGISTERED"},
      {"set-password ann@host.org", "not-a-code\nnewpass1\n", "INVALID_CODE"},
      {"register Fay notanemail", "secret12\n", "INVALID_EMAIL"},
      {"register Fay a@b@c", "secret12\n", "INVALID_EMAIL"},
      {"register " + std::string(2000, 'F') + " fay@host.org", "secret12\n", "TOO_LONG"},
      {"register ' ' fay@host.org", "secret12\n", "INVALID_NAME"},
  };
  for (const Case& c : failures) {
    auto failed = account(c.args, c.input);
    EXPECT_EQ(failed.exitCode, 1) << c.args;
    // The result's name, then for a direct service call the service's own words.
    EXPECT_EQ(failed.output.rfind(std::string("kalimba account: ") + c.result, 0), 0u)
        << c.args << ": " << failed.output;
    // The first newline must be the last character. Empty output would pass here too, npos being
    // equal to 0 - 1, but the prefix check above catches it.
    EXPECT_EQ(failed.output.find('\n'), failed.output.size() - 1) << "one line";
  }
  // The refused names made no account: the address is free.
  EXPECT_EQ(account("register Fay fay@host.org", "secret12\n").output,
            "registered Fay <fay@host.org>\n");

  ASSERT_EQ(account("reset ann@host.org").exitCode, 0);
  const std::string code = resetCode();
  ASSERT_FALSE(code.empty());
  auto set = account("set-password ann@host.org", code + "\nnewpass1\n");
  EXPECT_EQ(set.output, "new password set for ann@host.org\n") << code;
  EXPECT_EQ(set.exitCode, 0) << set.output;
  // The reset replaces the password: the old one fails from here on, and only the new one signs
  // in.
  EXPECT_EQ(account("login ann@host.org", "hunter22\n").exitCode, 1);
  auto in = account("login ann@host.org", "newpass1\n");
  EXPECT_EQ(in.exitCode, 0) << in.output;
  EXPECT_EQ(in.output, "signed in as Ann <ann@host.org>\n");

  // Nothing in the data folder holds a password in the clear.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data_.path())) {
    if (!entry.is_regular_file())
      continue;
    // Covers every regular file left by the runs above, so the database and the mails in the
    // outbox too, for the old password as well as the new.
    const std::string bytes = testing::readTextFile(entry.path());
    for (const char* secret : {"hunter22", "newpass1"})
      EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path() << " holds " << secret;
  }
}

TEST_F(AccountCommand, NamesTheSessionFileItCannotKeepAndPrintsNamesEscaped) {
  ASSERT_EQ(account("register Ann ann@host.org", "hunter22\n").exitCode, 0);
  // A name an older build let in, with a terminal's colour code.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data_.path() / "accounts.db").c_str(), &db), SQLITE_OK);
    // Written straight into the database, as the point is what printing does with such a name.
    // char(27) is the escape byte, which whoami must print as the four characters \x1b.
    sqlite3_exec(db, "UPDATE users SET display_name = char(27) || '[31mAnn'", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
  }
  EXPECT_EQ(account("whoami").output, "\\x1b[31mAnn <ann@host.org>\n");

  ASSERT_EQ(account("logout").exitCode, 0);
  // A folder now stands where the session file would go. The logout comes first because
  // create_directory throws if a file has that name. The password below is right, so only keeping
  // the session can fail.
  std::filesystem::create_directory(data_.path() / "session");
  auto failed = account("login ann@host.org", "hunter22\n");
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.output.find((data_.path() / "session").string() + ": it is a folder"),
            std::string::npos)
      << failed.output;
  EXPECT_TRUE(std::filesystem::is_directory(data_.path() / "session")) << "left as it was";
}

// A `kalimba account-server` on a free loopback port for one test, stopped when it goes.
class ServerForAccountCommand {
public:
  // Returns once the server has printed its first line or closed its output. On a failure url()
  // stays empty, which each test asserts against before going on.
  explicit ServerForAccountCommand(const std::filesystem::path& db) {
    int out[2];
    if (::pipe(out) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Port 0 lets the system pick a free port, so servers running side by side don't collide; the
    // printed line tells which one it was.
    std::vector<std::string> args = {kExe,          "account-server", "--listen",
                                     "127.0.0.1:0", "--db",           db.string()};
    // The pointers lead into the strings of `args`, which must stay unchanged until the spawn; the
    // list has to end in a null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
      pid_ = 0;
    // The parent gives up its write end before reading. Were it left open, a server that exits
    // without a word would never bring end of file, and the loop below would wait forever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
      line += c;
    ::close(out[0]);
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) == 0)
      url_ = line.substr(prefix.size());
  }
  // The check on pid_ matters: kill with pid 0 would signal the test's own process group. Waiting
  // after the signal reaps the child, so the server is gone before the fixture removes its folder.
  ~ServerForAccountCommand() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  // A copy would signal and wait for the same process a second time.
  ServerForAccountCommand(const ServerForAccountCommand&) = delete;
  ServerForAccountCommand& operator=(const ServerForAccountCommand&) = delete;

  const std::string& url() const { return url_; }

private:
  // 0 while no server was started.
  pid_t pid_ = 0;
  std::string url_;
};

TEST_F(AccountCommand, TheSameOperationsAgainstAServerOnLoopback) {
  ServerForAccountCommand server(data_.path() / "server" / "accounts.db");
  ASSERT_FALSE(server.url().empty());
  const std::string on = "--server " + server.url() + " ";
  auto made = account(on + "register Ann ann@host.org", "hunter22\n");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  EXPECT_EQ(account(on + "whoami").output, "Ann <ann@host.org>\n");
  auto wrong = account(on + "login ann@host.org", "hunter2\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_EQ(wrong.output, "kalimba account: WRONG_PASSWORD\n");
  EXPECT_EQ(account(on + "login ann@host.org", "hunter22\n").exitCode, 0);
  EXPECT_EQ(account("whoami").exitCode, 1) << "the embedded service has its own session";

  // Plain HTTP off loopback is refused before anything is sent.
  auto refused = account("--server http://192.0.2.1:8080 whoami");
  // Exit code 2, as for a usage error, where an operation that fails gives 1. The address belongs
  // to a block reserved for documentation.
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.output.find("refused"), std::string::npos) << refused.output;
}

// Songs kept with the account, checked by the server with the program's own loader, and the
// songs folder synced with them.
TEST_F(AccountCommand, SongsAgainstAServerOnLoopback) {
  ServerForAccountCommand server(data_.path() / "server" / "accounts.db");
  ASSERT_FALSE(server.url().empty());
  const std::string on = "--server " + server.url() + " ";
  EXPECT_EQ(account(on + "songs list").exitCode, 1) << "nobody signed in";
  ASSERT_EQ(account(on + "register Ann ann@host.org", "hunter22\n").exitCode, 0);
  // Not the folder that sync works on, which is `songs` in the data folder. A song pushed from
  // here is therefore new to that folder, and the first sync pulls it.
  const std::filesystem::path mine = data_.path() / "mine";
  std::filesystem::create_directories(mine);
  const std::string song =
      R"({"type": "Tabs", "fields": {"Name": "Grace", "tabs": [{"TabNumsInts": [1, 3]}]}})";
  std::ofstream(mine / "grace.json") << song;
  std::ofstream(mine / "twelve.json") << R"({"type": "Tabs", "fields": {"totalNotes": 12}})";

  auto pushed = account(on + "songs push '" + (mine / "grace.json").string() + "'");
  EXPECT_EQ(pushed.output, "pushed grace.json as revision 1\n");
  auto refused = account(on + "songs push '" + (mine / "twelve.json").string() + "'");
  EXPECT_EQ(refused.exitCode, 1);
  // The refusal names the type and the field at fault, and the list below shows that nothing was
  // kept of the song.
  EXPECT_NE(refused.output.find("Tabs.totalNotes"), std::string::npos) << refused.output;
  EXPECT_EQ(account(on + "songs list").output, "grace.json\trevision 1\n");

  auto synced = account(on + "songs sync");
  EXPECT_EQ(synced.exitCode, 0) << synced.output;
  EXPECT_EQ(synced.output, "pulled grace.json\nsynced\n");
  EXPECT_EQ(testing::readTextFile(data_.path() / "songs" / "grace.json"), song);
  auto pulled = account(on + "songs pull grace.json --out '" + (mine / "copy.json").string() + "'");
  EXPECT_EQ(pulled.exitCode, 0) << pulled.output;
  EXPECT_EQ(testing::readTextFile(mine / "copy.json"), song);

  EXPECT_EQ(account(on + "songs delete grace.json").output, "deleted grace.json\n");
  // A deletion counts as a change: revision 1 becomes 2 and the name stays listed as deleted. That
  // is how the next sync learns to remove the file it pulled before.
  EXPECT_EQ(account(on + "songs list --json").output,
            "[\n  {\n    \"name\": \"grace.json\",\n    \"revision\": 2,\n"
            "    \"deleted\": true\n  }\n]\n");
  EXPECT_EQ(account(on + "songs sync").output,
            "deleted grace.json (deleted on the account)\nsynced\n");
  EXPECT_FALSE(std::filesystem::exists(data_.path() / "songs" / "grace.json"));
  auto gone = account(on + "songs pull grace.json");
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_NE(gone.output.find("SONG_NOT_FOUND"), std::string::npos) << gone.output;
}

TEST_F(AccountCommand, UsageErrors) {
  for (const char* args :
       {"", "dance", "register Ann", "login", "whoami extra", "--server", "songs", "songs dance",
        "songs push", "songs list extra", "songs list --out x.json"}) {
    auto r = account(args);
    EXPECT_EQ(r.exitCode, 2) << args << ": " << r.output;
  }
  // The arguments are complete here; the default empty input is what makes it a usage error.
  EXPECT_EQ(account("login ann@host.org").exitCode, 2) << "no password on standard input";
}

} // namespace
} // namespace kalimba
