#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kalimba {

class Tabs;

// A tab song drawn as the tablature kalimba players read: one column per tine, laid out as on
// the instrument (tab 1, the longest tine, in the middle, then alternately left and right),
// time running upward from the bottom, a note head with its tab number on its tine's column,
// the heads of a chord on one row. A long song continues in further columns of the page, left
// to right. Sizes in pixels, y downward as in SVG and pictures.
struct TabSheet {
  // The sheet's colours as 0xRRGGBB, the same in the SVG and in the picture.
  struct Colors {
    static constexpr int kPaper = 0xFBF7EF, kBoard = 0xF1E4CC, kBoardEdge = 0xB89A6A;
    static constexpr int kTine = 0x8C7B66, kMarkedTine = 0xC0504D, kLabel = 0x5A4630;
    static constexpr int kInk = 0x3A2A1A, kHeadNumber = 0xFFFFFF;
    static constexpr int kBeat = 0xDCC9A8, kBar = 0x9C7F55;
  };
  // Every third column is marked, as tines are on the instrument.
  static bool MarkedColumn(std::size_t tineIndex) { return tineIndex % 3 == 2; }

  struct Head {
    int step = 0;
    int tab = 0;
    float x = 0, y = 0;
  };
  // One column of the page: its tines' x by tab (index 0 is tab 1), and its steps' top and bottom.
  struct PageColumn {
    std::vector<float> tineX;
    float left = 0, right = 0, top = 0, bottom = 0;
  };

  std::string title;
  std::vector<std::string> noteNames; // by tab, for the column labels
  float width = 0, height = 0;
  float headRadius = 9;
  std::vector<PageColumn> columns;
  std::vector<Head> heads; // in step order, a chord's from left to right
  // Chords: the first and last head of each, for the line that joins them.
  std::vector<std::pair<std::size_t, std::size_t>> chords;
  // The beats across their column, a beat being one default step of song time; the first beat of
  // each bar (the song's barBeats()) is a bar line.
  struct Beat {
    int index = 0;
    std::size_t column = 0;
    float y = 0;
    bool bar = false;
  };
  std::vector<Beat> beats;

  // Lays a song out on pages up to `maxHeight` tall. Tab numbers past the model wrap as the
  // player does (Tabs::TineOfTab); a skip step takes half a row, others rows by their length in
  // default steps.
  static TabSheet Layout(const Tabs& song, float maxHeight = 1000);

  // The sheet as an SVG document: the title, the beats and bars (lines of class "beat" and
  // "bar", data-beat), the tine columns (class "tine", data-tab), and a group of class "head"
  // (data-step, data-tab) per note head: its circle and its number.
  std::string Svg() const;
};

} // namespace kalimba
