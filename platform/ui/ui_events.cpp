#include "platform/ui/ui_events.h"

#include <exception>
#include <string>

#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/render_pass.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_root.h"
#include "platform/ui/ui_scroll_view.h"
#include "platform/ui/ui_selection.h"

namespace kalimba {

namespace {

// A failing handler is logged and the rest of the frame's input still goes out.
template <class F> void guarded(const char* what, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::error(std::string(what) + " handler failed: " + e.what());
  } catch (...) {
    Log::error(std::string(what) + " handler failed");
  }
}

// Every live component of the object, in its order; ones added meanwhile wait for the next event.
template <class F> void deliver(SceneObject& o, const char* what, F&& fn) {
  const Handle<SceneObject> alive(o);
  const std::size_t n = o.componentCount();
  for (std::size_t i = 0; i < n && alive && i < o.componentCount(); ++i) {
    Component& c = o.component(i);
    if (c.isActiveAndEnabled())
      guarded(what, [&] { fn(c); });
  }
}

bool takesPointer(const SceneObject& o) {
  for (std::size_t i = 0; i < o.componentCount(); ++i)
    if (const auto* c = dynamic_cast<const UiInteractive*>(&o.component(i));
        c && c->isActiveAndEnabled())
      return true;
  return false;
}

// The last (topmost) match in depth-first order under `o`, panels' alpha carried down.
void hitWalk(const SceneObject& o, float panelAlpha, Vector2 at, float scale, UiRect*& hit) {
  if (!o.activeInHierarchy() || UiScrollView::clips(o))
    return;
  float below = panelAlpha;
  if (const UiPanel* p = o.getComponent<UiPanel>())
    below *= p->alpha;
  if (below <= 0)
    return;
  if (takesPointer(o)) {
    if (auto* r = o.getComponent<UiRect>(); r && r->isActiveAndEnabled()) {
      const float alpha = (dynamic_cast<UiPanel*>(r) ? panelAlpha : below) * r->alpha;
      const Rect px = r->rect();
      const Rect screen{px.x * scale, px.y * scale, px.width * scale, px.height * scale};
      if (alpha > 0 && screen.Contains(at))
        hit = r;
    }
  }
  for (std::size_t i = 0; i < o.childCount(); ++i)
    hitWalk(*o.child(i), below, at, scale, hit);
}

} // namespace

UiEvents& UiEvents::install(World& world) {
  UiEvents& events = world.state<UiEvents>();
  if (!events.world_) {
    events.world_ = &world;
    world.state<Input>().setFilter(world, &events);
  }
  return events;
}

UiRect* UiEvents::hitTest(Vector2 screen) {
  UiRoot::roots(*world_, roots_);
  UiRect* hit = nullptr;
  for (UiRoot* root : roots_)
    hitWalk(root->object(), 1.0f, screen, root->scale(), hit);
  return hit;
}

UiEvents::Press* UiEvents::press(int pointer) {
  for (int i = 0; i < pressCount_; ++i)
    if (presses_[static_cast<std::size_t>(i)].pointer == pointer)
      return &presses_[static_cast<std::size_t>(i)];
  return nullptr;
}

void UiEvents::down(int pointer, Vector2 at, bool& overUi) {
  Press* p = press(pointer);
  if (!p) {
    if (pressCount_ == static_cast<int>(presses_.size()))
      return; // more pointers than the frame can hold
    p = &presses_[static_cast<std::size_t>(pressCount_++)];
  }
  *p = Press{pointer, false, {}};

  SceneObject* target = nullptr;
  if (UiRect* hit = hitTest(at)) {
    target = &hit->object();
    p->overUi = true;
    p->down = target;
  } else if (Camera* camera = kalimba::mainCamera(*world_)) {
    RaycastHit hits[1];
    const Ray ray = camera->ScreenPointToRay(at);
    if (world_->state<Physics>().Raycast(ray, hits, camera->farClipPlane) > 0 && hits[0].volume)
      target = &hits[0].volume->object();
  }
  overUi = p->overUi;

  // The field being left hears of it before anything the pointer lands on reacts.
  const Handle<SceneObject> keep(target);
  world_->state<UiSelection>().change(target);
  if (SceneObject* t = keep.get())
    deliver(*t, "pointer-down", [](Component& c) { c.onPointerDown(); });
}

void UiEvents::up(int pointer, Vector2 at, bool click) {
  Press* p = press(pointer);
  if (!p)
    return;
  const Handle<SceneObject> downOn = p->down;
  *p = presses_[static_cast<std::size_t>(--pressCount_)];
  if (!click || !downOn)
    return;
  UiRect* hit = hitTest(at);
  if (hit && &hit->object() == downOn.get())
    deliver(hit->object(), "click", [](Component& c) { c.onClick(); });
}

void UiEvents::cancelClicks() {
  for (int i = 0; i < pressCount_; ++i)
    presses_[static_cast<std::size_t>(i)].down.reset();
}

void UiEvents::filter(InputFrame& frame) {
  // The mouse.
  if (frame.pointerHeld && !mouseHeld_) {
    bool over = false;
    down(kMouse, frame.pointerPosition, over);
  } else if (!frame.pointerHeld && mouseHeld_) {
    up(kMouse, frame.pointerPosition, true);
  }
  mouseHeld_ = frame.pointerHeld;
  const Press* mouse = press(kMouse);
  if (mouse)
    mouseOverUi_ = mouse->overUi;
  frame.pointerOverUi = frame.pointerHeld && mouse && mouse->overUi;

  // Each finger.
  for (int i = 0; i < frame.touchCount; ++i) {
    Touch& t = frame.touches[static_cast<std::size_t>(i)];
    // The pointer's own stroke was offered as the pointer: offering it again would press and
    // click twice. It ends in the frame the button comes up or later, so it keeps what the
    // pointer's last press landed on.
    if (t.fromPointer) {
      t.overUi = mouseOverUi_;
      continue;
    }
    if (t.phase == TouchPhase::Began) {
      bool over = false;
      down(t.fingerId, t.position, over);
      t.overUi = over;
      continue;
    }
    const Press* p = press(t.fingerId);
    t.overUi = p && p->overUi;
    if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled)
      up(t.fingerId, t.position, t.phase == TouchPhase::Ended);
  }

  // Keys go to the selected input.
  if (frame.text.empty() && frame.pasted.empty())
    return;
  const UiSelection* selection = world_->findState<UiSelection>();
  SceneObject* selected = selection ? selection->selected() : nullptr;
  UiInput* input = selected ? selected->getComponent<UiInput>() : nullptr;
  if (!input || !input->isActiveAndEnabled())
    return;
  const Handle<UiInput> alive(input);
  if (!frame.pasted.empty())
    guarded("paste", [&] { input->Paste(frame.pasted); });
  if (alive && !frame.text.empty())
    guarded("typing", [&] { input->Type(frame.text); });
}

} // namespace kalimba
