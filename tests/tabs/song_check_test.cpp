#include <gtest/gtest.h>

#include <string>

#include "platform/data/data_error.h"
#include "tabs/song_check.h"

namespace kalimba {
namespace {

// What the account service takes as a song is what the program opens: the loader's own checks,
// with the errors naming the song as a file.
TEST(SongCheck, TakesWhatTheLoaderTakesAndNamesTheSongInItsRefusals) {
  EXPECT_NO_THROW(checkSongText("mine.json",
                                R"({"type": "Tabs", "fields": {"Name": "Mine", "totalNotes": 17,)"
                                R"( "tabs": [{"TabNumsInts": [1, 3]}, {"TabNumsInts": []}]}})"));
  struct Case {
    const char* text;
    const char* said; // part of the message
  };
  const Case cases[] = {
      {"not json", "mine.json"},
      {R"({"type": "Tabs", "fields": {"totalNotes": 12}})", "Tabs.totalNotes"},
      {R"({"type": "Tabs", "fields": {"tabs": [{"TabNumsInts": [-40]}]}})", "TabNumsInts[0]"},
      {R"({"type": "Tabs", "fields": {"Nmae": "typo"}})", "Nmae"},
      {R"({"type": "NoteList", "fields": {}})", "mine.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      checkSongText("mine.json", c.text);
      ADD_FAILURE() << "taken";
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
    }
  }
}

} // namespace
} // namespace kalimba
