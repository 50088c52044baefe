#include "platform/scene/after_render_hooks.h"

#include "platform/scene/world.h"

namespace kalimba {

void AfterRenderHooks::runOn(const SceneObject& object) {
  world_.afterRenderOn(object);
}

void AfterRenderHooks::runRest() {
  world_.afterRenderRest();
}

} // namespace kalimba
