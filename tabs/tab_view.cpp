/*
 * Moves a marker from a point out along its tine to the tine's end, and keeps the active markers
 * in a list linked through the markers themselves. StartView fills in the path and activates the
 * object; activation resets the clocks and appends the marker to the list. OnUpdate then advances
 * it until arrival, where it is deactivated or held for the user. Deactivation first runs the
 * completion handlers, then takes the marker off the list, so handlers still see it listed.
 */
#include "tabs/tab_view.h"

#include <cmath>
#include <utility>

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/data/component_types.h"
#include "platform/math/mathf.h"
#include "platform/scene/world.h"
#include "tabs/tabs_controller.h"

namespace kalimba {

TabView::ActiveList& TabView::ActiveTabViews(kalimba::World& world) {
  return world.state<ActiveList>();
}

void TabView::StartView(TabsController& player, SceneObject* start, SceneObject* end, float d,
                        std::int32_t tine) {
  // `d` must not be zero, because OnUpdate divides by it.
  controller = &player;
  startPosition = start;
  destination = end;
  duration = d;
  _block = &player.Block();
  rendererNode = renderer ? &renderer->object() : nullptr;
  IndexId = tine;
  InLine = false;
  _maxLength = 0;
  // The first tine's length serves every marker, so markers start equally far from their ends
  // whatever their own tine's length. Without an active model it stays 0 and the marker starts at
  // its destination.
  if (NoteController* active = NoteController::ActiveInstance(world()))
    if (NoteBehaviour* first = active->GetBehaviour(0))
      _maxLength = first->BoneLength();
  // Activation comes after the path is set, because onEnabled places the marker from it.
  object().setActive(true);
  if (renderer)
    renderer->setEnabled(!(player.InPreview() && player.hideTabViewOnPreview));
}

// Needs a destination; both callers check for one. Worked out anew each frame, so the path follows
// a model that moves.
Vector3 TabView::Origin() const {
  const Vector3 end = destination->transform().position();
  if (!startPosition)
    return end;
  return end + (startPosition->transform().position() - end).normalized() * _maxLength;
}

Vector3 TabView::World() const {
  return rendererNode ? rendererNode->transform().position() : transform().position();
}

void TabView::onEnabled() {
  currentTime_ = 0;
  progressTime_ = 0;
  progress = 0;
  if (destination) {
    transform().setPosition(Origin());
    transform().LookAt(destination->transform().position());
  }
  if (rendererNode)
    rendererNode->transform().setLocalPosition({0, 0, 0});
  ++activation_;
  link();
}

void TabView::onDisabled() {
  if (!onViewComplete.empty()) {
    // Handlers remove themselves while they run: removal blanks an entry, compaction waits until
    // the last one returned.
    ++callingHandlers_;
    for (std::size_t i = 0; i < onViewComplete.size(); ++i)
      if (onViewComplete[i].call)
        onViewComplete[i].call(*this);
    if (--callingHandlers_ == 0)
      std::erase_if(onViewComplete, [](const Handler& h) { return !h.call; });
  }
  unlink();
}

void TabView::OnUpdate() {
  const TabsController* player = controller.get();
  const float scale = player ? player->timeScale * player->Speed() : 1.0f;
  const float dt = world().time().deltaTime;
  // Two clocks: this one takes plain frame time and drives the blink, the other is scaled and
  // drives the movement. A time scale of 0 therefore holds a marker in place while it goes on
  // blinking.
  progressTime_ += dt;
  currentTime_ += dt * scale;
  progress = currentTime_ / duration;

  if (destination)
    transform().setPosition(Vector3::LerpUnclamped(Origin(), destination->transform().position(),
                                                   math::Clamp01(progress)));
  if (rendererNode)
    rendererNode->transform().setLocalPosition(Vector3{0, 0, 1} * offset * progress);

  if (progress > transition && _block && player) {
    const float x = 1.0f - std::fmod(progressTime_ / duration, duration);
    _color.a = math::PingPong(x, repeats) / repeats;
    _block->SetColor(player->ColorId, _color);
    if (renderer)
      renderer->SetPropertyBlock(*_block);
  }

  if (progress < 1)
    return;
  TabsController* owner = controller.get();
  if (owner && owner->InPreview()) {
    if (NoteController* active = NoteController::ActiveInstance(world()))
      if (NoteBehaviour* tine = active->GetBehaviour(IndexId))
        tine->PlayNote(true);
    object().setActive(false);
  } else if (owner && owner->WaitUser()) {
    // This stops movement for every marker of the player, not just this one. The marker stays
    // active and listed, and comes through here again each frame until something else ends it.
    owner->timeScale = 0;
  } else {
    // Deactivating unlinks the marker and clears `next_`, so a walk over the list must not rely on
    // nextActive() of this marker afterwards.
    object().setActive(false);
  }
}

void TabView::SetColor(const MaterialOverride& block, Color color) {
  // Kept because the blink in OnUpdate changes only the alpha and takes the rest from here.
  _color = color;
  if (renderer)
    renderer->SetPropertyBlock(block);
}

void TabView::AddViewComplete(const void* owner, ViewComplete handler) {
  onViewComplete.push_back(Handler{owner, std::move(handler)});
}

void TabView::RemoveViewComplete(const void* owner) {
  // Searching from the back removes the owner's latest handler, and only that one; an owner added
  // twice needs two calls.
  for (std::size_t i = onViewComplete.size(); i-- > 0;) {
    Handler& h = onViewComplete[i];
    if (h.owner != owner || !h.call)
      continue;
    if (callingHandlers_ > 0) {
      h.owner = nullptr;
      h.call = nullptr;
    } else {
      onViewComplete.erase(onViewComplete.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
}

std::size_t TabView::viewCompleteCount() const {
  std::size_t n = 0;
  for (const Handler& h : onViewComplete)
    n += h.call ? 1 : 0;
  return n;
}

void TabView::link() {
  if (listed_)
    return;
  ActiveList& list = world().state<ActiveList>();
  prev_ = list.last;
  next_ = nullptr;
  if (list.last)
    list.last->next_ = this;
  else
    list.first = this;
  list.last = this;
  ++list.count;
  listed_ = true;
}

void TabView::unlink() {
  if (!listed_)
    return;
  ActiveList& list = world().state<ActiveList>();
  if (prev_)
    prev_->next_ = next_;
  else
    list.first = next_;
  if (next_)
    next_->prev_ = prev_;
  else
    list.last = prev_;
  prev_ = next_ = nullptr;
  --list.count;
  listed_ = false;
}

void TabView::registerType() {
  // Only the editor data is declared; the path and clocks are set afresh by StartView and
  // onEnabled.
  ComponentTypes::add<TabView>("TabView")
      .field("renderer", &TabView::renderer)
      .field("offset", &TabView::offset)
      .field("transition", &TabView::transition)
      .field("repeats", &TabView::repeats);
}

} // namespace kalimba
