#pragma once

namespace kalimba {

class SceneObject;
class World;

// The after-render hooks of one render step, in execution order over the components that were
// live when the step began (the world makes it and hands it to its RenderStep). Each component's
// hook runs at most once per step, and only while it is still enabled, active and not destroyed.
// Main thread only.
class AfterRenderHooks {
public:
  explicit AfterRenderHooks(World& world) : world_(world) {}
  AfterRenderHooks(const AfterRenderHooks&) = delete;
  AfterRenderHooks& operator=(const AfterRenderHooks&) = delete;

  // The hooks of the components on `object`, unless they ran already in this step (two cameras
  // on one object).
  void runOn(const SceneObject& object);
  // The hooks of every component whose object's hooks have not run in this step.
  void runRest();

private:
  World& world_;
};

} // namespace kalimba
