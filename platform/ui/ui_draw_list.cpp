/*
 * Flattens the UI trees of a world into quads and texts in screen pixels, plus one order list that
 * says how the two interleave. The build first works out from the selection which input shows a
 * caret and which list row gets a frame, then walks the tree of each root. The walk carries the
 * product of panel alphas downwards, and hands sprites and labels to the step that converts them
 * to pixels. Text bytes share one buffer, and each text refers to its part by offset and length.
 */
#include "platform/ui/ui_draw_list.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_root.h"
#include "platform/ui/ui_scroll_view.h"
#include "platform/ui/ui_selection.h"
#include "platform/ui/ui_sprite.h"

namespace kalimba {

void UiDrawList::clear() {
  quads.clear();
  texts.clear();
  order.clear();
  textBytes.clear();
}

namespace {

// Kept as world state so the vector of roots holds on to its capacity from one frame to the next.
struct DrawScratch {
  std::vector<UiRoot*> roots;
};

struct Builder {
  UiDrawList& out;
  float scale;
  const UiInput* focused; // the selected input, which shows its caret
  const SceneObject* row; // the selected row of a list, which shows a frame

  Rect pixels(const Rect& r) const {
    return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
  }
  static Color faded(Color c, float alpha) {
    c.a *= alpha;
    return c;
  }

  void sprite(const UiSprite& s, float alpha) {
    const Rect r = pixels(s.rect());
    // The index is the size before the push, so the order entry has to be added before its quad.
    out.order.push_back({UiDrawItem::Quad, static_cast<std::uint32_t>(out.quads.size())});
    out.quads.push_back({r, faded(s.color, alpha), s.image, s.frame, s.frames, &s.object()});
    if (&s.object() != row)
      return;
    // A frame inside the row's edges, so the keys show where the focus went.
    const float w = std::max(2.0f, std::round(2 * scale));
    // Bottom, top, left, right. The sides leave out the corners, which the bottom and top already
    // cover, so a translucent frame does not blend twice there. The width w is 3 pixels at scale
    // 1.5, and stays at 2 when the scale is 0.5.
    const Rect edges[] = {{r.x, r.y, r.width, w},
                          {r.x, r.yMax() - w, r.width, w},
                          {r.x, r.y + w, w, r.height - 2 * w},
                          {r.xMax() - w, r.y + w, w, r.height - 2 * w}};
    for (const Rect& e : edges) {
      out.order.push_back({UiDrawItem::Quad, static_cast<std::uint32_t>(out.quads.size())});
      out.quads.push_back({e, faded(kUiFocusFrame, alpha), {}, 0, 1, &s.object()});
    }
  }

  void label(const UiLabel& l, float alpha) {
    const std::string_view text = l.text;
    // The caret comes from the input but indexes the label's text, which can be set separately, so
    // it is held within that text. -1 means this label belongs to no focused input.
    const int caret = focused && focused->label.get() == &l
                          ? std::min(focused->displayCaret(), static_cast<int>(text.size()))
                          : -1;
    if (!l.visible || (text.empty() && caret < 0))
      return;
    const Rect r = pixels(l.rect());
    const int size = static_cast<int>(std::lround(static_cast<float>(l.fontSize) * scale));
    float x = r.xMin();
    if (l.alignment == UiTextAlign::Center)
      x = r.x + r.width * 0.5f;
    else if (l.alignment == UiTextAlign::Right)
      x = r.xMax();
    // Capitals centred on the rectangle: their cap height is the pixel size.
    const float baseline = r.y + r.height * 0.5f - static_cast<float>(size) * 0.5f;
    UiDrawText t;
    t.anchor = {x, baseline};
    t.pixelSize = size;
    t.align = l.alignment;
    t.color = faded(l.color, alpha);
    // Taken before the bytes are appended, so it is where this text starts. An offset stays good
    // when the buffer grows and moves, where a view would not.
    t.first = static_cast<std::uint32_t>(out.textBytes.size());
    t.length = static_cast<std::uint32_t>(text.size());
    t.caret = caret;
    if (caret >= 0 && focused->hasSelection())
      t.selectionEnd = std::min(focused->displayAnchor(), static_cast<int>(text.size()));
    t.box = r;
    t.owner = &l.object();
    out.textBytes.append(text);
    out.order.push_back({UiDrawItem::Text, static_cast<std::uint32_t>(out.texts.size())});
    out.texts.push_back(t);
  }

  // `panelAlpha`: the product of the alphas of the panels above `o`.
  void walk(const SceneObject& o, float panelAlpha) {
    if (!o.activeInHierarchy() || UiScrollView::clips(o))
      return;
    // A panel's alpha affects its own object's sprites and labels as well as the children: a
    // sprite of alpha 0.5 on a panel of 0.5 is drawn at 0.25.
    float below = panelAlpha;
    if (const UiPanel* p = o.getComponent<UiPanel>())
      below *= p->alpha;
    if (below <= 0)
      return; // a hidden panel hides everything on it
    for (std::size_t i = 0; i < o.componentCount(); ++i) {
      const Component& c = o.component(i);
      if (!c.isActiveAndEnabled())
        continue;
      if (const auto* s = dynamic_cast<const UiSprite*>(&c)) {
        if (const float a = below * s->alpha; a > 0)
          sprite(*s, a);
      } else if (const auto* l = dynamic_cast<const UiLabel*>(&c)) {
        if (const float a = below * l->alpha; a > 0)
          label(*l, a);
      }
    }
    for (std::size_t i = 0; i < o.childCount(); ++i)
      walk(*o.child(i), below);
  }
};

} // namespace

void buildUiDrawList(World& world, UiDrawList& out) {
  out.clear();
  std::vector<UiRoot*>& roots = world.state<DrawScratch>().roots;
  UiRoot::roots(world, roots);
  const UiSelection* selection = world.findState<UiSelection>();
  const SceneObject* selected = selection ? selection->selected() : nullptr;
  const UiInput* focused = selected ? selected->getComponent<UiInput>() : nullptr;
  if (focused && !focused->isActiveAndEnabled())
    focused = nullptr;
  // Only a direct child of an enabled scroll view counts as a row; something selected deeper
  // inside a row gets no frame.
  const SceneObject* parent = selected ? selected->parent() : nullptr;
  const auto* list = parent ? parent->getComponent<UiScrollView>() : nullptr;
  const SceneObject* row = list && list->isActiveAndEnabled() ? selected : nullptr;
  for (UiRoot* root : roots) {
    Builder b{out, root->scale(), focused, row};
    b.walk(root->object(), 1.0f);
  }
}

} // namespace kalimba
