/*
 * Turns a song into page geometry and then writes that geometry out as SVG. Layout walks the steps
 * once, in order, keeping two positions: the height on the page, which decides where heads sit and
 * when a new column starts, and the song time, which decides where beat lines fall. Chords and
 * beats refer to heads and columns by index, so those lists must keep their order once laid out.
 * Svg reads only the finished sheet and relies on document order for what covers what.
 */
#include "tabs/tab_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tabs/song_tuning.h"
#include "tabs/tabs.h"

namespace kalimba {

namespace {

constexpr float kTineSpacing = 26;
constexpr float kRow = 30; // a default step
constexpr float kTitleHeight = 56;
constexpr float kLabelHeight = 34; // note names under the columns
constexpr float kMargin = 24;
constexpr float kColumnGap = 40;

// A tine's place across the instrument in tine spacings: tab 1 in the middle, tab 2 to its
// left, tab 3 to its right and so on outward.
int sheetSlotOf(int tineIndex) {
  // Indices 0, 1, 2, 3, 4 give slots 0, -1, 1, -2, 2: odd indices go left, even ones right.
  if (tineIndex == 0)
    return 0;
  const int out = (tineIndex + 1) / 2;
  return tineIndex % 2 == 1 ? -out : out;
}

std::string sheetEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      // XML has no control characters but tab, line feed and carriage return; NUL above all
      // would end the text for many readers.
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
        break;
      // The test above compares as unsigned, so bytes from 0x80 up reach this line and UTF-8 text
      // passes through whole.
      out += c;
    }
  }
  return out;
}

std::string sheetNumber(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(v));
  return text;
}

// `rgb` must fit 0xRRGGBB: the hash, six digits and the terminator fill the buffer exactly. Zero
// padding keeps a small red part, so 0x00FF00 gives #00ff00.
std::string svgColor(int rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb));
  return text;
}

} // namespace

TabSheet TabSheet::Layout(const Tabs& song, float maxHeight) {
  TabSheet sheet;
  sheet.title = song.Name.empty() ? "Untitled" : song.Name;
  const int tines = std::max(1, song.totalNotes);
  const Tuning tuning = SongTuning(song);
  // One entry per tine, empty where the tuning is shorter, because Svg indexes the names by tine.
  for (int i = 0; i < tines; ++i)
    sheet.noteNames.push_back(static_cast<std::size_t>(i) < tuning.notes.size()
                                  ? tuning.notes[static_cast<std::size_t>(i)]
                                  : std::string());

  // Rows by step length, in default steps; the beats by the steps' real lengths, which a skip
  // (no time, half a row) and a step of its own length beyond the rows' range leave apart.
  const double unit = song.timeStep() > 0 ? double(song.timeStep()) : 0.4;
  std::vector<float> rise;
  std::vector<double> length;
  // With a unit of 0.4 s, a step of 0.1 s has length 0.25 but still rises half a row (15 pixels),
  // and one of 4 s has length 10 but rises only 8 rows (240 pixels).
  for (const TabInfo& s : song.tabs) {
    const double steps = s.skip      ? 0.5
                         : s.useTime ? std::clamp(double(s.time) / unit, 0.5, 8.0)
                                     : 1.0;
    rise.push_back(static_cast<float>(steps) * kRow);
    length.push_back(s.skip ? 0.0 : s.useTime ? std::max(0.0, double(s.time) / unit) : 1.0);
  }
  const int bar = song.barBeats();
  double at = 0; // song time at the step, in default steps
  // The next beat to draw; it only grows, so no beat is drawn twice. A step of length 2 starting
  // on beat 0 at y 927 rises 60 pixels and gets lines at 927 and 897. The small tolerance in the
  // loop below leaves a beat that falls on a step's end to the next step, under its head, even
  // when the summed lengths are off by rounding.
  int nextBeat = 0;

  const float staffWidth = float(tines - 1) * kTineSpacing + 2 * kTineSpacing;
  const float staffTop = kMargin + kTitleHeight;
  // The default 1000 leaves 862 pixels for the staff. At least four rows are kept, so a very small
  // `maxHeight` gives a sheet taller than asked.
  const float staffHeight = std::max(kRow * 4, maxHeight - staffTop - kLabelHeight - kMargin);
  const auto newColumn = [&] {
    PageColumn column;
    column.left = kMargin + float(sheet.columns.size()) * (staffWidth + kColumnGap);
    column.right = column.left + staffWidth;
    column.top = staffTop;
    column.bottom = staffTop + staffHeight;
    const float middle = (column.left + column.right) / 2;
    for (int i = 0; i < tines; ++i)
      column.tineX.push_back(middle + float(sheetSlotOf(i)) * kTineSpacing);
    sheet.columns.push_back(column);
  };
  newColumn();

  // Upward from the bottom of a column: a step sits one half row above the last one's top.
  float y = staffTop + staffHeight - kRow / 2;
  for (std::size_t s = 0; s < song.tabs.size(); ++s) {
    // Checked before a step is placed, so its head keeps half a row to the top edge. At the
    // default height a column holds 28 default steps, from y 927 up to 117; the next would be at
    // 87, above the limit of 95.
    if (y < staffTop + kRow / 2) {
      newColumn();
      y = staffTop + staffHeight - kRow / 2;
    }
    // Taken after any new column is added, since growing the vector may move its elements.
    const PageColumn& column = sheet.columns.back();
    std::vector<int> tabs;
    for (const std::int32_t n : song.tabs[s].TabNumsInts)
      if (const std::int32_t tine = Tabs::TineOfTab(n, tines); tine >= 0)
        tabs.push_back(tine + 1);
    // Ordering by x puts tabs 1, 2, 3 as 2, 1, 3, so the first and last heads are the chord's
    // outer ones. Numbers that land on the same tine end up adjacent, as the removal of duplicates
    // below needs.
    std::sort(tabs.begin(), tabs.end(), [&](int a, int b) {
      return column.tineX[std::size_t(a - 1)] < column.tineX[std::size_t(b - 1)];
    });
    tabs.erase(std::unique(tabs.begin(), tabs.end()), tabs.end());
    const std::size_t first = sheet.heads.size();
    for (const int tab : tabs)
      sheet.heads.push_back({static_cast<int>(s), tab, column.tineX[std::size_t(tab - 1)], y});
    if (tabs.size() > 1)
      sheet.chords.emplace_back(first, sheet.heads.size() - 1);
    // A beat's line lies under the head of a step on it, through the step's span of rows.
    for (; length[s] > 0 && double(nextBeat) < at + length[s] - 1e-9; ++nextBeat)
      sheet.beats.push_back({nextBeat, sheet.columns.size() - 1,
                             y - static_cast<float>((double(nextBeat) - at) / length[s]) * rise[s],
                             nextBeat % bar == 0});
    // A rest adds no head but still advances both positions; a skip advances only the height.
    at += length[s];
    y -= rise[s];
  }
  sheet.width = sheet.columns.back().right + kMargin;
  sheet.height = staffTop + staffHeight + kLabelHeight + kMargin;
  return sheet;
}

