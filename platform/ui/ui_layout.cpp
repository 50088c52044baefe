/*
 * Turns one frame's draw list into the list of things a user sees on screen. uiLayoutOf walks the
 * quads and texts in draw order and keeps one element per owning object, found again through a map
 * from object to index, so later drawing by the same object adds to its element. Text on a
 * control's own label goes into the control's element, which works because the control's quad
 * comes earlier in the order.
 */
#include "platform/ui/ui_layout.h"

#include <algorithm>
#include <unordered_map>

#include "platform/scene/scene_object.h"
#include "platform/ui/ui_batch.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_draw_list.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_interactive.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_sprite.h"

namespace kalimba {

namespace {

std::string objectPath(const SceneObject& o) {
  std::string path = o.name();
  for (const SceneObject* p = o.parent(); p; p = p->parent())
    path = p->name() + "/" + path;
  return path;
}

bool takesThePointer(const SceneObject& o) {
  for (std::size_t i = 0; i < o.componentCount(); ++i)
    if (const auto* c = dynamic_cast<const UiInteractive*>(&o.component(i));
        c && c->isActiveAndEnabled())
      return true;
  return false;
}

// The order of the tests matters: a UiInput is itself a UiInteractive, so testing for the pointer
// first would report it as a button. A disabled input is still an Input here, though
// takesThePointer may be false for it.
UiLayoutElement::Kind elementKindOf(const SceneObject& o, bool drawsText) {
  if (o.getComponent<UiInput>())
    return UiLayoutElement::Kind::Input;
  if (takesThePointer(o))
    return UiLayoutElement::Kind::Button;
  if (drawsText)
    return UiLayoutElement::Kind::Label;
  const UiSprite* s = o.getComponent<UiSprite>();
  return s && !s->image.empty() ? UiLayoutElement::Kind::Image : UiLayoutElement::Kind::Panel;
}

// An `a` with no width and no height means nothing has been gathered yet, so `b` is taken whole;
// uniting with it would stretch the result to the empty rectangle's corner.
Rect uniteRects(const Rect& a, const Rect& b) {
  if (a.width <= 0 && a.height <= 0)
    return b;
  return Rect::MinMax(std::min(a.xMin(), b.xMin()), std::min(a.yMin(), b.yMin()),
                      std::max(a.xMax(), b.xMax()), std::max(a.yMax(), b.yMax()));
}

} // namespace

const char* nameOf(UiLayoutElement::Kind kind) {
  switch (kind) {
  case UiLayoutElement::Kind::Button:
    return "button";
  case UiLayoutElement::Kind::Label:
    return "label";
  case UiLayoutElement::Kind::Input:
    return "input";
  case UiLayoutElement::Kind::Panel:
    return "panel";
  case UiLayoutElement::Kind::Image:
    return "image";
  }
  return "panel";
}

std::vector<UiLayoutElement> uiLayoutOf(const UiDrawList& list, const UiBatch& batch) {
  const std::vector<Rect>& textInk = batch.textInk();
  std::vector<UiLayoutElement> out;
  std::unordered_map<const SceneObject*, std::size_t> at;
  // The reference returned points into `out` and lasts only until the next element is added.
  // `drawsText` counts only on an object's first drawing, since the kind is then fixed.
  auto elementFor = [&](const SceneObject* o, bool drawsText) -> UiLayoutElement& {
    if (auto it = at.find(o); it != at.end())
      return out[it->second];
    // The size before the push is the index the new element gets.
    at.emplace(o, out.size());
    UiLayoutElement e;
    e.object = o;
    e.name = objectPath(*o);
    e.kind = elementKindOf(*o, drawsText);
    e.interactive = takesThePointer(*o);
    out.push_back(std::move(e));
    return out.back();
  };
  for (const UiDrawItem& item : list.order) {
    if (item.kind == UiDrawItem::Quad) {
      const UiDrawQuad& q = list.quads[item.index];
      if (!q.owner || q.color.a <= 0)
        continue;
      UiLayoutElement& e = elementFor(q.owner, false);
      e.rect = uniteRects(e.rect, q.rect);
      continue;
    }
    const UiDrawText& t = list.texts[item.index];
    if (!t.owner || t.color.a <= 0)
      continue;
    // A control's own label (an input's, or the face of a button) is its text; the control was
    // drawn before it. A caption beside it is a label of its own.
    const SceneObject* parent = t.owner->parent();
    // The parent is in the map only if it has already drawn something visible. Text on a control
    // that drew nothing becomes an element of its own.
    bool ofControl = parent && at.count(parent) && takesThePointer(*parent);
    if (ofControl) {
      // An input names its label, so the two are compared directly. For other controls the centre
      // of the text box decides: a box at x 100, 40 wide, belongs if x 120 (and its middle height)
      // is inside the control's quads so far.
      if (const UiInput* input = parent->getComponent<UiInput>())
        ofControl = input->label.get() == t.owner->getComponent<UiLabel>();
      else
        ofControl = out[at[parent]].rect.Contains(
            {t.box.x + t.box.width * 0.5f, t.box.y + t.box.height * 0.5f});
    }
    UiLayoutElement& e = ofControl ? out[at[parent]] : elementFor(t.owner, true);
    // A control's rectangle covers its quads only, so a long text doesn't widen it.
    if (!ofControl)
      e.rect = uniteRects(e.rect, t.box);
    e.text += batch.drawnText(list, item.index);
    // Ink is looked up by text index. Ink without width is left out, as its position would
    // otherwise stretch the union.
    if (item.index < textInk.size() && textInk[item.index].width > 0)
      e.textRect = uniteRects(e.textRect, textInk[item.index]);
  }
  return out;
}

} // namespace kalimba
