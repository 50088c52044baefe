/*
 * Checks the analytics service that appends one JSON object per line to a file, and the lookup
 * that gives a world its service. Three tests build JsonLinesAnalytics on their own paths and look
 * at the exact file text or the logged error. The last goes through Analytics::Of, first with the
 * default file in the current data folder, then with a replacement that records calls in memory.
 * It changes the current application folders, so it has to put the previous ones back.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/analytics/analytics.h"
#include "platform/core/log.h"
#include "platform/data/app_folders.h"
#include "platform/scene/world.h"
#include "tests/support/temp_folder.h"

namespace kalimba {
namespace {

// Replaces whatever the file held. The parent folder must exist, since an ofstream does not create
// one. The temporary closes at the end of the statement, so the next reader sees all the bytes.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(JsonLinesAnalytics, AppendsOneTypedLinePerEventAfterWhatIsThere) {
  testing::TempFolder folder;
  const auto file = folder / "data" / "analytics.jsonl";
  std::filesystem::create_directories(file.parent_path());
  writeFile(file, "{\"event\":\"earlier\",\"parameters\":[]}\n");

  JsonLinesAnalytics analytics(file);
  analytics.logEvent("plain");
  // The quotes and the line break must come out escaped; a raw line break would split this event
  // over two lines.
  analytics.logEvent("song", "title", "Ode \"to\"\nJoy");
  analytics.logEvent("tines", "count", std::int32_t{-17});
  // Widening 0.1f keeps the float's rounding error, so the expected text is 0.10000000149011612
  // and not 0.1. This shows that the digits written identify the exact double.
  analytics.logEvent("volume", "level", static_cast<double>(0.1f));

  EXPECT_EQ(testing::readTextFile(file),
            "{\"event\":\"earlier\",\"parameters\":[]}\n"
            "{\"event\":\"plain\",\"parameters\":[]}\n"
            "{\"event\":\"song\",\"parameters\":[{\"name\":\"title\",\"type\":\"string\","
            "\"value\":\"Ode \\\"to\\\"\\nJoy\"}]}\n"
            "{\"event\":\"tines\",\"parameters\":[{\"name\":\"count\",\"type\":\"int\","
            "\"value\":-17}]}\n"
            "{\"event\":\"volume\",\"parameters\":[{\"name\":\"level\",\"type\":\"double\","
            "\"value\":0.10000000149011612}]}\n");
}

TEST(JsonLinesAnalytics, MakesTheFolderAndEndsALineCutShort) {
  testing::TempFolder folder;
  const auto fresh = folder / "new" / "deeper" / "analytics.jsonl";
  JsonLinesAnalytics(fresh).logEvent("first");
  EXPECT_EQ(testing::readTextFile(fresh), "{\"event\":\"first\",\"parameters\":[]}\n");

  const auto torn = folder / "torn.jsonl";
  // The second line stops in the middle of a key and has no line break. The torn text stays as it
  // is, and a line break goes in before the new event, so "c" still gets a line of its own.
  writeFile(torn, "{\"event\":\"a\",\"parameters\":[]}\n{\"event\":\"b\",\"para");
  JsonLinesAnalytics(torn).logEvent("c");
  EXPECT_EQ(testing::readTextFile(torn),
            "{\"event\":\"a\",\"parameters\":[]}\n{\"event\":\"b\",\"para\n"
            "{\"event\":\"c\",\"parameters\":[]}\n");
}

TEST(JsonLinesAnalytics, AFailedWriteIsOneErrorLine) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*prepare)(const std::filesystem::path& file);
  };
  const Case cases[] = {
      {"a folder in the file's place",
       [](const std::filesystem::path& file) { std::filesystem::create_directories(file); }},
      {"a file in the folder's place",
       [](const std::filesystem::path& file) { writeFile(file.parent_path(), "x"); }},
      // Without a reader: waiting for one would hang the app.
      {"a FIFO in the file's place",
       [](const std::filesystem::path& file) {
         // mkfifo does not create missing parent folders.
         std::filesystem::create_directories(file.parent_path());
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so one obstacle can't affect the next.
    testing::TempFolder folder;
    const auto file = folder / "data" / "analytics.jsonl";
    c.prepare(file);
    // Starts after the obstacle is in place, so the lines counted below come from the failed
    // write.
    LogCapture log;
    JsonLinesAnalytics(file).logEvent("lost", "value", std::int32_t{3});
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors().front().find("'lost'"), std::string::npos) << log.errors().front();
    EXPECT_NE(log.errors().front().find(file.string()), std::string::npos) << log.errors().front();
  }
}

TEST(Analytics, TheWorldWritesIntoTheDataFolderUnlessAnotherServiceIsInstalled) {
  // Reduces each call to name/count, so "closed" with one parameter becomes "closed/1 ". The name
  // is copied into a string, so nothing refers to the caller's arguments after the call.
  struct Recording final : AnalyticsService {
    void logEvent(std::string_view name,
                  std::span<const AnalyticsParameter> parameters) noexcept override {
      events += std::string(name) + "/" + std::to_string(parameters.size()) + " ";
    }
    std::string events;
  };
  testing::TempFolder folder;
  // Only EXPECT checks follow, which do not leave the test when they fail, so the restore on the
  // last line is still reached.
  const AppFolders previous = AppFolders::current();
  AppFolderFlags flags;
  flags.data = (folder / "data").string();
  // Comes before the world is created, so its default service finds the temporary data folder.
  AppFolders::setCurrent(AppFolders::resolve(AppFolders::runningExecutable(), flags));

  World world;
  Analytics::Of(world).logEvent("opened");
  EXPECT_EQ(testing::readTextFile(folder / "data" / "analytics.jsonl"),
            "{\"event\":\"opened\",\"parameters\":[]}\n");

  auto recording = std::make_unique<Recording>();
  // Taken before the move, which leaves the unique_ptr null; the object itself stays at the same
  // address.
  Recording& installed = *recording;
  Analytics::install(world, std::move(recording));
  Analytics::Of(world).logEvent("closed", "after", 1.5);
  EXPECT_EQ(installed.events, "closed/1 ");
  AppFolders::setCurrent(previous);
}

} // namespace
} // namespace kalimba