std::string TabSheet::Svg() const {
  std::string out;
  const auto add = [&out](const std::string& text) { out += text; };
  add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + sheetNumber(width) + "\" height=\"" +
      sheetNumber(height) + "\" viewBox=\"0 0 " + sheetNumber(width) + " " + sheetNumber(height) +
      "\" font-family=\"sans-serif\">\n");
  add("<rect width=\"100%\" height=\"100%\" fill=\"" + svgColor(Colors::kPaper) + "\"/>\n");
  add("<text class=\"title\" x=\"" + sheetNumber(width / 2) + "\" y=\"" +
      sheetNumber(kMargin + 30) + "\" text-anchor=\"middle\" font-size=\"26\" fill=\"" +
      svgColor(Colors::kInk) + "\">" + sheetEscaped(title) + "</text>\n");
  for (const PageColumn& c : columns) {
    add("<rect class=\"board\" x=\"" + sheetNumber(c.left) + "\" y=\"" + sheetNumber(c.top) +
        "\" width=\"" + sheetNumber(c.right - c.left) + "\" height=\"" +
        sheetNumber(c.bottom - c.top) + "\" fill=\"" + svgColor(Colors::kBoard) + "\" stroke=\"" +
        svgColor(Colors::kBoardEdge) + "\"/>\n");
    for (const Beat& b : beats) {
      // `c` refers to the element itself, so comparing addresses tells whether the beat belongs to
      // this column.
      if (&columns[b.column] != &c)
        continue;
      const std::string y = sheetNumber(b.y);
      add(std::string("<line class=\"") + (b.bar ? "bar" : "beat") + "\" data-beat=\"" +
          std::to_string(b.index) + "\" x1=\"" + sheetNumber(c.left) + "\" y1=\"" + y + "\" x2=\"" +
          sheetNumber(c.right) + "\" y2=\"" + y + "\" stroke=\"" +
          svgColor(b.bar ? Colors::kBar : Colors::kBeat) + "\" stroke-width=\"" +
          (b.bar ? "2" : "1") + "\"/>\n");
    }
    for (std::size_t i = 0; i < c.tineX.size(); ++i) {
      const std::string x = sheetNumber(c.tineX[i]);
      add("<line class=\"tine\" data-tab=\"" + std::to_string(i + 1) + "\" x1=\"" + x + "\" y1=\"" +
          sheetNumber(c.top) + "\" x2=\"" + x + "\" y2=\"" + sheetNumber(c.bottom) +
          "\" stroke=\"" + svgColor(MarkedColumn(i) ? Colors::kMarkedTine : Colors::kTine) +
          "\" stroke-width=\"1.5\"/>\n");
      add("<text class=\"label\" x=\"" + x + "\" y=\"" + sheetNumber(c.bottom + 22) +
          "\" text-anchor=\"middle\" font-size=\"10\" fill=\"" + svgColor(Colors::kLabel) + "\">" +
          sheetEscaped(noteNames[i]) + "</text>\n");
    }
  }
  // Drawn after the boards and tines but before the heads, so the discs cover the ends of the
  // line.
  for (const auto& [first, last] : chords)
    add("<line class=\"chord\" x1=\"" + sheetNumber(heads[first].x) + "\" y1=\"" +
        sheetNumber(heads[first].y) + "\" x2=\"" + sheetNumber(heads[last].x) + "\" y2=\"" +
        sheetNumber(heads[last].y) + "\" stroke=\"" + svgColor(Colors::kInk) +
        "\" stroke-width=\"3\"/>\n");
  for (const Head& h : heads) {
    const std::string x = sheetNumber(h.x), y = sheetNumber(h.y);
    add("<g class=\"head\" data-step=\"" + std::to_string(h.step) + "\" data-tab=\"" +
        std::to_string(h.tab) + "\"><circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"" +
        sheetNumber(headRadius) + "\" fill=\"" + svgColor(Colors::kInk) + "\"/><text x=\"" + x +
        "\" y=\"" + sheetNumber(h.y + 4) + "\" text-anchor=\"middle\" font-size=\"11\" fill=\"" +
        svgColor(Colors::kHeadNumber) + "\">" + std::to_string(h.tab) + "</text></g>\n");
  }
  add("</svg>\n");
  return out;
}

} // namespace kalimba
