/*
 * Fills the component table with the engine's own component types, each under a text name with its
 * named members, after registering the audio assets. Everything runs inside one call_once, so
 * repeated calls cost only a check of the flag.
 */
#include "platform/core/platform_types.h"

#include <mutex>

#include "platform/audio/clip_asset.h"
#include "platform/audio/listener.h"
#include "platform/audio/voice.h"
#include "platform/physics/box_volume.h"
#include "platform/render/camera.h"
#include "platform/data/component_types.h"

namespace kalimba {

void registerPlatformTypes() {
  static std::once_flag once;
  // Callers that arrive together wait here until the first has finished, so none returns with the
  // tables half filled. Were the registration to throw, the flag would stay unset and the next
  // call would run it again from the start.
  std::call_once(once, [] {
    registerAudioAssetTypes();
    // The strings are the names by which scene files refer to the type and its members, so
    // changing one changes what existing scenes must say, even if the C++ member keeps its name.
    ComponentTypes::add<Camera>("Camera")
        .field("fieldOfView", &Camera::fieldOfView)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane);
    ComponentTypes::add<BoxVolume>("BoxVolume")
        .field("center", &BoxVolume::center)
        .field("size", &BoxVolume::size)
        .field("isTrigger", &BoxVolume::isTrigger);
    // Registered by name alone, with no members listed for scenes to set.
    ComponentTypes::add<Listener>("Listener");
    // Voice is described by getter and setter pairs rather than member pointers, so a value loaded
    // here passes through the setter. A new setting needs its own line to be reachable by name.
    ComponentTypes::add<Voice>("Voice")
        .property("volume", &Voice::volume, &Voice::setVolume)
        .property("pitch", &Voice::pitch, &Voice::setPitch)
        .property("pan", &Voice::pan, &Voice::setPan)
        .property("spatialBlend", &Voice::spatialBlend, &Voice::setSpatialBlend)
        .property("reverbZoneMix", &Voice::reverbZoneMix, &Voice::setReverbZoneMix)
        .property("dopplerLevel", &Voice::dopplerLevel, &Voice::setDopplerLevel)
        .property("spread", &Voice::spread, &Voice::setSpread)
        .property("rolloffMode", &Voice::rolloffMode, &Voice::setRolloffMode)
        .property("minDistance", &Voice::minDistance, &Voice::setMinDistance)
        .property("maxDistance", &Voice::maxDistance, &Voice::setMaxDistance)
        .property("velocityUpdateMode", &Voice::velocityUpdateMode, &Voice::setVelocityUpdateMode)
        .property("outputGroup", &Voice::outputGroup, &Voice::setOutputGroup)
        .property("bypassEffects", &Voice::bypassEffects, &Voice::setBypassEffects)
        .property("bypassListenerEffects", &Voice::bypassListenerEffects,
                  &Voice::setBypassListenerEffects)
        .property("bypassReverbZones", &Voice::bypassReverbZones, &Voice::setBypassReverbZones)
        .property("customRolloffCurve", &Voice::customRolloffCurve, &Voice::setCustomRolloffCurve)
        .property("reverbZoneMixCurve", &Voice::reverbZoneMixCurve, &Voice::setReverbZoneMixCurve)
        .property("spatialBlendCurve", &Voice::spatialBlendCurve, &Voice::setSpatialBlendCurve)
        .property("spreadCurve", &Voice::spreadCurve, &Voice::setSpreadCurve)
        .property("priority", &Voice::priority, &Voice::setPriority)
        .property("loop", &Voice::loop, &Voice::setLoop)
        .property("mute", &Voice::mute, &Voice::setMute)
        .property("playOnStart", &Voice::playOnStart, &Voice::setPlayOnStart);
  });
}

} // namespace kalimba
