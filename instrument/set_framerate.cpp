/*
 * Copies two editor fields into the world's shared FramePacing state once, at creation. Nothing
 * here carries a later change of those fields over to the pacing.
 */
#include "instrument/set_framerate.h"

#include "platform/data/component_types.h"
#include "platform/render/frame_pacing.h"
#include "platform/scene/world.h"

namespace kalimba {

void SetFramerate::onCreated() {
  FramePacing& pacing = world().state<FramePacing>();
  pacing.targetFrameRate = IsEnabled ? kFrameRate : -1;
  pacing.vSyncCount = Vsync;
}

void SetFramerate::registerType() {
  ComponentTypes::add<SetFramerate>("SetFramerate")
      .field("IsEnabled", &SetFramerate::IsEnabled)
      .field("Vsync", &SetFramerate::Vsync);
}

} // namespace kalimba
