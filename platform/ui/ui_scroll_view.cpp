/*
 * Scrolls a vertical list by whole rows. `first_` is the index of the row at the top; the wheel, a
 * drag and the keys all move it through scrollTo, which clamps it and places the rows again.
 * `rows_` is gathered from the view's children at the start of each frame's work and again on a
 * refresh, and the index-based methods rely on it being current. Rows outside the view are placed
 * as well, and clips() tells which ones stick out.
 */
#include "platform/ui/ui_scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/data/component_types.h"
#include "platform/input/input.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_events.h"
#include "platform/ui/ui_root.h"
#include "platform/ui/ui_selection.h"

namespace kalimba {

namespace {

const UiRect* rectOf(const SceneObject& o) {
  return o.getComponent<UiRect>();
}

} // namespace

void UiScrollView::registerType() {
  auto table = ComponentTypes::add<UiScrollView>("UiScrollView");
  UiRect::declareFields(table)
      .field("rowHeight", &UiScrollView::rowHeight)
      .field("rowGap", &UiScrollView::rowGap)
      .field("uprightRowHeight", &UiScrollView::uprightRowHeight);
}

// A square area counts as upright. Without a root the area is empty and rowHeight applies.
float UiScrollView::height() const {
  UiRoot* r = root();
  const Rect area = r ? r->area() : Rect{};
  const bool upright = area.height > 0 && area.width <= area.height;
  return upright && uprightRowHeight > 0 ? uprightRowHeight : rowHeight;
}

int UiScrollView::shownRows() const {
  const float p = pitch();
  if (p <= 0)
    return 0;
  // The last row needs no gap below it, so one gap is added to the height: with a pitch of 65 and
  // a gap of 5, a view 320 high holds 325 / 65 = 5 rows. The small addition keeps a quotient
  // rounded just under a whole number from losing a row.
  return std::max(0, static_cast<int>(std::floor((rect().height + rowGap) / p + 1e-3f)));
}

void UiScrollView::scrollTo(int index) {
  // With 10 rows and 4 shown the last possible first row is 6; when all rows fit it is 0.
  const int last = std::max(0, rowCount() - shownRows());
  first_ = std::clamp(index, 0, last);
  layOutRows();
}

// Scrolls no further than needed: a row above the view becomes the top one, a row below it the
// last one shown. With 4 shown, row 7 makes row 4 the first.
void UiScrollView::show(const SceneObject& row) {
  const int index = rowOf(&row);
  if (index < 0)
    return;
  if (index < first_)
    scrollTo(index);
  else if (index >= first_ + shownRows())
    scrollTo(index - shownRows() + 1);
}

bool UiScrollView::clips(const SceneObject& o) {
  const SceneObject* parent = o.parent();
  const auto* view = parent ? parent->getComponent<UiScrollView>() : nullptr;
  const UiRect* row = view && view->isActiveAndEnabled() ? rectOf(o) : nullptr;
  if (!row)
    return false;
  // Half a unit of tolerance, so rounding doesn't mark a row that just fits as sticking out.
  constexpr float kSlack = 0.5f;
  const Rect r = row->rect(), v = view->rect();
  return r.y < v.y - kSlack || r.yMax() > v.yMax() + kSlack;
}

void UiScrollView::gatherRows() {
  rows_.clear();
  for (std::size_t i = 0; i < object().childCount(); ++i) {
    SceneObject* child = object().child(i);
    // Children switched off are left out and so take up no space in the list.
    if (child->activeSelf() && rectOf(*child))
      rows_.push_back(child);
  }
}

// Climbs from `o` to the view's direct child, so a button deep inside a row finds that row. Gives
// -1 for null, for an object outside the view and for a child that isn't among the gathered rows.
int UiScrollView::rowOf(const SceneObject* o) const {
  for (; o; o = o->parent()) {
    if (o->parent() == &object()) {
      const auto it = std::find(rows_.begin(), rows_.end(), o);
      return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
    }
  }
  return -1;
}

// Each row's rectangle is the view's to set: a row a pitch below the one before, the first shown
// at the top.
void UiScrollView::layOutRows() {
  // The view must be stamped for this frame before its rows are laid out. Otherwise a row would
  // refresh the view as its stale anchor parent, and that refresh would gather and lay out the
  // rows again inside this loop.
  if (!anchored() || anchoredFrame() != world().time().frameCount)
    updateAnchors();
  const float step = pitch(), tall = height();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    auto* r = rows_[i]->getComponent<UiRect>();
    // With a pitch of 65 and `first_` 2, row 3 has its top at -65 and row 1 at 65, above the view.
    // The index is made signed first so that earlier rows come out above.
    const float top = -static_cast<float>(static_cast<int>(i) - first_) * step;
    r->anchorMin = {0, 1};
    r->anchorMax = {1, 1};
    r->offsetMin = {0, top - tall};
    r->offsetMax = {0, top};
    layOutSubtree(*rows_[i]);
  }
}

