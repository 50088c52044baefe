#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"

namespace kalimba {

class World;

// How a tween's progress t (0 to 1, the elapsed share of its duration) maps to its value:
//   Linear:     e(t) = t
//   SmoothStep: e(t) = t * t * (3 - 2 * t)   (starts and ends at rest: e(0.25) = 0.15625,
//                                             e(0.5) = 0.5, e(0.75) = 0.84375)
// value = from + (to - from) * e(t).
enum class Easing : std::int32_t { Linear, SmoothStep };

// The easing of every tween that does not ask for another, so every panel fade looks the same.
inline constexpr Easing kDefaultEasing = Easing::SmoothStep;

// e(t) for t in [0, 1]; t outside is clamped.
float ease(Easing easing, float t);

// Names one started tween. A default-constructed id names nothing.
struct TweenId {
  std::uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend bool operator==(TweenId, TweenId) = default;
};

// Value tweens of a world: a float going from `from` to `to` over `duration` seconds of game
// time, attached to a scene object and dropped (without further callbacks) when that object is
// destroyed. World state: world.state<Tweens>(). Main thread only; callbacks run on the main
// thread in the frame's tween phase.
//
// Timing: a tween's first update comes in the tween phase of the frame it was started in (or of
// the next frame, if it was started after that frame's tween phase), at elapsed time 0; each
// later update adds that frame's game-time step. The update whose elapsed time reaches the
// duration writes `to` exactly and then completes the tween: a duration of 0 (or less) completes
// at its first update, so a change started in frame work shows in that frame's picture.
// Tweens started from a callback during the tween phase get their first update in the same phase.
class Tweens {
public:
  using Update = std::function<void(float value)>;
  using Complete = std::function<void()>;

  Tweens() = default;
  Tweens(const Tweens&) = delete;
  Tweens& operator=(const Tweens&) = delete;

  // Starts a tween on `target` (any object; the tween lives as long as it does). `onUpdate` gets
  // the eased value at every update, `onComplete` (may be empty) runs once after the last one.
  static TweenId Value(SceneObject& target, float from, float to, float duration, Update onUpdate,
                       Complete onComplete = {}, Easing easing = kDefaultEasing);

  // Stops a tween without calling it again. False if it is not running.
  bool stop(TweenId id);
  // Stops every tween attached to `target`.
  void stopAll(const SceneObject& target);
  bool running(TweenId id) const;
  // Tweens running (started and not yet completed, stopped or dropped).
  std::size_t count() const;

  // The tween phase: advances every tween once. The world calls it through a phase hook.
  void step(float deltaTime);

private:
  struct Entry {
    TweenId id;
    Handle<SceneObject> target;
    float from = 0, to = 0, duration = 0, elapsed = 0;
    Easing easing = kDefaultEasing;
    bool fresh = true; // no update yet: the first one is at elapsed 0
    bool done = false;
    Update onUpdate;
    Complete onComplete;
  };
  TweenId add(World& world, std::unique_ptr<Entry> entry);

  // Boxed, so a callback that starts a tween does not move the one being called.
  std::vector<std::unique_ptr<Entry>> entries_;
  std::uint64_t nextId_ = 1;
  bool hooked_ = false;
  bool stepping_ = false;
};

} // namespace kalimba
