/*
 * Tests the settings store end to end through real files in a temporary folder, each test working
 * on a file of its own. The usual path is to fill a file through one store or by raw bytes, then
 * open a second store on the same path, so what is checked has been through the disk and not just
 * through memory. Errors do not reach the caller when a load or a save goes wrong; they go to the
 * log, so a LogCapture has to be alive before the step whose errors are counted. Failing file
 * operations stand in where a save must break at a chosen step.
 */
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/data/settings_store.h"
#include "tests/platform/data/failing_file_ops.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

using testing::readTextFile;

// Binary mode lets the CR and LF bytes of a case reach the file unchanged. The stream is a
// temporary, so it is flushed and closed by the end of the statement, before a store opens the
// file.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using test::FailingFileOps;

TEST(SettingsStore, ValuesPersistAcrossStores) {
  testing::TempFolder folder;
  // The test does not create `data` itself, so saving has to work for a folder that was not there
  // beforehand.
  const auto file = SettingsStore::fileIn(folder.path() / "data");
  {
    SettingsStore store(file);
    EXPECT_FALSE(store.has("NotesHints"));
    EXPECT_EQ(store.get("NotesHints"), 0);
    EXPECT_EQ(store.get("NotesHints", 7), 7);
    store.set("10NumVis", 1);
    store.set("NumberOfNotes", -17);
    // The last value set for a key wins. Zero is also what a missing key gives by default, so the
    // reads that follow pass a fallback of 5: getting 0 back proves the key is stored.
    store.set("10NumVis", 0);
    EXPECT_EQ(store.get("10NumVis", 5), 0);
  }
  SettingsStore again(file);
  EXPECT_TRUE(again.has("10NumVis"));
  EXPECT_EQ(again.get("10NumVis", 5), 0);
  EXPECT_EQ(again.get("NumberOfNotes"), -17);
  EXPECT_FALSE(again.has("15NumVis"));
  again.remove("NumberOfNotes");
  // The store `again` is still alive here, so the removal must have reached the file during the
  // call and not in a destructor.
  EXPECT_FALSE(SettingsStore(file).has("NumberOfNotes"));
}

// Text is kept byte for byte, whatever it holds; a key holds an integer or a text, never both.
TEST(SettingsStore, TextValuesPersistExactly) {
  const std::vector<std::string> texts = {"",
                                          "/home/a b/sounds/kalimba.sf2",
                                          "x=1\ny=2",
                                          "\"quoted\" \\ back",
                                          "tab\tcr\r\x01\x7f",
                                          "caf\xc3\xa9 \xe2\x99\xab",
                                          " leading and trailing "};
  testing::TempFolder folder;
  const auto file = SettingsStore::fileIn(folder.path());
  {
    SettingsStore store(file);
    for (std::size_t i = 0; i < texts.size(); ++i)
      store.setText(std::string(1, static_cast<char>('a' + i)), texts[i]);
    store.set("N", 3);
    store.setText("Was", "text");
    // Setting an integer on a key that held a text replaces the text, so `Was` takes one line in
    // the file, not two.
    store.set("Was", 4);
  }
  LogCapture log;
  SettingsStore again(file);
  EXPECT_TRUE(log.errors().empty());
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(again.text(std::string(1, static_cast<char>('a' + i))), texts[i]) << i;
  EXPECT_EQ(again.get("b", -1), -1) << "a text is no integer";
  EXPECT_EQ(again.text("N"), std::nullopt);
  EXPECT_EQ(again.get("N"), 3);
  EXPECT_EQ(again.get("Was"), 4);
  EXPECT_EQ(again.text("Was"), std::nullopt);
  // One line a value: no text breaks its line.
  std::istringstream lines(readTextFile(file));
  int count = 0;
  for (std::string line; std::getline(lines, line);)
    ++count;
  // One header line, seven texts and the two integers `N` and `Was` make 10 lines. A raw line
  // break written for the third text would make it 11.
  EXPECT_EQ(count, 1 + static_cast<int>(texts.size()) + 2);
}

