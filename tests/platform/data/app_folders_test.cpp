/*
 * Checks how the content, installed, data and cache folders are worked out from an executable
 * path, command-line flags and environment variables. The tests hand AppFolders::resolve a lookup
 * function over a fixed map, so they choose the variables it sees. Flags go through takeFlags
 * first, which strips them from the argument list and returns what resolve takes as its second
 * argument. Tests that change the current folder hold a guard that puts it back, because that
 * folder belongs to the whole process.
 */
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/data/app_folders.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

namespace fs = std::filesystem;

AppFolders::Environment fakeEnvironment(std::map<std::string, std::string> vars) {
  // The lambda owns the map, so the lookup outlives the caller's temporary. A missing name gives
  // nullopt but an empty value gives an empty string, and the KALIMBA_CACHE case depends on that
  // difference.
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(std::string(name));
    if (it == vars.end())
      return std::nullopt;
    return it->second;
  };
}

// Restores the current folder when a test leaves.
struct CurrentFolderGuard {
  // Read on construction, so the guard has to be declared before the test changes the folder.
  fs::path saved = fs::current_path();
  ~CurrentFolderGuard() { fs::current_path(saved); }
};

TEST(AppFolders, ContentIsFoundFromTheExecutableInBuildAndInstallTrees) {
  testing::TempFolder root;
  const fs::path source = root / "src";
  const fs::path build = root / "out";
  const fs::path prefix = root / "usr";
  fs::create_directories(source / "content");
  fs::create_directories(build / "bin");
  fs::create_directories(build / "share" / "kalimba");
  fs::create_directory_symlink(source / "content", build / "share" / "kalimba" / "content");
  fs::create_directories(prefix / "share" / "kalimba" / "content");
  fs::create_directories(prefix / "bin");
  fs::create_directories(root / "elsewhere" / "content");

  // Declared after root and so destroyed before it: the process has left the elsewhere folder by
  // the time root's destructor runs.
  CurrentFolderGuard guard;
  fs::current_path(root / "elsewhere"); // a content folder here must not be picked
  // KALIMBA_CONTENT is not set, so the content has to be found from the executable's path.
  const auto env = fakeEnvironment({{"HOME", "/home/u"}});

  // The build tree links its content to the source folder; the path stays the link's.
  const auto built = AppFolders::resolve(build / "bin" / "kalimba", {}, env);
  EXPECT_EQ(built.content(), build / "share" / "kalimba" / "content");
  EXPECT_EQ(built.installed(), build / "share" / "kalimba");

  const auto installed = AppFolders::resolve(prefix / "bin" / "kalimba", {}, env);
  EXPECT_EQ(installed.content(), prefix / "share" / "kalimba" / "content");
  EXPECT_EQ(installed.installed(), prefix / "share" / "kalimba");

  // Failing to find content does not make resolve throw. hasContent() turns false and the error
  // waits until content() is called.
  const auto lost = AppFolders::resolve(root / "kalimba", {}, env);
  EXPECT_FALSE(lost.hasContent());
  try {
    (void)lost.content();
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("KALIMBA_CONTENT"), std::string::npos) << e.what();
  }
}

// This test program sits in the same bin folder as `kalimba`, so finding the content from it,
// started from another folder, is what `kalimba` does.
TEST(AppFolders, RunningProgramFindsTheShippedContentFromAnotherFolder) {
  const fs::path expected = fs::path(KALIMBA_SOURCE_DIR) / "content";
  const fs::path exe = AppFolders::runningExecutable();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(fs::exists(exe.parent_path() / "kalimba")) << exe;

  CurrentFolderGuard guard;
  fs::current_path(fs::temp_directory_path());
  const auto folders = AppFolders::resolve(exe, {}, fakeEnvironment({}));
  ASSERT_TRUE(folders.hasContent());
  // Compares the folders themselves rather than their spelling, since the build tree may reach the
  // source content through a link.
  EXPECT_TRUE(fs::equivalent(folders.content(), expected)) << folders.content();
}

TEST(AppFolders, FlagsBeatEnvironmentWhichBeatsDefaults) {
  CurrentFolderGuard guard;
  // Fixed so that the relative flag value "c" below has a known result, "/tmp/c".
  fs::current_path("/tmp");
  const auto env = fakeEnvironment({{"HOME", "/home/u"},
                                    {"XDG_CACHE_HOME", "/xdg/cache"},
                                    {"XDG_DATA_HOME", "relative/is/ignored"},
                                    {"KALIMBA_CONTENT", "/env/content"},
                                    {"KALIMBA_CACHE", ""}});
  const auto defaults = AppFolders::resolve("/nowhere/bin/kalimba", {}, env);
  EXPECT_EQ(defaults.content(), "/env/content");
  // The installed folder is the content folder's parent here: "/env/content" gives "/env".
  EXPECT_EQ(defaults.installed(), "/env");
  // XDG_DATA_HOME is relative and therefore passed over, which leaves HOME with
  // ".local/share/kalimba" added.
  EXPECT_EQ(defaults.data(), "/home/u/.local/share/kalimba");
  EXPECT_EQ(defaults.cache(), "/xdg/cache/kalimba") << "an empty variable counts as unset";

  // Mixes both spellings: "--content-dir c" uses up two arguments, "--data-dir=/d" one. Six of the
  // eight entries go, and the other two keep their order.
  std::vector<std::string> args = {
      "lesson",         "--content-dir",   "c", "--data-dir=/d", "--json",
      "--cache-dir=/k", "--installed-dir", "/i"};
  const auto flags = AppFolders::takeFlags(args);
  EXPECT_EQ(args, (std::vector<std::string>{"lesson", "--json"}));
  const auto flagged = AppFolders::resolve("/nowhere/bin/kalimba", flags, env);
  EXPECT_EQ(flagged.content(), "/tmp/c") << "relative to the current folder";
  EXPECT_EQ(flagged.data(), "/d");
  EXPECT_EQ(flagged.cache(), "/k");
  EXPECT_EQ(flagged.installed(), "/i");

  for (std::vector<std::string> bad :
       {std::vector<std::string>{"--data-dir"}, std::vector<std::string>{"--cache-dir="}})
    EXPECT_THROW(AppFolders::takeFlags(bad), std::invalid_argument) << bad[0];

  // With neither HOME nor XDG_DATA_HOME there is nothing to build the data folder from, yet
  // resolve succeeds and the throw comes from data().
  const auto homeless = AppFolders::resolve("/nowhere/bin/kalimba", {}, fakeEnvironment({}));
  EXPECT_THROW((void)homeless.data(), std::runtime_error);
}

TEST(AppFolders, CreatesTheWritableFolders) {
  testing::TempFolder root;
  // Neither "a" nor "c" exists yet, so the missing parents have to be created along with the
  // "kalimba" folders.
  const auto folders =
      AppFolders::resolve("/nowhere/bin/kalimba", {},
                          fakeEnvironment({{"XDG_DATA_HOME", (root / "a" / "b").string()},
                                           {"XDG_CACHE_HOME", (root / "c").string()}}));
  folders.createWritableFolders();
  EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "kalimba"));
  EXPECT_TRUE(fs::is_directory(root / "c" / "kalimba"));
  folders.createWritableFolders(); // existing folders are fine
}

} // namespace
} // namespace kalimba
