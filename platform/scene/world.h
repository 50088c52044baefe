#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/random.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/render_step.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

namespace kalimba {

class JobSystem;
class MainThreadQueue;

// Time as the components read it during a frame.
struct Time {
  float deltaTime = 0;         // game-time step of this frame (scaled)
  float unscaledDeltaTime = 0; // the clock's step
  double time = 0;             // game time since the world began
  double realtime = 0;         // real time since the world began
  std::uint64_t frameCount = 0;
  float timeScale = 1; // 0 freezes game time; real time goes on
};

// Places in the frame where a platform system does its work (see World::step).
enum class FramePhase {
  Input,         // after started hooks: read input, before host events are delivered
  Continuations, // after frame work: main-thread continuations of asynchronous tasks
  Tweens,        // after routines
  Render,        // after after-frame work, before the cameras draw
  Audio,         // last: after deferred destruction; the offline device mixes here
};

struct WorldOptions {
  std::unique_ptr<Clock> clock; // a 1/64 s fixed-step clock when empty
  std::uint64_t seed = 1;
  int workerThreads = 2; // worker jobs run inline when 0, completing at once
};

enum class LoadMode { Single, Additive };

// Owns scene objects, scenes, time and the class-wide state of the app (see state()). Everything
// here runs on the main thread.
//
// A frame (step()) runs, in order: advance the clock; started hooks; Input phase and host
// events; frame work in execution order; Continuations phase; routines; Tweens phase;
// after-frame work in execution order; Render phase; the render step; deferred destruction;
// Audio phase. Each pass takes its list of components when it begins and calls a component only
// if it is still enabled, active and not destroyed; one enabled during a frame gets its started
// hook and first frame work in the next frame.
//
// The render step is the world's RenderStep when one is set (platform/render/'s cameras' pass
// sets itself when the world first makes cameras, immediate lines or a RenderPass): it draws
// each camera and runs the after-render hooks of the components on that camera's object, then
// those of every other component. Without a step every after-render hook runs in execution order.
class World {
public:
  explicit World(WorldOptions options = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // --- objects and scenes
  // A new active object: a child of `parent`, or a root of the scene being loaded or else of the
  // active scene.
  SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
  // Destruction happens in the frame's destruction phase (delay 0) or in the first one at which
  // `delay` seconds of game time have passed. Handles read empty once it is done.
  void destroy(SceneObject& object, double delay = 0);
  void destroy(Component& component, double delay = 0);

  Scene& activeScene() const { return *active_; }
  // Builds a scene: every object made inside `build` is held back from its hooks until `build`
  // returns, then the whole scene activates at once. Single unloads every other scene first
  // (objects kept across scenes survive).
  Scene& loadScene(std::string name, const std::function<void(Scene&)>& build,
                   LoadMode mode = LoadMode::Single);
  void unloadScene(Scene& scene);
  // Moves a root object (and its subtree) to the scene that survives scene changes.
  void keepAcrossScenes(SceneObject& root);
  Scene& persistentScene() const { return *persistent_; }
  std::size_t sceneCount() const { return scenes_.size(); }
  Scene& scene(std::size_t index) const { return *scenes_[index]; }
  // An object by path in any scene (see Scene::find).
  SceneObject* find(std::string_view path) const;

  // Holds back the hooks of objects and components made while it lives; when the last one ends,
  // everything made meanwhile activates at once, sorted by execution order.
  class LoadBatch {
  public:
    explicit LoadBatch(World& world);
    ~LoadBatch();
    LoadBatch(const LoadBatch&) = delete;
    LoadBatch& operator=(const LoadBatch&) = delete;

  private:
    World* world_;
  };

  // --- frames
  void step();
  void step(int frames) {
    for (int i = 0; i < frames; ++i)
      step();
  }
  const Time& time() const { return time_; }
  void setTimeScale(float scale) { time_.timeScale = scale; }
  Clock& clock() const { return *clock_; }
  DateTime localNow() const { return clock_->localNow(); }
  Random& random() { return random_; }
  bool insideFrame() const { return stepping_; }
  // Whether the hooks of `phase` are running now.
  bool inPhase(FramePhase phase) const { return runningPhase_ == phase; }

  using HookId = std::uint64_t;
  HookId addPhaseHook(FramePhase phase, std::function<void()> hook);
  void removePhaseHook(HookId id);
  // What the render step runs (see RenderStep); null for none. Main thread, outside step().
  void setRenderStep(RenderStep* step) { renderStep_ = step; }
  // Delivered in the next frame's input phase, in the order posted (UI clicks, state-machine
  // events, host commands).
  void postHostEvent(std::function<void()> event);

  // Routines that must outlive any component (a recording being handed over).
  RoutineId startAppRoutine(Routine routine) {
    return routines_.start(std::move(routine), nullptr);
  }
  RoutineRunner& routines() { return routines_; }

  // Continuations of asynchronous tasks posted here from any thread run in the frame's
  // Continuations phase (platform/async/main_thread_queue.h).
  MainThreadQueue& mainThread() { return *mainThread_; }
  // Worker jobs; the pool starts on first use (platform/async/job_system.h).
  JobSystem& jobs();

  // --- class-wide state
  // What a class would otherwise keep in static members (an event every instrument raises, the
  // registered Instance of a component, a switch such as a forced refresh) lives here, one copy
  // per world. A process may hold several worlds at once (the app's own beside an offline render
  // or a preview), so there is no process-wide "current" world: each world keeps its own copy
  // and drops it at teardown, and one world's teardown never clears what another reads.
  //
  //   class Gate : public Component {
  //   public:
  //     struct Statics {           // the class-wide values, default-constructible
  //       Handle<Gate> instance;   // weak: a destroyed instance reads as absent
  //       bool isOpen = false;
  //     };
  //     // Static accessors take the world: const when they only look, not when they may make
  //     // the state or the instance.
  //     static Gate* Instance(const World& world);
  //   };
  //
  //   Gate* Gate::Instance(const World& world) {
  //     const Statics* s = world.findState<Statics>();
  //     return s ? s->instance.get() : nullptr;
  //   }
  //   void Gate::onCreated() {    // a component goes through its own world
  //     Handle<Gate>& instance = world().state<Statics>().instance;
  //     if (!instance)
  //       instance = this;
  //   }
  //
  // state<T>() is this world's instance of T, made on first use and destroyed (in reverse order
  // of creation) when the world is torn down, after every teardown hook has run. findState<T>()
  // is the same instance, or null while none has been made. A T with a `static void
  // madeIn(World&)` has it called once, right after its instance is made, so a system can set
  // itself up in the world that first uses its state.
  template <class T> T& state();
  template <class T> T* findState() const;

private:
  friend class SceneObject;
  friend class Component;
  friend struct HookCaller;
  friend class AfterRenderHooks;

  struct StateHolder {
    virtual ~StateHolder() = default;
  };
  template <class T> struct StateOf final : StateHolder {
    template <class... A> explicit StateOf(A&&... a) : value(std::forward<A>(a)...) {}
    T value;
  };
  struct StateEntry {
    std::unique_ptr<StateHolder> holder;
    void* value;
  };
  struct PhaseHook {
    HookId id;
    FramePhase phase;
    std::function<void()> fn;
    bool removed = false;
  };
  struct Pending {
    Handle<SceneObject> object;
    Handle<Component> component;
    double due;
  };
  struct Gathered {
    Component* component;
    std::uint32_t index;
  };

  // activation
  void attached(Component& c);
  void objectActiveChanged(SceneObject& o, bool wasActiveInHierarchy);
  void activateSubtree(SceneObject& root);
  void deactivateSubtree(SceneObject& root);
  void activateGathered(std::size_t from);
  void runActivation(Component& c);
  void componentEnabledChanged(Component& c);
  static bool shouldBeLive(const Component& c);
  void endBatch();
  static void refreshActiveInHierarchy(SceneObject& o);

  // ownership
  std::vector<std::unique_ptr<SceneObject>>& siblingsOf(SceneObject& o);
  std::unique_ptr<SceneObject> detach(SceneObject& o);
  void registerComponent(Component& c);
  void unregisterComponent(Component& c);

  // destruction
  void markDestroyed(SceneObject& o);
  void processDestruction();
  void destroyNow(SceneObject& o);
  void destroyNow(Component& c);
  void teardownSubtreeHooks(SceneObject& o);
  template <class F> static void walkPreOrder(SceneObject& o, F& fn);

  // frame
  void runPhase(FramePhase phase);
  void renderStep();
  void afterRenderOn(const SceneObject& object);
  void afterRenderRest();
  template <class F> void forEachLive(bool Component::*skip, F&& fn);

  std::unique_ptr<Clock> clock_;
  Random random_;
  Time time_;
  bool stepping_ = false;

  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* active_ = nullptr;
  Scene* persistent_ = nullptr;
  Scene* loading_ = nullptr;
  std::unique_ptr<Scene> graveyard_; // roots of unloaded scenes awaiting destruction

  std::vector<Component*> components_; // by (execution order, sequence)
  std::uint64_t nextSequence_ = 0;
  std::vector<Component*> phaseScratch_;
  RenderStep* renderStep_ = nullptr;
  std::vector<const SceneObject*> afterRenderDone_; // objects whose hooks ran in this step
  std::vector<Gathered> gathered_; // a stack: nested activations push above their caller
  int batchDepth_ = 0;
  std::size_t batchPending_ = 0;
  void markPending(Component& c);

  std::vector<Pending> pending_;
  std::vector<Pending> dueScratch_;

  std::vector<std::unique_ptr<PhaseHook>> hooks_;
  std::optional<FramePhase> runningPhase_;
  int runningHooks_ = 0;
  HookId nextHookId_ = 1;
  std::vector<std::function<void()>> hostEvents_;
  std::vector<std::function<void()>> hostScratch_;

  RoutineRunner routines_;
  std::vector<StateEntry> states_;
  std::vector<void*> stateBySlot_;
  std::unique_ptr<MainThreadQueue> mainThread_;
  int workerThreads_;
  std::unique_ptr<JobSystem> jobs_;
};

namespace detail {
std::size_t nextStateSlot();
// A small number per state type, so a world finds its instance by index.
template <class T> std::size_t stateSlot() {
  static const std::size_t slot = nextStateSlot();
  return slot;
}
} // namespace detail

template <class F> void World::walkPreOrder(SceneObject& o, F& fn) {
  fn(o);
  for (std::size_t i = 0; i < o.childCount(); ++i)
    walkPreOrder(*o.child(i), fn);
}

template <class T> T* World::findState() const {
  const std::size_t slot = detail::stateSlot<T>();
  return slot < stateBySlot_.size() ? static_cast<T*>(stateBySlot_[slot]) : nullptr;
}

template <class T> T& World::state() {
  if (T* existing = findState<T>())
    return *existing;
  auto holder = std::make_unique<StateOf<T>>();
  T* value = &holder->value;
  states_.push_back(StateEntry{std::move(holder), value});
  const std::size_t slot = detail::stateSlot<T>();
  if (stateBySlot_.size() <= slot)
    stateBySlot_.resize(slot + 1, nullptr);
  stateBySlot_[slot] = value;
  if constexpr (requires(World & w) { T::madeIn(w); })
    T::madeIn(*this);
  return *value;
}

} // namespace kalimba
