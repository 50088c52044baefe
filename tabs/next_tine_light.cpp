/*
 * Recolours the tines that the oldest active markers head for and gives the others their own
 * colour back. Each frame, onAfterFrame() groups markers by the frame they started in, as told by
 * startFrame(), and collects the tines of the first marker's group. It then repaints just the
 * tines whose state changed. lit_ and own_ must agree: own_[i] holds a tine's saved colour only
 * while lit_[i] is set.
 */
#include "tabs/next_tine_light.h"

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/data/component_types.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "tabs/tab_view.h"

namespace kalimba {

namespace {

MeshRenderer* tineRenderer(const NoteController& model, std::size_t tine) {
  NoteBehaviour* b = model.GetBehaviour(static_cast<int>(tine));
  return b ? b->object().getComponent<MeshRenderer>() : nullptr;
}

} // namespace

bool NextTineLight::lit(std::int32_t tine) const {
  return tine >= 0 && static_cast<std::size_t>(tine) < kMostTines &&
         lit_[static_cast<std::size_t>(tine)];
}

// After the frame's marker pass, so the markers started, arrived and removed in this frame
// are seen.
void NextTineLight::onAfterFrame() {
  NoteController* model = NoteController::ActiveInstance(world());
  if (model != model_.get()) {
    // Must come before model_ changes, since restore() repaints the tines of the model it still
    // points to.
    restore();
    model_ = model;
  }
  if (!model)
    return;
  // The markers of one step start in one frame and lead the list of active markers until the
  // last of them has gone.
  std::array<bool, kMostTines> next{};
  const TabView* first = TabView::ActiveTabViews(world()).first;
  const std::uint64_t step = first ? startFrame(*first) : 0;
  for (const TabView* v = first; v; v = v->nextActive())
    if (startFrame(*v) == step && v->IndexId >= 0 &&
        static_cast<std::size_t>(v->IndexId) < kMostTines)
      next[static_cast<std::size_t>(v->IndexId)] = true;
  for (std::size_t i = 0; i < kMostTines; ++i) {
    // Skipping unchanged tines also protects own_: saving again while lit would store the light's
    // colour as the tine's own.
    if (next[i] == lit_[i])
      continue;
    MeshRenderer* r = tineRenderer(*model, i);
    // lit_ is left as it was, so the change is tried again next frame.
    if (!r)
      continue;
    if (next[i]) {
      own_[i] = r->color;
      r->color = color;
    } else {
      r->color = own_[i];
    }
    lit_[i] = next[i];
  }
}

std::uint64_t NextTineLight::startFrame(const TabView& view) {
  Seen* slot = nullptr;
  for (Seen& s : seen_)
    if (s.view == &view) {
      slot = &s;
      break;
    }
  if (!slot) {
    slot = &seen_[nextSlot_];
    // Slots are taken over in rotation. A stored view pointer is only compared, never followed.
    nextSlot_ = (nextSlot_ + 1) % kMostMarkers;
    *slot = Seen{&view, 0, 0};
  }
  // A pooled marker that starts again has a new activation, so it gets a new start frame.
  if (slot->activation != view.activation()) {
    slot->activation = view.activation();
    slot->frame = world().time().frameCount;
  }
  return slot->frame;
}

void NextTineLight::onDisabled() {
  restore();
}

void NextTineLight::restore() {
  const NoteController* model = model_.get();
  for (std::size_t i = 0; i < kMostTines; ++i) {
    if (!lit_[i])
      continue;
    if (MeshRenderer* r = model ? tineRenderer(*model, i) : nullptr)
      r->color = own_[i];
    // Cleared even when the model or renderer is gone, so no stale colour is written later.
    lit_[i] = false;
  }
}

void NextTineLight::registerType() {
  ComponentTypes::add<NextTineLight>("NextTineLight").field("color", &NextTineLight::color);
}

} // namespace kalimba
