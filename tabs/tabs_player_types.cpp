/*
 * Fills the type tables with the names that tab-song scenes and graphs use, in one guarded pass.
 * The shared registrations run first, then the record, component and action entries, which pair a
 * field name with the member it stands for.
 */
#include "tabs/tabs_player_types.h"

#include <mutex>

#include "instrument/instrument_types.h"
#include "instrument/note_controller.h"
#include "platform/data/component_types.h"
#include "platform/data/record_types.h"
#include "platform/render/mesh_renderer.h"
#include "platform/state_machine/state_graph.h"
#include "tabs/tab_view.h"
#include "tabs/tabs.h"
#include "tabs/tabs_change_track.h"
#include "tabs/tabs_controller.h"
#include "tabs/tabs_play_mode.h"
#include "tabs/tabs_settings.h"

namespace kalimba {

void registerTabsPlayerTypes() {
  // One thread runs the block while others that call at the same time wait for it, so none returns
  // to half-filled tables. If the block throws, the flag stays unset and the next call runs it
  // again from the top.
  static std::once_flag once;
  std::call_once(once, [] {
    registerTabsTypes();
    registerRenderTypes();
    registerInstrumentTypes();
    registerStateMachineTypes();
    using Map = TabsController::ControllerMap;
    // The element type of the player's controllers list, entered ahead of the component that holds
    // it.
    RecordTypes::add<Map>("ControllerMap")
        .field("ctrl", &Map::ctrl)
        .field("num", &Map::num)
        .field("lbl", &Map::lbl);
    ComponentTypes::add<TabView>("TabView")
        .field("renderer", &TabView::renderer)
        .field("offset", &TabView::offset)
        .field("transition", &TabView::transition)
        .field("repeats", &TabView::repeats);
    // Run-time state such as activeTrack, timeScale and the song clock is left out; the player's
    // creation and enable steps set it up.
    ComponentTypes::add<TabsController>("TabsController")
        .field("tabs", &TabsController::tabs)
        .field("activeTrackId", &TabsController::activeTrackId)
        .field("root", &TabsController::root)
        .field("templateView", &TabsController::templateView)
        .field("noteScale", &TabsController::noteScale)
        .field("offset", &TabsController::offset)
        .field("minProgressView", &TabsController::minProgressView)
        .field("loop", &TabsController::loop)
        .field("waitUser", &TabsController::waitUser)
        .field("preview", &TabsController::preview)
        .field("hideTabViewOnPreview", &TabsController::hideTabViewOnPreview)
        .field("playAll", &TabsController::playAll)
        .field("colors", &TabsController::colors)
        .field("controllers", &TabsController::controllers);
    // The resolved _target handle is not a field: onInit finds it again from target.
    StateActions::add<TabsChangeTrack>("TabsChangeTrack")
        .field("target", &TabsChangeTrack::target)
        .field("trackId", &TabsChangeTrack::trackId);
    StateActions::add<TabsPlayMode>("TabsPlayMode")
        .field("target", &TabsPlayMode::target)
        .field("isPreview", &TabsPlayMode::isPreview)
        .field("startPlay", &TabsPlayMode::startPlay);
    StateActions::add<TabsSettings>("TabsSettings")
        .field("target", &TabsSettings::target)
        .field("isPreview", &TabsSettings::isPreview)
        .field("waitUser", &TabsSettings::waitUser);
  });
}

} // namespace kalimba
