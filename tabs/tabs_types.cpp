/*
 * Runs the library's registrations in one fixed sequence, at most once per process.
 */
#include "tabs/tabs_types.h"

#include "instrument/instrument_types.h"
#include "tabs/marker_mesh.h"
#include "tabs/metronome.h"
#include "tabs/next_tine_light.h"
#include "tabs/note_recorder.h"
#include "tabs/strike_line_mesh.h"
#include "tabs/tab_view.h"
#include "tabs/tabs.h"
#include "tabs/tabs_change_track.h"
#include "tabs/tabs_controller.h"
#include "tabs/tabs_hints.h"
#include "tabs/tabs_play_mode.h"
#include "tabs/tabs_settings.h"

namespace kalimba {

void registerTabsTypes() {
  // The initializer of a function-local static runs on the first call only; a concurrent caller
  // waits until it has finished, so no caller returns with the tables half filled.
  static const bool registered = [] {
    registerInstrumentTypes();
    registerMarkerMesh();
    registerStrikeLineMesh();
    Tabs::registerType();
    TabView::registerType();
    TabsController::registerType();
    TabsChangeTrack::registerType();
    TabsPlayMode::registerType();
    TabsSettings::registerType();
    TabsHints::registerType();
    NoteRecorder::registerType();
    NextTineLight::registerType();
    Metronome::registerType();
    // The value only gives the static something to hold; the calls above do the work.
    return true;
  }();
  (void)registered;
}

} // namespace kalimba
