/*
 * Tests the tab sheet laid out from a song, partly through the layout's own fields and partly
 * through its SVG. For the SVG tests a small reader picks boards, tines, heads and title out of
 * the text with regular expressions, so they check what is really drawn. Songs mostly come from
 * the text form, where commas part steps, hyphens join a chord and an empty place is a rest.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tabs/note_recorder.h"
#include "tabs/tab_sheet.h"
#include "tabs/tabs.h"

namespace kalimba {
namespace {

// What an SVG sheet says, read back from its text alone.
struct ReadSheet {
  struct Board {
    double left, right;
  };
  // The tab comes from the data-tab attribute and the number from the printed text, so a head
  // labelled with the wrong number shows up as a difference between the two.
  struct Head {
    int step, tab;
    double x, y, number;
  };
  std::vector<Board> boards;
  std::multimap<int, double> tineX; // by tab
  std::vector<Head> heads;
  std::string title;
};

// The patterns fix the attribute order and accept only plain unsigned decimals. An element written
// otherwise is skipped without an error, so a change to the SVG's form shows up as missing boards,
// tines or heads in the tests' counts. The title is returned still escaped, with &amp; for an
// ampersand.
ReadSheet readSvgSheet(const std::string& svg) {
  ReadSheet sheet;
  const std::regex board(R"re(<rect class="board" x="([\d.]+)" y="[\d.]+" width="([\d.]+)")re");
  for (std::sregex_iterator i(svg.begin(), svg.end(), board), end; i != end; ++i)
    sheet.boards.push_back({std::stod((*i)[1]), std::stod((*i)[1]) + std::stod((*i)[2])});
  const std::regex tine(R"re(<line class="tine" data-tab="(\d+)" x1="([\d.]+)")re");
  for (std::sregex_iterator i(svg.begin(), svg.end(), tine), end; i != end; ++i)
    sheet.tineX.emplace(std::stoi((*i)[1]), std::stod((*i)[2]));
  const std::regex head(
      R"re(<g class="head" data-step="(\d+)" data-tab="(\d+)"><circle cx="([\d.]+)" cy="([\d.]+)"[^>]*/><text[^>]*>(\d+)</text></g>)re");
  for (std::sregex_iterator i(svg.begin(), svg.end(), head), end; i != end; ++i)
    sheet.heads.push_back({std::stoi((*i)[1]), std::stoi((*i)[2]), std::stod((*i)[3]),
                           std::stod((*i)[4]), std::stod((*i)[5])});
  std::smatch title;
  if (std::regex_search(svg, title, std::regex(R"re(<text class="title"[^>]*>([^<]*)</text>)re")))
    sheet.title = title[1];
  return sheet;
}

// Index of the board strictly around x, or -1 when x is on an edge or outside them.
int boardOf(const ReadSheet& sheet, double x) {
  for (std::size_t b = 0; b < sheet.boards.size(); ++b)
    if (x > sheet.boards[b].left && x < sheet.boards[b].right)
      return static_cast<int>(b);
  return -1;
}

// A title's control characters, NUL too, would make the SVG no XML: they are left out.
TEST(TabSheet, ATitlesControlCharactersAreLeftOutOfTheSvg) {
  Tabs song;
  // The length of 12 is needed because the text holds a NUL, at which a plain C string would end.
  // Of the control characters only the tab survives, being allowed in XML; the angle brackets are
  // escaped instead of dropped.
  song.Name = std::string("Tab\tA\0B\x01\x1f<C>", 12);
  appendTextForm("1", song.tabs, 11);
  const std::string svg = TabSheet::Layout(song).Svg();
  EXPECT_EQ(readSvgSheet(svg).title, "Tab\tAB&lt;C&gt;");
  // The cast matters where char is signed: bytes of 0x80 and above would otherwise be negative and
  // count as control characters.
  for (const char c : svg)
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
        << int(c);
}

Tabs sheetSong(const std::string& text, int tines) {
  Tabs song;
  song.Name = "Tom & Jerry";
  song.totalNotes = tines;
  appendTextForm(text, song.tabs, tines);
  return song;
}

