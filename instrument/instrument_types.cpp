/*
 * Fills the scene-file and clone tables in a single pass: platform types first, then the meshes,
 * the note list asset, the vibration record and the components. The pass runs inside the
 * initializer of a function-local static, so the first call does the work and later calls fall
 * straight through.
 */
#include "instrument/instrument_types.h"

#include "instrument/camera_rotator.h"
#include "instrument/gem_mesh.h"
#include "instrument/instrument_meshes.h"
#include "instrument/muli_touch_on.h"
#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "instrument/note_debug.h"
#include "instrument/note_gesture.h"
#include "instrument/note_proxy.h"
#include "instrument/set_framerate.h"
#include "instrument/tap_object.h"
#include "instrument/tine_hints.h"
#include "platform/data/asset_types.h"
#include "platform/data/record_types.h"
#include "platform/platform_types.h"

namespace kalimba {

void registerInstrumentTypes() {
  // The bool exists to carry the lambda: C++ runs a local static's initializer once, and a second
  // thread calling meanwhile waits for it to finish.
  static const bool registered = [] {
    registerPlatformTypes();
    registerInstrumentMeshes();
    registerGemMesh();
    AssetTypes::add<NoteList>("NoteList").field("notes", &NoteList::notes);
    RecordTypes::add<EulerNote>("EulerNote")
        .field("Min", &EulerNote::Min)
        .field("Max", &EulerNote::Max)
        .field("Pressed", &EulerNote::Pressed)
        .field("vibrationType", &EulerNote::vibrationType)
        .field("vibrationCurve", &EulerNote::vibrationCurve)
        .field("speed", &EulerNote::speed);
    // A new component type of the instrument needs its own line in this list.
    NoteProxy::registerType();
    NoteBehaviour::registerType();
    NoteController::registerType();
    NoteDebug::registerType();
    NoteGesture::registerType();
    TineHints::registerType();
    MuliTouchOn::registerType();
    SetFramerate::registerType();
    CameraRotator::registerType();
    TapObject::registerType();
    return true;
  }();
  (void)registered;
}

} // namespace kalimba