TEST(SettingsStore, FailedWriteLeavesOldFileWhole) {
  struct Case {
    const char* name;
    FailingFileOps::Step step;
    std::size_t bytes;
  };
  // The byte count matters only for Step::Write. With 0 the first write fails with nothing stored;
  // 25 outlasts the 19 bytes of the header line, so the failure falls among the entries.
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
    const std::string before = readTextFile(file);

    // The file is first filled through the real file operations, so only the save of
    // `NumberOfNotes` can fail. The capture starts after loading, which ties the single error to
    // that save.
    FailingFileOps failing(c.step, c.bytes);
    SettingsStore store(file, failing);
    LogCapture log;
    store.set("NumberOfNotes", 15);
    EXPECT_EQ(store.get("NumberOfNotes"), 15) << "the value is kept in memory";
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(file.string()), std::string::npos) << log.errors()[0];

    EXPECT_EQ(readTextFile(file), before);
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
  // The leftover ends in the middle of a key. Were it read as settings, `17LV` would count as a
  // flawed line and be logged, so an empty log shows that it was not.
  writeFile(file.string() + ".tmp", "kalimba-settings 1\n17LV");

  LogCapture log;
  SettingsStore store(file);
  EXPECT_EQ(store.get("17LVis"), 1);
  store.set("17NumVis", 1);
  EXPECT_TRUE(log.errors().empty());
  EXPECT_EQ(SettingsStore(file).get("17NumVis"), 1);
}

