/*
 * Runs the registerType() of each platform component and asset listed, one after the other, behind
 * a single function-local static. The calls themselves decide what gets declared, so a new
 * platform type becomes known through this route only once it has its own line in the list.
 */
#include "platform/platform_types.h"

#include "platform/audio/clip_asset.h"
#include "platform/audio/listener.h"
#include "platform/audio/voice.h"
#include "platform/physics/box_volume.h"
#include "platform/render/camera.h"
#include "platform/render/camera_framing.h"
#include "platform/render/line_material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/upright_position.h"
#include "platform/state_machine/state_graph.h"
#include "platform/state_machine/state_machine_runner.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_event_trigger.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_placement.h"
#include "platform/ui/ui_root.h"
#include "platform/ui/ui_scroll_view.h"
#include "platform/ui/ui_sprite.h"
#include "platform/ui/ui_sprite_animation.h"

namespace kalimba {

void registerPlatformTypes() {
  // The language runs this initializer on the first call only, and a second thread arriving
  // meanwhile waits for it to end. Should a registerType() throw, the static stays uninitialized
  // and the next call runs the whole list again from the top.
  static const bool registered = [] {
    ClipAsset::registerType();
    Camera::registerType();
    CameraFraming::registerType();
    UprightPosition::registerType();
    LineMaterial::registerType();
    BoxVolume::registerType();
    Listener::registerType();
    Voice::registerType();
    MeshRenderer::registerType();
    ParticleEmitter::registerType();
    StateGraph::registerType();
    StateMachineRunner::registerType();
    StateEventButton::registerType();
    UiRoot::registerType();
    UiPanel::registerType();
    UiPlacement::registerType();
    UiScrollView::registerType();
    UiLabel::registerType();
    UiSprite::registerType();
    UiSpriteAnimation::registerType();
    UiButton::registerType();
    UiInput::registerType();
    UiEventTrigger::registerType();
    return true;
  }();
  (void)registered;
}

} // namespace kalimba
