/*
 * Checks which analytics event a click sends. A ClickAnalytics component is filled in and clicked,
 * and the JSON line this causes is read back from a temporary file behind the world's analytics.
 * The event name decides whether anything is sent, the property name whether a parameter goes with
 * it, and UseValue which of the three value fields that parameter carries.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/analytics/analytics.h"
#include "shell/click_analytics.h"
#include "tests/support/temp_folder.h"
#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

class ClickAnalyticsTest : public testing::WorldFixture {
protected:
  // folder and file are declared further down but are already built when this body runs. folder
  // must stay declared before file, which is made from it.
  ClickAnalyticsTest() { Analytics::install(world(), std::make_unique<JsonLinesAnalytics>(file)); }

  // A button whose value fields all hold something, so a case shows which one is sent.
  ClickAnalytics& button(const char* event, const char* property, PropertyType use) {
    auto& c = world().createObject("Button").addComponent<ClickAnalytics>();
    c.EventName = event;
    c.EventProperty = property;
    c.UseValue = use;
    c.PropertyValueString = "text";
    c.PropertyValueInt = -42;
    c.PropertyValueFloat = 0.1f;
    return c;
  }

  testing::TempFolder folder;
  std::filesystem::path file = folder / "analytics.jsonl";
};

TEST_F(ClickAnalyticsTest, SendsTheChosenValueAndLogsOnlyAnEventWithoutParameter) {
  struct Case {
    const char* name;
    const char* event;
    const char* property;
    PropertyType use;
    const char* line; // nothing sent when null
    const char* logged;
  };
  // The property name outweighs UseValue: with an empty one the parameters stay empty even for
  // INT. A UseValue that is neither STRING nor INT sends the float field, as the value 7 shows.
  const Case cases[] = {
      {"no event name", "", "level", PropertyType::INT, nullptr, nullptr},
      {"no event name or property", "", "", PropertyType::STRING, nullptr, nullptr},
      {"no property", "Opened", "", PropertyType::INT, R"({"event":"Opened","parameters":[]})",
       "Send Analytics:Opened"},
      {"string", "Song", "title", PropertyType::STRING,
       R"({"event":"Song","parameters":[{"name":"title","type":"string","value":"text"}]})",
       nullptr},
      {"int", "Song", "tines", PropertyType::INT,
       R"({"event":"Song","parameters":[{"name":"tines","type":"int","value":-42}]})", nullptr},
      // The double nearest the float 0.1, not 0.1.
      {"float", "Song", "volume", PropertyType::FLOAT,
       R"({"event":"Song","parameters":[{"name":"volume","type":"double","value":0.10000000149011612}]})",
       nullptr},
      {"a value past the known ones", "Song", "volume", static_cast<PropertyType>(7),
       R"({"event":"Song","parameters":[{"name":"volume","type":"double","value":0.10000000149011612}]})",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a file. A missing file reads as an empty string, which is what the
    // cases that send nothing compare with, and the next event has to create the file again.
    std::filesystem::remove(file);
    // Made for each case and before the click, so it holds the lines of that click alone.
    LogCapture log;
    button(c.event, c.property, c.use).onClick();
    EXPECT_EQ(testing::readTextFile(file), c.line ? std::string(c.line) + "\n" : "");
    if (c.logged) {
      EXPECT_EQ(log.infos(), std::vector<std::string>{c.logged});
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

TEST_F(ClickAnalyticsTest, EveryClickSendsAgain) {
  // Nothing remembers what was sent: two clicks append two equal lines.
  ClickAnalytics& c = button("Tap", "", PropertyType::STRING);
  c.onClick();
  c.onClick();
  EXPECT_EQ(testing::readTextFile(file), "{\"event\":\"Tap\",\"parameters\":[]}\n"
                                         "{\"event\":\"Tap\",\"parameters\":[]}\n");
}

} // namespace
} // namespace kalimba
