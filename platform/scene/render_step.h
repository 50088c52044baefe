#pragma once

namespace kalimba {

class AfterRenderHooks;

// What the world calls for its render step, once per frame on the main thread after the Render
// phase hooks (World::setRenderStep). The step draws the frame and runs the after-render hooks
// through `hooks`: those of a camera's object when that camera has drawn, then the rest. A world
// without a step runs every after-render hook in execution order instead.
class RenderStep {
public:
  virtual ~RenderStep() = default;
  virtual void run(AfterRenderHooks& hooks) = 0;
  // Last in every render step while the step is set, even in the frame a hook set it (after the
  // hooks ran without it).
  virtual void finish() {}
};

} // namespace kalimba
