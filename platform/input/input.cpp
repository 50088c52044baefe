/*
 * Builds the input snapshot that components read during a frame. Setting a source or filter
 * registers one phase hook, which runs update(): the source fills frame_, the single-touch cut may
 * reduce it, and the filter sees the result.
 */
#include "platform/input/input.h"

#include "platform/scene/world.h"

namespace kalimba {

bool InputFrame::addTouch(const Touch& touch) {
  if (touchCount >= kMaxTouches)
    return false;
  touches[static_cast<std::size_t>(touchCount++)] = touch;
  return true;
}

void InputFrame::setKey(Key key, bool held) {
  // Alpha0 has the value 3, so its mask is 8.
  const std::uint32_t b = 1u << static_cast<std::uint32_t>(key);
  keysHeld = held ? (keysHeld | b) : (keysHeld & ~b);
}

void Input::setSource(World& world, std::unique_ptr<InputSource> source) {
  source_ = std::move(source);
  hook(world);
}

void Input::setFilter(World& world, InputFilter* filter) {
  filter_ = filter;
  hook(world);
}

void Input::hook(World& world) {
  if (!hooked_) {
    hooked_ = true;
    // The hook goes with the world's hooks, before the world's state, so it never outlives this.
    world.addPhaseHook(FramePhase::Input, [this, &world] { update(world.time().frameCount); });
  }
}

void Input::update(std::uint64_t frameCount) {
  // Saved before the source edits keysHeld in place; keyDown() and keyUp() compare the two.
  previousKeys_ = frame_.keysHeld;
  frame_.clearTouches();
  frame_.clearText();
  if (source_)
    source_->read(frameCount, frame_);
  if (!multiTouch_)
    keepSingleTouch();
  else
    tracking_ = false;
  // After the single-touch cut, so the filter sees the touches components will see.
  if (filter_)
    filter_->filter(frame_);
}

// While finger 7 is tracked, a new finger 9 is dropped. After 7 ends, 9 stays dropped because it
// is no longer in Began; the next finger to begin is taken.
void Input::keepSingleTouch() {
  int keep = -1;
  if (tracking_) {
    for (int i = 0; i < frame_.touchCount && keep < 0; ++i)
      if (touch(i).fingerId == trackedFinger_)
        keep = i;
  }
  if (keep < 0) {
    for (int i = 0; i < frame_.touchCount && keep < 0; ++i)
      if (touch(i).phase == TouchPhase::Began)
        keep = i;
  }
  if (keep < 0) {
    tracking_ = false;
    frame_.touchCount = 0;
    return;
  }
  const Touch kept = touch(keep);
  frame_.touches[0] = kept;
  frame_.touchCount = 1;
  tracking_ = kept.phase != TouchPhase::Ended && kept.phase != TouchPhase::Canceled;
  trackedFinger_ = kept.fingerId;
}

} // namespace kalimba
