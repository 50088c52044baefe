#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/data/settings_store.h"
#include "platform/core/log.h"
#include "tests/platform/data/failing_file_ops.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using test::FailingFileOps;

TEST(SettingsStore, ValuesPersistAcrossStores) {
  testing::TempFolder folder;
  const auto file = SettingsStore::fileIn(folder.path() / "data");
  {
    SettingsStore store(file);
    EXPECT_FALSE(store.has("NotesHints"));
    EXPECT_EQ(store.get("NotesHints"), 0);
    EXPECT_EQ(store.get("NotesHints", 7), 7);
    store.set("10NumVis", 1);
    store.set("NumberOfNotes", -17);
    store.set("10NumVis", 0);
    EXPECT_EQ(store.get("10NumVis", 5), 0);
  }
  SettingsStore again(file);
  EXPECT_TRUE(again.has("10NumVis"));
  EXPECT_EQ(again.get("10NumVis", 5), 0);
  EXPECT_EQ(again.get("NumberOfNotes"), -17);
  EXPECT_FALSE(again.has("15NumVis"));
  again.remove("NumberOfNotes");
  EXPECT_FALSE(SettingsStore(file).has("NumberOfNotes"));
}

TEST(SettingsStore, FailedWriteLeavesOldFileWhole) {
  struct Case {
    const char* name;
    FailingFileOps::Step step;
    std::size_t bytes;
  };
  const Case cases[] = {{"nothing written", FailingFileOps::Step::Write, 0},
                        {"mid-write", FailingFileOps::Step::Write, 25},
                        {"sync", FailingFileOps::Step::Sync, 0},
                        {"rename", FailingFileOps::Step::Rename, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    const auto file = SettingsStore::fileIn(folder.path());
    {
      SettingsStore store(file);
      store.set("10NumVis", 1);
      store.set("10LVis", 0);
    }
    const std::string before = readFile(file);

    FailingFileOps failing(c.step, c.bytes);
    SettingsStore store(file, failing);
    LogCapture log;
    store.set("NumberOfNotes", 15);
    EXPECT_EQ(store.get("NumberOfNotes"), 15) << "the value is kept in memory";
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(file.string()), std::string::npos) << log.errors()[0];

    EXPECT_EQ(readFile(file), before);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    SettingsStore reread(file);
    EXPECT_EQ(reread.get("10NumVis"), 1);
    EXPECT_FALSE(reread.has("NumberOfNotes"));
  }
}

TEST(SettingsStore, PartialFileOfACrashedWriteIsIgnoredAndReplaced) {
  testing::TempFolder folder;
  const auto file = SettingsStore::fileIn(folder.path());
  SettingsStore(file).set("17LVis", 1);
  writeFile(file.string() + ".tmp", "kalimba-settings 1\n17LV");

  LogCapture log;
  SettingsStore store(file);
  EXPECT_EQ(store.get("17LVis"), 1);
  store.set("17NumVis", 1);
  EXPECT_TRUE(log.errors().empty());
  EXPECT_EQ(SettingsStore(file).get("17NumVis"), 1);
}

TEST(SettingsStore, CorruptFileLogsOneLineAndStartsEmpty) {
  const char* contents[] = {
      "\x01\x02garbage",
      "kalimba-settings 2\nNotesHints=1\n",
      "kalimba-settings 1\nNotesHints=1\nNumberOfNotes\n",
      "kalimba-settings 1\nNotesHints=one\n",
      "kalimba-settings 1\nNotesHints=99999999999\n",
      "kalimba-settings 1\nNotesHints=\n",
      "kalimba-settings 1\n=3\n",
  };
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    testing::TempFolder folder;
    const auto file = SettingsStore::fileIn(folder.path());
    writeFile(file, content);

    LogCapture log;
    SettingsStore store(file);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(file.string()), std::string::npos) << log.errors()[0];
    EXPECT_FALSE(store.has("NotesHints"));

    store.set("NotesHints", 2);
    EXPECT_EQ(SettingsStore(file).get("NotesHints"), 2) << "the next change replaces it";
  }
}

TEST(SettingsStore, KeysThatCannotBeStoredAreRefused) {
  testing::TempFolder folder;
  SettingsStore store(SettingsStore::fileIn(folder.path()));
  for (const char* key : {"", "a=b", "line\nbreak"})
    EXPECT_THROW(store.set(key, 1), std::invalid_argument) << key;
}

} // namespace
} // namespace kalimba
