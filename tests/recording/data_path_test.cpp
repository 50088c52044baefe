/*
 * Checks how a DataPath builds its full path from a root and a leaf, and how it makes that folder
 * on disk. The fixture puts the app's folders into a temporary one, so the expected paths are
 * built from AppFolders::current().
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/recording/recording_fixture.h"

namespace kalimba::testing {
namespace {

class DataPaths : public RecordingFixture {};

TEST_F(DataPaths, FullPathsOfEveryRoot) {
  const AppFolders& folders = AppFolders::current();
  using R = DataPath::Root;
  struct Case {
    R root;
    std::string leaf, expected;
  };
  // Folder roots join with a single slash, so "takes" and "/takes" give the same path, but an
  // empty leaf leaves a trailing slash. The value 9 contributes no folder, so "x" becomes "/x".
  const Case cases[] = {
      {R::Absolute, "", ""},
      {R::Absolute, "/var/out", "/var/out"},
      {R::Current, "", "."},
      {R::Current, "takes", "./takes"},
      {R::PersistentData, "takes", folders.data().string() + "/takes"},
      {R::PersistentData, "/takes", folders.data().string() + "/takes"},
      {R::PersistentData, "", folders.data().string() + "/"},
      {R::StreamingAssets, "a", folders.content().string() + "/a"},
      {R::TemporaryCache, "c", folders.cache().string() + "/c"},
      {R::DataPath, "d", folders.installed().string() + "/d"},
      {static_cast<R>(9), "x", "/x"},
  };
  for (const Case& c : cases) {
    DataPath p;
    p.root(c.root);
    p.leaf(c.leaf);
    EXPECT_EQ(p.GetFullPath(), c.expected) << static_cast<int>(c.root) << " '" << c.leaf << "'";
  }
  DataPath defaults;
  EXPECT_EQ(defaults.root(), R::Current);
  EXPECT_EQ(defaults.GetFullPath(), ".");
  defaults.readOnly(true);
  EXPECT_FALSE(defaults.readOnly());
}

TEST_F(DataPaths, CreateDirectoryMakesMissingParentsAndLogsAFailureAsOneLine) {
  DataPath nested;
  nested.root(DataPath::Root::PersistentData);
  nested.leaf("a/b/c");
  nested.CreateDirectory();
  EXPECT_TRUE(std::filesystem::is_directory(dataFolder() / "a/b/c"));
  nested.CreateDirectory(); // already there
  DataPath none;
  none.root(DataPath::Root::Absolute);
  none.CreateDirectory(); // an empty path: nothing to make
  // Checked before the failing call, so the one line counted below can only come from that call.
  EXPECT_TRUE(log().lines().empty());

  { std::ofstream(dataFolder() / "file") << "x"; }
  DataPath blocked;
  blocked.root(DataPath::Root::PersistentData);
  // A regular file stands where the parent folder would go, so creation must fail. The failure
  // arrives as a log line, not as an exception.
  blocked.leaf("file/sub");
  blocked.CreateDirectory();
  auto lines = log().lines();
  ASSERT_EQ(lines.size(), 1u);
  std::string text = lines[0].text;
  EXPECT_TRUE(text.starts_with("Error on directory creation: ")) << text;
  EXPECT_NE(text.find((dataFolder() / "file/sub").string()), std::string::npos) << text;
}

} // namespace
} // namespace kalimba::testing
