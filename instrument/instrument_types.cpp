#include "instrument/instrument_types.h"

#include <mutex>

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "instrument/note_proxy.h"
#include "platform/data/component_types.h"
#include "platform/data/asset_types.h"
#include "platform/data/record_types.h"
#include "platform/core/platform_types.h"

namespace kalimba {

void registerInstrumentTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerPlatformTypes();
    AssetTypes::add<NoteList>("NoteList").field("notes", &NoteList::notes);
    RecordTypes::add<EulerNote>("EulerNote")
        .field("Min", &EulerNote::Min)
        .field("Max", &EulerNote::Max)
        .field("Pressed", &EulerNote::Pressed)
        .field("vibrationType", &EulerNote::vibrationType)
        .field("vibrationCurve", &EulerNote::vibrationCurve)
        .field("speed", &EulerNote::speed);
    ComponentTypes::add<NoteProxy>("NoteProxy").field("behaviour", &NoteProxy::behaviour);
    ComponentTypes::add<NoteBehaviour>("NoteBehaviour")
        .field("m_Collider", &NoteBehaviour::m_Collider)
        .field("m_AudioSource", &NoteBehaviour::m_AudioSource)
        .field("Bone", &NoteBehaviour::Bone)
        .field("EndBone", &NoteBehaviour::EndBone);
    ComponentTypes::add<NoteController>("NoteController")
        .field("m_Camera", &NoteController::m_Camera)
        .field("m_BlockObject", &NoteController::m_BlockObject)
        .field("MultiTouch", &NoteController::MultiTouch)
        .field("NoteNums", &NoteController::NoteNums)
        .field("m_GestureType", &NoteController::m_GestureType)
        .field("m_VolumeCurve", &NoteController::m_VolumeCurve)
        .field("m_EulerNote", &NoteController::m_EulerNote)
        .field("ShakeIntensity", &NoteController::ShakeIntensity)
        .field("ShakeDecay", &NoteController::ShakeDecay)
        .field("MinSwipeTime", &NoteController::MinSwipeTime)
        .field("MinSwiweDistance", &NoteController::MinSwiweDistance)
        .field("PressDelta", &NoteController::PressDelta)
        .field("PressFadeSpeed", &NoteController::PressFadeSpeed)
        .field("UsedFadeSpeed", &NoteController::UsedFadeSpeed)
        .field("TouchRadius", &NoteController::TouchRadius)
        .field("noteList", &NoteController::noteList)
        .field("UseRaycast", &NoteController::UseRaycast)
        .field("NoteMask", &NoteController::NoteMask)
        .field("sce", &NoteController::sce)
        .field("minHeight", &NoteController::minHeight)
        .field("maxHeight", &NoteController::maxHeight);
  });
}

} // namespace kalimba
