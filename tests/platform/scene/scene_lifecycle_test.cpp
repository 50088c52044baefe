/*
 * Probe components write each hook they receive into a shared trace, and the tests compare that
 * trace with the exact order expected. They follow a component from creation through enabling,
 * frames and disabling to destruction, for single objects, whole scenes and the world itself. Many
 * tests clear the trace after the set-up, so that the comparison covers just the step or call
 * being examined. Actions run from inside a hook check that the order survives changes made while
 * the world is walking its components.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/world_fixture.h"

namespace kalimba {
namespace {

using Trace = std::vector<std::string>;

// Records every hook as "<hook> <name>"; optional actions run inside a hook.
template <int Order> class Probe : public Component {
public:
  // The order is a template argument so that a test can give each probe its own; lower values run
  // first.
  static constexpr int kExecutionOrder = Order;

  Probe(Trace& trace, std::string name) : trace_(&trace), name_(std::move(name)) {}

  // Each action runs after its hook has been logged, so whatever it sets off appears later in the
  // trace than the hook itself.
  std::function<void()> whenEnabled, whenDisabled, whenFrame;

protected:
  void onCreated() override { log("created"); }
  void onEnabled() override {
    log("enabled");
    if (whenEnabled)
      whenEnabled();
  }
  void onStarted() override { log("started"); }
  void onFrame() override {
    log("frame");
    if (whenFrame)
      whenFrame();
  }
  void onAfterFrame() override { log("after-frame"); }
  void onAfterRender() override { log("after-render"); }
  void onDisabled() override {
    log("disabled");
    if (whenDisabled)
      whenDisabled();
  }
  void onDestroyed() override { log("destroyed"); }

private:
  void log(const char* hook) { trace_->push_back(std::string(hook) + " " + name_); }
  Trace* trace_;
  std::string name_;
};

class SceneLifecycle : public testing::WorldFixture {
protected:
  Trace trace;
};

TEST_F(SceneLifecycle, LoadRunsCreatedThenEnabledByExecutionOrderAcrossTheScene) {
  // Orders are sorted over the whole scene and not per object, which puts b-20 between a-30 and
  // c-10. Equal orders keep hierarchy order, so b0 comes before c0. Each component is created and
  // enabled before the next one is created.
  world().loadScene("test", [&](Scene&) {
    auto& a = world().createObject("a");
    a.addComponent<Probe<20>>(trace, "a20");
    a.addComponent<Probe<-30>>(trace, "a-30");
    auto& b = world().createObject("b", &a);
    b.addComponent<Probe<0>>(trace, "b0");
    b.addComponent<Probe<-20>>(trace, "b-20");
    auto& c = world().createObject("c");
    c.addComponent<Probe<30>>(trace, "c30");
    c.addComponent<Probe<-10>>(trace, "c-10");
    c.addComponent<Probe<0>>(trace, "c0");
    EXPECT_TRUE(trace.empty()) << "no hook runs while the scene is built";
  });
  EXPECT_EQ(trace,
            (Trace{"created a-30", "enabled a-30", "created b-20", "enabled b-20", "created c-10",
                   "enabled c-10", "created b0", "enabled b0", "created c0", "enabled c0",
                   "created a20", "enabled a20", "created c30", "enabled c30"}));
}

TEST_F(SceneLifecycle, HookThatActivatesAnotherSubtreeRunsItInsideTheOuterActivation) {
  // Declared outside the build callback because the hook that uses it runs after that callback has
  // returned.
  SceneObject* later = nullptr;
  world().loadScene("test", [&](Scene&) {
    auto& root = world().createObject("root");
    auto& first = root.addComponent<Probe<-20>>(trace, "root-20");
    root.addComponent<Probe<30>>(trace, "root30");
    auto& child = world().createObject("child", &root);
    child.addComponent<Probe<-10>>(trace, "child-10");
    later = &world().createObject("later");
    // Turned off before the load ends, so the load's own activation passes it over and its
    // components are created only when the hook turns it on.
    later->setActive(false);
    later->addComponent<Probe<0>>(trace, "later0");
    later->addComponent<Probe<-30>>(trace, "later-30");
    first.whenEnabled = [&] { later->setActive(true); };
  });
  // Both of later's probes finish, in their own order, before the outer activation goes on,
  // although later0 has a higher order than the waiting child-10.
  EXPECT_EQ(trace,
            (Trace{"created root-20", "enabled root-20", "created later-30", "enabled later-30",
                   "created later0", "enabled later0", "created child-10", "enabled child-10",
                   "created root30", "enabled root30"}));
}

// A created hook that builds objects in a batch of its own (a pool cloning its template) while
// a scene load's activation runs: only what it built activates when its batch ends.
class Spawner : public Component {
public:
  // This puts the spawner ahead of the probe of order -10, so the inner batch ends while that
  // probe is still waiting for its turn.
  static constexpr int kExecutionOrder = -30;
  Trace* trace = nullptr;

protected:
  void onCreated() override {
    trace->push_back("created spawner");
    // The batch ends when this local is destroyed on leaving the hook, after the object below is
    // complete.
    World::LoadBatch batch(world());
    world().createObject("spawned").addComponent<Probe<0>>(*trace, "spawned");
  }
};

TEST_F(SceneLifecycle, BatchEndingInsideACreatedHookRunsOnlyWhatItBuilt) {
  world().loadScene("test", [&](Scene&) {
    // The pointer is set after addComponent returns, which is early enough only because hooks wait
    // for the end of the load.
    world().createObject("spawner").addComponent<Spawner>().trace = &trace;
    world().createObject("other").addComponent<Probe<-10>>(trace, "other");
  });
  // The spawned probe has order 0 and still comes before other with -10: the inner batch neither
  // waits for the outer activation nor runs the rest of it.
  EXPECT_EQ(trace, (Trace{"created spawner", "created spawned", "enabled spawned", "created other",
                          "enabled other"}));
}

TEST_F(SceneLifecycle, ActivationOfAnInactiveObjectAndOfADisabledComponent) {
  auto& o = world().createObject("o");
  o.setActive(false);
  auto& p = o.addComponent<Probe<0>>(trace, "p");
  auto& q = o.addComponent<Probe<-10>>(trace, "q");
  q.setEnabled(false);
  EXPECT_TRUE(trace.empty()) << "components of inactive objects are not created";
  o.setActive(true);
  EXPECT_EQ(trace, (Trace{"created q", "created p", "enabled p"}))
      << "a disabled component is created but not enabled";
  trace.clear();
  q.setEnabled(true);
  o.setActive(false);
  // Disabling follows the order in which the components were added, p then q, while the creation
  // above followed execution order and took q first.
  EXPECT_EQ(trace, (Trace{"enabled q", "disabled p", "disabled q"}));
  EXPECT_FALSE(p.isActiveAndEnabled());
}

TEST_F(SceneLifecycle, DisabledHookThatDisablesWhatTheOuterDeactivationReachesNext) {
  auto& root = world().createObject("root");
  auto& first = root.addComponent<Probe<0>>(trace, "root");
  auto& a = world().createObject("a", &root);
  a.addComponent<Probe<0>>(trace, "a");
  auto& b = world().createObject("b", &root);
  b.addComponent<Probe<0>>(trace, "b");
  auto& bChild = world().createObject("bchild", &b);
  auto& bChildProbe = bChild.addComponent<Probe<0>>(trace, "bchild");
  first.whenDisabled = [&] {
    // b is already inactive through root, so this only clears its own flag. Its disabled hook
    // still comes from the outer walk, after a's.
    b.setActive(false);
    // Disabling the component itself takes effect at once, so bchild is logged inside root's hook
    // and must not be logged again when the walk gets there.
    bChildProbe.setEnabled(false);
  };
  trace.clear();

  root.setActive(false);
  EXPECT_EQ(trace, (Trace{"disabled root", "disabled bchild", "disabled a", "disabled b"}))
      << "each component is disabled once; the one the hook disabled is skipped after";
  trace.clear();
  root.setActive(true);
  EXPECT_EQ(trace, (Trace{"enabled root", "enabled a"})) << "b stays inactive on its own";
  trace.clear();
  b.setActive(true);
  // bchild stays silent because its own enabled flag is still off, whatever its object's state.
  EXPECT_EQ(trace, (Trace{"enabled b"}));
}

TEST_F(SceneLifecycle, FramePhasesRunInOrderAndPhaseHooksSitBetweenThem) {
  auto& o = world().createObject("o");
  o.addComponent<Probe<10>>(trace, "late");
  o.addComponent<Probe<-10>>(trace, "early");
  auto& routineOwner = o.addComponent<Probe<0>>(trace, "r");
  routineOwner.startRoutine([](Trace& t) -> Routine {
    for (;;) {
      co_await nextFrame();
      t.push_back("routine");
    }
  }(trace));
  for (auto [phase, name] :
       {std::pair{FramePhase::Input, "input"},
        std::pair{FramePhase::Continuations, "continuations"},
        std::pair{FramePhase::Tweens, "tweens"}, std::pair{FramePhase::Render, "render"},
        std::pair{FramePhase::Audio, "audio"}}) {
    // Each phase hook logs its phase's name, so the trace shows its place among the others: input
    // before the host event, continuations before the routine, and render before the after-render
    // hooks.
    world().addPhaseHook(phase, [this, n = std::string(name)] { trace.push_back(n); });
  }
  // Posting only queues the event; it is delivered during the next step, after the input hooks and
  // before the frame hooks.
  postHostEvent([&] { trace.push_back("host event"); });
  trace.clear();

  step();
  EXPECT_EQ(trace,
            (Trace{"started early", "started r", "started late", "input", "host event",
                   "frame early", "frame r", "frame late", "continuations", "routine", "tweens",
                   "after-frame early", "after-frame r", "after-frame late", "render",
                   "after-render early", "after-render r", "after-render late", "audio"}));
  trace.clear();
  step();
  EXPECT_EQ(trace.front(), "input") << "started runs once";
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "host event"), 0)
      << "an event is delivered once";
}

TEST_F(SceneLifecycle, ComponentEnabledDuringAFrameStartsInTheNextFrame) {
  auto& o = world().createObject("o");
  auto& driver = o.addComponent<Probe<-10>>(trace, "driver");
  auto& other = world().createObject("other");
  auto& late = other.addComponent<Probe<0>>(trace, "late");
  late.setEnabled(false);
  auto& added = world().createObject("added");
  added.setActive(false);
  added.addComponent<Probe<10>>(trace, "added");
  // This step uses up the driver's started hook, so the next trace holds only what the driver's
  // action causes.
  step();
  driver.whenFrame = [&] {
    late.setEnabled(true);
    added.setActive(true);
    // This makes the action run in one frame only. It has to be the last statement, since it
    // destroys the closure whose captures the lines above use.
    driver.whenFrame = nullptr;
  };
  trace.clear();

  step();
  // Both newcomers have a higher order than the driver, yet they get no frame, after-frame or
  // after-render hook in the frame that enabled them.
  EXPECT_EQ(trace, (Trace{"frame driver", "enabled late", "created added", "enabled added",
                          "after-frame driver", "after-render driver"}));
  trace.clear();
  step();
  EXPECT_EQ(trace,
            (Trace{"started late", "started added", "frame driver", "frame late", "frame added",
                   "after-frame driver", "after-frame late", "after-frame added",
                   "after-render driver", "after-render late", "after-render added"}));
}

TEST_F(SceneLifecycle, DestructionIsDeferredToTheEndOfTheFrame) {
  auto& parent = world().createObject("parent");
  parent.addComponent<Probe<0>>(trace, "parent");
  auto& child = world().createObject("child", &parent);
  auto& childProbe = child.addComponent<Probe<0>>(trace, "child");
  // Handles turn false once their target is gone, so they can be tested after the step, when the
  // plain references no longer may be used.
  Handle<SceneObject> parentHandle(parent);
  Handle<Component> childHandle(childProbe);
  step();
  // The child destroys its own parent, and so itself, from inside a frame hook that is still
  // running.
  childProbe.whenFrame = [&] { world().destroy(parent); };
  trace.clear();

  step();
  // The whole subtree is disabled before the first destroyed hook runs, so a disabled hook can
  // still reach the other objects being torn down. In both passes the parent comes first.
  EXPECT_EQ(trace, (Trace{"frame parent", "frame child", "disabled parent", "disabled child",
                          "destroyed parent", "destroyed child"}))
      << "a destroyed object gets no more frame hooks, and is torn down at the frame's end";
  EXPECT_FALSE(parentHandle);
  EXPECT_FALSE(childHandle);
}

TEST_F(SceneLifecycle, DestroyOfAComponentAndDelayedDestruction) {
  auto& o = world().createObject("o");
  auto& keep = o.addComponent<Probe<0>>(trace, "keep");
  auto& drop = o.addComponent<Probe<0>>(trace, "drop");
  Handle<Probe<0>> dropHandle(drop);
  world().destroy(drop);
  EXPECT_TRUE(dropHandle) << "still there until the frame's destruction phase";
  EXPECT_EQ(o.getComponent<Probe<0>>(), &keep) << "a destroyed component is not found";
  step();
  EXPECT_FALSE(dropHandle);
  EXPECT_EQ(o.componentCount(), 1u);

  Handle<SceneObject> h(o);
  world().destroy(o, 0.5); // 32 frames of 1/64 s
  step(31);
  EXPECT_TRUE(h);
  // A delayed destroy does not mark the object in advance: after 31 frames it still counts as
  // alive, and frame 32 completes the 0.5 s.
  EXPECT_FALSE(o.isDestroyed());
  step();
  EXPECT_FALSE(h);
}

TEST_F(SceneLifecycle, SceneChangesUnloadObjectsExceptThoseKeptAcross) {
  world().loadScene("first", [&](Scene&) {
    world().createObject("stays").addComponent<Probe<0>>(trace, "stays");
    world().createObject("goes").addComponent<Probe<0>>(trace, "goes");
  });
  world().keepAcrossScenes(*world().find("stays"));
  Handle<SceneObject> goes(world().find("goes"));
  trace.clear();
  world().loadScene(
      "second", [&](Scene&) { world().createObject("new").addComponent<Probe<0>>(trace, "new"); });
  // The old scene is torn down before the new one's hooks run, and the kept object sees no hook at
  // all.
  EXPECT_EQ(trace, (Trace{"disabled goes", "destroyed goes", "created new", "enabled new"}));
  EXPECT_FALSE(goes);
  EXPECT_NE(world().find("stays"), nullptr);
  EXPECT_EQ(world().activeScene().name(), "second");

  trace.clear();
  EXPECT_THROW(world().loadScene("broken",
                                 [&](Scene&) {
                                   world().createObject("half").addComponent<Probe<0>>(trace,
                                                                                       "half");
                                   // Thrown after an object has been made, so the load has
                                   // something to discard. The empty trace and the surviving "new"
                                   // show that the old scene is unloaded only once the build has
                                   // succeeded.
                                   throw std::runtime_error("bad scene");
                                 }),
               std::runtime_error);
  EXPECT_TRUE(trace.empty()) << "nothing of a half-built scene runs, and the old one stays";
  EXPECT_NE(world().find("new"), nullptr);
  EXPECT_EQ(world().find("half"), nullptr);
}

TEST_F(SceneLifecycle, FailingHookIsLoggedAndTheFrameGoesOn) {
  auto& o = world().createObject("o");
  auto& bad = o.addComponent<Probe<-10>>(trace, "bad");
  o.addComponent<Probe<0>>(trace, "good");
  // This gets the started hooks out of the way, so the next trace begins with "frame bad".
  step();
  bad.whenFrame = [] { throw std::runtime_error("boom"); };
  trace.clear();
  step();
  // The failing probe logs before it throws and takes entry 0, so entry 1 shows that the next
  // component still had its turn.
  EXPECT_EQ(trace[1], "frame good");
  EXPECT_TRUE(log().contains("frame hook failed: boom"));
}

struct Registry {
  Handle<Component> instance;
  // Counts the instances alive across worlds, so the test can tell that the state was freed even
  // after the world that held it is gone.
  static inline int alive = 0;
  Registry() { ++alive; }
  ~Registry() { --alive; }
};

TEST_F(SceneLifecycle, TeardownRunsHooksThenFreesClassWideState) {
  auto& o = world().createObject("o");
  auto& p = o.addComponent<Probe<0>>(trace, "p");
  // Runs during resetWorld() and shows that shared state outlives the hooks, so a disabled hook
  // may still use it.
  p.whenDisabled = [&] { EXPECT_NE(p.world().findState<Registry>(), nullptr); };
  // The first call to state() creates the Registry, which raises the count to 1; findState() only
  // looks and returns null when there is none.
  world().state<Registry>().instance = &p;
  EXPECT_EQ(Registry::alive, 1);
  trace.clear();
  resetWorld();
  EXPECT_EQ(trace, (Trace{"disabled p", "destroyed p"}));
  EXPECT_EQ(Registry::alive, 0);
  EXPECT_EQ(world().findState<Registry>(), nullptr) << "a new world starts without it";
}

} // namespace
} // namespace kalimba