void UiScrollView::onRefresh() {
  gatherRows();
  // Rows may have gone since the last scroll, so the first row is brought back into range before
  // placing.
  first_ = std::clamp(first_, 0, std::max(0, rowCount() - shownRows()));
  layOutRows();
}

void UiScrollView::onAfterFrame() {
  // Calls the steps directly rather than through Refresh, so the rows are placed even at alpha 0.
  updateAnchors();
  onRefresh();
}

// A stroke of the mouse or of a finger (not the mouse's own copy of its stroke) that starts on
// the view drags it until it lifts.
void UiScrollView::drag() {
  const Input& input = world().state<Input>();
  const Rect area = screenRect();
  if (stroke_ == kNoStroke) {
    // Only a fresh press starts a stroke: one that began outside and moved in while held doesn't.
    if (input.pointerHeld() && !wasHeld_ && area.Contains(input.pointerPosition())) {
      stroke_ = kMouseStroke;
      pressY_ = input.pointerPosition().y;
    }
    for (const Touch& t : input.touches())
      if (stroke_ == kNoStroke && !t.fromPointer && t.phase == TouchPhase::Began &&
          area.Contains(t.position)) {
        stroke_ = t.fingerId;
        pressY_ = t.position.y;
      }
    // Follows `first_` until a stroke starts, then stays as the row the drag is measured from.
    pressFirst_ = first_;
  }
  wasHeld_ = input.pointerHeld();
  // Stays false when the finger is no longer among the touches, which ends the stroke too.
  bool held = false;
  float y = 0;
  if (stroke_ == kMouseStroke) {
    held = input.pointerHeld();
    y = input.pointerPosition().y;
  } else if (stroke_ != kNoStroke) {
    for (const Touch& t : input.touches())
      if (!t.fromPointer && t.fingerId == stroke_) {
        held = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
        y = t.position.y;
      }
  }
  if (!held) {
    stroke_ = kNoStroke;
    dragging_ = false;
    return;
  }
  const UiRoot* r = root();
  // Pointer positions are in pixels, so the pitch is scaled: 65 units at scale 1.5 are 97.5
  // pixels.
  const float step = pitch() * (r ? r->scale() : 1.0f);
  // Up the screen (y grows) pulls the later rows into view.
  const float moved = y - pressY_;
  // Up to half a row of movement still counts as a click. Past that the pending clicks are
  // cancelled, so lifting doesn't press the row under the pointer.
  if (!dragging_ && std::abs(moved) > step * 0.5f) {
    dragging_ = true;
    UiEvents::install(world()).cancelClicks();
  }
  // Measured from the press, not from the last frame, so rounding doesn't add up: 150 pixels at
  // 97.5 a row is 1.54, which rounds to 2 rows.
  if (dragging_ && step > 0)
    scrollTo(pressFirst_ + static_cast<int>(std::lround(moved / step)));
}

void UiScrollView::keys() {
  const Input& input = world().state<Input>();
  UiSelection& selection = world().state<UiSelection>();
  const SceneObject* focused = selection.selected();
  const int at = rowOf(focused);
  // Keys are left alone while something outside the rows is selected. With nothing selected they
  // enter the list.
  if ((focused && at < 0) || rows_.empty())
    return;
  // At least one, so the page keys move even when no whole row fits.
  const int shown = std::max(1, shownRows());
  int to = at;
  if (input.keyDown(Key::DownArrow))
    to = at < 0 ? first_ : at + 1;
  else if (input.keyDown(Key::UpArrow))
    to = at < 0 ? first_ + shown - 1 : at - 1;
  else if (input.keyDown(Key::PageDown))
    to = (at < 0 ? first_ : at) + shown;
  else if (input.keyDown(Key::PageUp))
    to = (at < 0 ? first_ : at) - shown;
  else if (input.keyDown(Key::Home))
    to = 0;
  else if (input.keyDown(Key::End))
    to = rowCount() - 1;
  else
    return;
  // Stepping past either end stays on the end row instead of wrapping round.
  to = std::clamp(to, 0, rowCount() - 1);
  SceneObject& row = *rows_[static_cast<std::size_t>(to)];
  selection.change(&row);
  show(row);
}

void UiScrollView::onFrame() {
  // Comes first because the scrolling, dragging and keys below count and index the rows.
  gatherRows();
  const Input& input = world().state<Input>();
  if (input.wheel() != 0 && screenRect().Contains(input.pointerPosition())) {
    // Parts of a notch are saved up: three turns of 0.4 make 1.2, which scrolls one row and keeps
    // 0.2.
    wheel_ += input.wheel();
    const float notches = std::trunc(wheel_);
    wheel_ -= notches;
    // The wheel turned away from the user goes back up the list.
    scrollTo(first_ - static_cast<int>(notches));
  }
  drag();
  keys();
}

} // namespace kalimba
