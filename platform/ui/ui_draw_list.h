#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/math/vector.h"
#include "platform/ui/ui_text_align.h"

namespace kalimba {

class SceneObject;
class World;

// A filled rectangle or a sprite frame, in screen pixels, origin bottom left.
struct UiDrawQuad {
  Rect rect;
  Color color;               // the effective alpha already multiplied in
  std::string_view image;    // empty: flat colour; else a PNG path relative to the content folder
  int frame = 0, frames = 1; // a sprite sheet: `frames` equal cells laid out left to right
  const SceneObject* owner = nullptr; // the element it draws, for reports of what is shown
};

// One line of text.
struct UiDrawText {
  Vector2 anchor;    // pixels; the point on the baseline the alignment refers to
  int pixelSize = 0; // font size x root scale, rounded: the cap height in pixels
  UiTextAlign align = UiTextAlign::Left;
  Color color;                         // alpha multiplied in
  std::uint32_t first = 0, length = 0; // bytes in UiDrawList::textBytes
  int caret = -1; // byte offset of the caret (in this text) when this is a focused input, else -1
  int selectionEnd = -1; // with a caret: the selected text's other end; -1: none is selected
  Rect box;              // the label's rectangle in pixels
  const SceneObject* owner = nullptr;
};

// Which list an item is in, and where, in draw order.
struct UiDrawItem {
  enum Kind { Quad, Text } kind;
  std::uint32_t index;
};

// What the UI of a world draws in one frame, for the renderer. Image names point into the
// sprites' own strings: read the list within the frame it was built in.
class UiDrawList {
public:
  std::vector<UiDrawQuad> quads;
  std::vector<UiDrawText> texts;
  std::vector<UiDrawItem> order;
  std::string textBytes;

  // Empties the lists, keeping their capacity.
  void clear();
  std::string_view text(const UiDrawText& t) const {
    return std::string_view(textBytes).substr(t.first, t.length);
  }
};

// The frame drawn inside the edges of a list's focused row (a row of a UiScrollView that is the
// selected object), right after its sprite.
inline constexpr Color kUiFocusFrame{1, 1, 1, 1};

// Fills the list with every shown UI element of the world's UI roots, in draw order (roots by
// sortOrder, then each root's hierarchy in depth-first order, an object before its children);
// leaves out elements whose effective alpha is 0 or less, or whose object is inactive, and
// labels that are not visible or have no text (unless they show a caret). No allocation once warm.
// Main thread only.
void buildUiDrawList(World& world, UiDrawList& out);

} // namespace kalimba
