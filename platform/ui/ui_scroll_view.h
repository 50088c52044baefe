#pragma once

#include <vector>

#include "platform/ui/ui_rect.h"

namespace kalimba {

class SceneObject;

// A list longer than its space: the child objects with a UiRect are its rows, laid out from its
// top down in child order, `rowHeight` units tall with `rowGap` between them and as wide as the
// view; an inactive child takes no row. The view shows the whole rows that fit, from row first()
// on, and clips the others: they are not drawn, not hit and not reported (clips()).
//
// It scrolls by whole rows, so no row is ever cut in half:
// - the mouse wheel over it, a row a notch;
// - a drag of the mouse or a finger that starts on it, a row for each row's height moved; the
//   press that started the drag clicks nothing;
// - the keys, while the focus (UiSelection) is on one of its rows or on nothing: Up and Down
//   move the focus to the row before or after, Page Up and Page Down by the rows shown, Home and
//   End to the first and the last; the focused row is scrolled into view.
// The view lays out its rows every frame after the frame's work, so rows that a screen fills in
// its frame work are in place in the same frame's picture. Main thread only.
class UiScrollView : public UiRect {
public:
  static void registerType();

  float rowHeight = 40;
  float rowGap = 6;
  // The rows' height on square and upright shapes of the root, where a unit is fewer pixels (the
  // root puts its units across the short side); 0: rowHeight.
  float uprightRowHeight = 0;

  // The index (among the active rows) of the first row shown.
  int first() const { return first_; }
  // The active rows, and how many of them fit.
  int rowCount() const { return static_cast<int>(rows_.size()); }
  int shownRows() const;
  // Scrolls so row `index` (clamped to the rows there are) is the first shown, or as near as the
  // end of the list allows; lays the rows out again.
  void scrollTo(int index);
  // Scrolls as little as shows `row`, when it is one of the rows.
  void show(const SceneObject& row);

  // Whether `o` is a row of a scroll view lying outside it, hidden by it.
  static bool clips(const SceneObject& o);

protected:
  void onFrame() override;
  void onAfterFrame() override;
  void onRefresh() override;

private:
  void gatherRows();
  void layOutRows();
  int rowOf(const SceneObject* o) const;
  float height() const; // of a row, on the root's shape
  float pitch() const { return height() + rowGap; }
  void drag();
  void keys();

  std::vector<SceneObject*> rows_; // the active rows of the frame, in order
  int first_ = 0;
  float wheel_ = 0; // notches turned and not yet a row
  static constexpr int kNoStroke = -2, kMouseStroke = -1;
  bool wasHeld_ = false;
  int stroke_ = kNoStroke; // what went down on the view and is held: the mouse or a finger's id
  bool dragging_ = false;
  float pressY_ = 0;
  int pressFirst_ = 0;
};

} // namespace kalimba