// A flaw costs its own line, never the good ones: each flawed line is logged with its number,
// and the original is kept as "<name>.bad" before the first change rewrites the file.
TEST(SettingsStore, FlawedFilesKeepEveryGoodLineAndTheOriginalBesideThem) {
  using Values = std::map<std::string, int>;
  struct Case {
    const char* name;
    std::string content;
    Values values;
    std::vector<int> flawedLines; // {1}: the whole file is not a settings file
  };
  const std::string h = "kalimba-settings 1\n";
  const Case cases[] = {
      {"CRLF line endings", "kalimba-settings 1\r\nA=1\r\nB=-2\r\n", {{"A", 1}, {"B", -2}}, {}},
      {"no break after the last line", h + "A=1\nB=2", {{"A", 1}, {"B", 2}}, {}},
      {"blank lines", h + "\nA=1\n\r\n\n", {{"A", 1}}, {}},
      {"empty file", "", {}, {}},
      {"last line cut off", h + "A=1\nNumberOf", {{"A", 1}}, {3}},
      {"value out of range", h + "A=1\nB=99999999999\nC=3\n", {{"A", 1}, {"C", 3}}, {3}},
      {"flaws of every kind",
       h + "A=one\n=3\nB=\nC\nD=4\nE=5x\nF=-\nG\r=1\nD=7\n",
       {{"D", 7}},
       {2, 3, 4, 5, 7, 8, 9}},
      {"flawed texts",
       h + "A=\"open\nB=\"bad \\q\"\nC=\"in\"side\"\nD=\"\\x4\"\nE=1\nF=\"\n",
       {{"E", 1}},
       {2, 3, 4, 5, 7}},
      {"another format", "kalimba-settings 2\nA=1\n", {}, {1}},
      {"not a settings file", "\x01\x02garbage", {}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    const auto file = SettingsStore::fileIn(folder.path());
    writeFile(file, c.content);

    LogCapture log;
    SettingsStore store(file);
    Values loaded;
    // Asking `has` first keeps a missing key apart from a stored 0, since `get` gives 0 for both.
    for (const auto& [key, value] : c.values)
      if (store.has(key))
        loaded[key] = store.get(key);
    EXPECT_EQ(loaded, c.values);
    EXPECT_FALSE(store.has("NotesHints"));
    const auto errors = log.errors();
    // An ASSERT, because the loop below indexes `flawedLines` by the error's position. A mismatch
    // ends the whole test, with the remaining cases not run.
    ASSERT_EQ(errors.size(), c.flawedLines.size());
    for (std::size_t i = 0; i < errors.size(); ++i) {
      const std::string quoted = '\'' + file.string() + '\'';
      EXPECT_NE(errors[i].find(quoted), std::string::npos) << errors[i];
      if (c.flawedLines != std::vector<int>{1}) {
        std::string where = " line ";
        where += std::to_string(c.flawedLines[i]);
        where += ": ";
        EXPECT_NE(errors[i].find(where), std::string::npos) << errors[i];
      }
    }

    // No case holds `NotesHints`, so this is the first change after loading, the one that sets the
    // original aside and rewrites the file.
    store.set("NotesHints", 2);
    EXPECT_EQ(log.errors().size(), c.flawedLines.size()) << "the rewrite itself succeeds";
    const auto bad = store.badFile();
    EXPECT_EQ(bad, file.string() + ".bad");
    if (c.flawedLines.empty()) {
      EXPECT_FALSE(std::filesystem::exists(bad));
    } else {
      // The kept original must match byte for byte, flawed lines included, since the rewrite drops
      // them.
      EXPECT_EQ(readTextFile(bad), c.content);
    }

    LogCapture reread;
    SettingsStore again(file);
    EXPECT_TRUE(reread.errors().empty()) << "the rewritten file is clean";
    Values expected = c.values;
    expected["NotesHints"] = 2;
    Values kept;
    for (const auto& [key, value] : expected)
      if (again.has(key))
        kept[key] = again.get(key);
    EXPECT_EQ(kept, expected);
  }
}

// Past the first twenty, flawed lines are counted rather than logged one by one.
TEST(SettingsStore, AFileOfGarbageLinesGetsABoundedReport) {
  testing::TempFolder folder;
  const auto file = SettingsStore::fileIn(folder.path());
  std::string content = "kalimba-settings 1\nA=1\n";
  for (int i = 0; i < 1000; ++i)
    content += "garbage\n";
  writeFile(file, content);
  LogCapture log;
  SettingsStore store(file);
  EXPECT_EQ(store.get("A"), 1);
  const auto errors = log.errors();
  ASSERT_EQ(errors.size(), 21u);
  EXPECT_NE(errors[19].find(" line 22: "), std::string::npos) << errors[19];
  EXPECT_NE(errors[20].find("980 more flawed lines"), std::string::npos) << errors[20];
}

// A file that cannot be read at all is moved aside whole; a failure to keep it leaves it there.
TEST(SettingsStore, AnUnreadableFileIsMovedAsideBeforeTheFirstRewrite) {
  testing::TempFolder folder;
  const auto file = SettingsStore::fileIn(folder.path());
  const std::string huge(std::size_t{2} << 20, 'x');
  writeFile(file, huge);
  {
    // Step::Rename fails both kinds of rename, so the original cannot be moved aside. The store
    // must then give up the save, because writing would destroy the only copy: one error comes
    // from loading, the second from `set`.
    FailingFileOps failing(FailingFileOps::Step::Rename, 0);
    LogCapture log;
    SettingsStore store(file, failing);
    store.set("A", 1);
    ASSERT_EQ(log.errors().size(), 2u);
    EXPECT_NE(log.errors()[0].find("unreadable"), std::string::npos) << log.errors()[0];
    EXPECT_NE(log.errors()[1].find("not saved"), std::string::npos) << log.errors()[1];
    EXPECT_EQ(std::filesystem::file_size(file), huge.size());
  }
  LogCapture log;
  SettingsStore store(file);
  store.set("A", 1);
  // The one error is from loading. With working renames the original moves to the bad file and the
  // new settings take its place.
  EXPECT_EQ(log.errors().size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(store.badFile()), huge.size());
  EXPECT_EQ(SettingsStore(file).get("A"), 1);
}

TEST(SettingsStore, KeysThatCannotBeStoredAreRefused) {
  testing::TempFolder folder;
  SettingsStore store(SettingsStore::fileIn(folder.path()));
  // An empty key, a `=` or a line break would not read back as the same key from `key=value`
  // lines. Such a key throws to the caller, unlike a failed save, which is only logged.
  for (const char* key : {"", "a=b", "line\nbreak"})
    EXPECT_THROW(store.set(key, 1), std::invalid_argument) << key;
}

} // namespace
} // namespace kalimba