TEST(TabSheet, EveryNoteHasAHeadOnItsTineInPlayingOrder) {
  struct Case {
    const char* name;
    std::string text;
    int tines;
    std::size_t boards;
  };
  std::string longSong;
  for (int i = 0; i < 120; ++i) {
    if (i)
      longSong += ",";
    // Tabs run 1 to 17 and start over, with a 9 added on each fifth step. Steps 25 and 110 are
    // already 9, giving "9-9", so the song has 120 + 24 - 2 = 142 heads.
    longSong += std::to_string(i % 17 + 1);
    if (i % 5 == 0)
      longSong += "-9";
  }
  const std::vector<Case> cases{
      {"short with a chord and a rest", "1,2-3,,17-16,3-3", 17, 1},
      {"long, over several columns", longSong, 17, 5},
      {"the small model", "11,1,6-7", 11, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Tabs song = sheetSong(c.text, c.tines);
    const ReadSheet sheet = readSvgSheet(TabSheet::Layout(song).Svg());
    EXPECT_EQ(sheet.title, "Tom &amp; Jerry");
    EXPECT_EQ(sheet.boards.size(), c.boards);
    EXPECT_EQ(sheet.tineX.size(), std::size_t(c.tines) * sheet.boards.size());

    // One head per distinct tab of each step, with its own number, in step order.
    std::vector<ReadSheet::Head> expected;
    std::size_t h = 0;
    for (std::size_t s = 0; s < song.tabs.size(); ++s) {
      const std::set<int> tabs(song.tabs[s].TabNumsInts.begin(), song.tabs[s].TabNumsInts.end());
      // h runs on across steps while k counts the distinct tabs of this one: "3-3" takes one head,
      // a rest none. Heads within a chord may come in either order, since only membership is
      // tested.
      for (std::size_t k = 0; k < tabs.size(); ++k, ++h) {
        ASSERT_LT(h, sheet.heads.size());
        EXPECT_EQ(sheet.heads[h].step, int(s));
        EXPECT_TRUE(tabs.count(sheet.heads[h].tab)) << "step " << s;
        EXPECT_EQ(sheet.heads[h].number, sheet.heads[h].tab);
      }
    }
    EXPECT_EQ(h, sheet.heads.size());

    for (std::size_t i = 0; i < sheet.heads.size(); ++i) {
      const ReadSheet::Head& head = sheet.heads[i];
      // On a column line of its own tab, in its page column.
      bool onTine = false;
      // Each board repeats the tab's line, so one tab has several x values and the head must match
      // the one on its own board. The 0.05 leaves room for rounding in the printed coordinates.
      const auto [from, to] = sheet.tineX.equal_range(head.tab);
      for (auto t = from; t != to; ++t)
        onTine = onTine || (std::abs(t->second - head.x) < 0.05 &&
                            boardOf(sheet, t->second) == boardOf(sheet, head.x));
      EXPECT_TRUE(onTine) << "head " << i;
      if (i == 0)
        continue;
      const ReadSheet::Head& before = sheet.heads[i - 1];
      const int column = boardOf(sheet, head.x), previous = boardOf(sheet, before.x);
      if (head.step == before.step) {
        EXPECT_EQ(head.y, before.y) << "a chord sits on one row";
      } else if (column == previous) {
        // SVG y grows downward, so a later step higher up has the smaller y.
        EXPECT_LT(head.y, before.y) << "time runs upward, head " << i;
      } else {
        EXPECT_EQ(column, previous + 1) << "the next page column, head " << i;
      }
    }
  }
}

// Beats are default steps of song time, lined across the column under the heads on them; every
// bar's first is a bar line. A step of two beats holds a beat halfway up its rows; a skip holds
// none.
TEST(TabSheet, BeatsAndBarsFollowTheStepsLengths) {
  Tabs song = sheetSong("1,2,3,4,5,6,7,8,9", 11);
  // Steps 0 to 5 hold beats 0 to 5, step 6 lasts two beats and holds 6 and 7, step 7 takes no
  // time, and step 8 holds beat 8: nine beats from nine steps.
  song.tabs[6].useTime = true;
  song.tabs[6].time = 2 * song.timeStep();
  song.tabs[7].skip = true;
  struct Case {
    std::int32_t beatsPerBar;
    std::vector<int> bars;
  };
  // With beatsPerBar at 0 the bars fall every four beats.
  const Case cases[] = {{0, {0, 4, 8}}, {3, {0, 3, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beatsPerBar);
    song.beatsPerBar = c.beatsPerBar;
    const TabSheet sheet = TabSheet::Layout(song);
    ASSERT_EQ(sheet.beats.size(), 9u);
    std::vector<int> bars;
    for (std::size_t b = 0; b < sheet.beats.size(); ++b) {
      EXPECT_EQ(sheet.beats[b].index, int(b));
      if (sheet.beats[b].bar)
        bars.push_back(int(b));
    }
    EXPECT_EQ(bars, c.bars);
    // Indexing heads by step works only because each step of this song has exactly one tab.
    auto headY = [&](int step) { return sheet.heads[std::size_t(step)].y; };
    for (const int step : {0, 3, 5, 6})
      EXPECT_FLOAT_EQ(sheet.beats[std::size_t(step)].y, headY(step)) << "step " << step;
    EXPECT_FLOAT_EQ(sheet.beats[7].y, (headY(6) + headY(7)) / 2) << "halfway up two rows";
    EXPECT_FLOAT_EQ(sheet.beats[8].y, headY(8)) << "after the skip";
    const std::string svg = sheet.Svg();
    std::size_t drawn = 0;
    // The closing quote is part of the search, so longer class names that begin with "bar" are not
    // counted.
    for (std::size_t at = svg.find("class=\"bar\""); at != std::string::npos;
         at = svg.find("class=\"bar\"", at + 1))
      ++drawn;
    EXPECT_EQ(drawn, c.bars.size());
  }
}

// Numbers below the first tine sound nothing in the player, so the sheet draws no head for them.
TEST(TabSheet, ANumberBelowTheFirstTineHasNoHead) {
  Tabs song = sheetSong("1,2", 11);
  // Only the 2 leaves a head, so the sheet has two heads in all, and a step reduced to one head
  // counts as no chord.
  song.tabs[1].TabNumsInts = {0, -3, 2};
  const TabSheet sheet = TabSheet::Layout(song);
  ASSERT_EQ(sheet.heads.size(), 2u);
  EXPECT_EQ(sheet.heads[1].tab, 2);
  EXPECT_TRUE(sheet.chords.empty());
}

TEST(TabSheet, TinesStandAsOnTheInstrument) {
  const TabSheet sheet = TabSheet::Layout(sheetSong("1", 17));
  ASSERT_EQ(sheet.columns.size(), 1u);
  const auto& x = sheet.columns[0].tineX;
  const float middle = (sheet.columns[0].left + sheet.columns[0].right) / 2;
  EXPECT_FLOAT_EQ(x[0], middle);
  // Outward by pitch, alternately left and right: 2 left of 1, 3 right, ...; 16 and 17 outside.
  for (int tab = 2; tab <= 17; ++tab) {
    const float distance = x[std::size_t(tab - 1)] - middle;
    EXPECT_EQ(distance < 0, tab % 2 == 0) << tab;
    // Compares each tine with the one two tabs lower, its neighbour on the same side: tab 5
    // against tab 3. Tabs 2 and 3 are compared with tab 1 in the middle, the index being held at 0
    // for tab 2.
    EXPECT_GT(std::abs(distance), std::abs(x[std::size_t(tab - 3 < 0 ? 0 : tab - 3)] - middle))
        << tab;
  }
  EXPECT_FLOAT_EQ(*std::min_element(x.begin(), x.end()), x[15]);
  EXPECT_FLOAT_EQ(*std::max_element(x.begin(), x.end()), x[16]);
}

} // namespace
} // namespace kalimba
