/*
 * Forwards playback and sound settings to a mixer control block that is created the first time
 * something needs it. Creation also registers the voice with its world's audio system, and
 * destruction undoes both. The custom curves are stored here, and the control block gets functions
 * that read them in place. Reverb zone mix, doppler level and priority are only clamped and stored
 * by their setters, without touching the control block.
 */
#include "platform/audio/voice.h"

#include <algorithm>

#include "platform/audio/audio_system.h"
#include "platform/data/component_types.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {

// The returned function keeps a pointer to the curve, not a copy, so the curve must outlive it and
// stay at the same address. A curve without keys gives an empty function, which DistanceGain
// treats as full gain.
AudioCurve CurveOf(const Curve& curve) {
  if (curve.keys().empty())
    return {};
  return [c = &curve](float t) { return c->Evaluate(t); };
}

} // namespace

Voice::Voice() = default;

Voice::~Voice() {
  if (control_) {
    // Unregistering comes first, while the control block may still be used; after destroyVoice it
    // may not. A voice that never made a control block has nothing to undo.
    system_->removeVoice(*this);
    system_->mixer().destroyVoice(*control_);
  }
}

// Made on first use rather than in the constructor: the component knows its world only once it
// sits on an object.
VoiceControl& Voice::control() const {
  // Const getters come through here too, so merely reading the volume of a fresh voice creates and
  // registers its control block. The voice must therefore be on an object before such a call.
  if (!control_) {
    // Set together with control_, which is why the destructor can test control_ alone before using
    // system_.
    system_ = &AudioSystem::Of(world());
    control_ = &system_->mixer().createVoice();
    system_->addVoice(const_cast<Voice&>(*this));
    // Hands over the curves already stored, so ones assigned before the control block existed are
    // not lost.
    control_->setCustomRolloffCurve(CurveOf(rolloffCurve_));
    control_->setSpatialBlendCurve(CurveOf(spatialBlendCurve_));
    control_->setSpreadCurve(CurveOf(spreadCurve_));
  }
  return *control_;
}

const std::shared_ptr<const Clip>& Voice::clip() const {
  return control().clip();
}
void Voice::setClip(std::shared_ptr<const Clip> clip) {
  control().setClip(std::move(clip));
}

void Voice::Play() {
  // Sent before the play, so the control block does not start it with the position from an earlier
  // one.
  control().setPosition(transform().position());
  control().play();
}
void Voice::Stop() {
  control().stop();
}
bool Voice::isPlaying() const {
  return control().isPlaying();
}

int64_t Voice::playPosition() const {
  return control().playPosition();
}
void Voice::setPlayPosition(int64_t frame) {
  control().setPlayPosition(frame);
}

float Voice::volume() const {
  return control().volume();
}
void Voice::setVolume(float volume) {
  control().setVolume(volume);
}
float Voice::pitch() const {
  return control().pitch();
}
void Voice::setPitch(float pitch) {
  control().setPitch(pitch);
}
float Voice::pan() const {
  return control().pan();
}
void Voice::setPan(float pan) {
  control().setPan(pan);
}
float Voice::spatialBlend() const {
  return control().spatialBlend();
}
void Voice::setSpatialBlend(float blend) {
  control().setSpatialBlend(blend);
}
float Voice::spread() const {
  return control().spread();
}
void Voice::setSpread(float degrees) {
  control().setSpread(degrees);
}
RolloffMode Voice::rolloffMode() const {
  return control().rolloffMode();
}
void Voice::setRolloffMode(RolloffMode mode) {
  control().setRolloffMode(mode);
}
float Voice::minDistance() const {
  return control().minDistance();
}
void Voice::setMinDistance(float d) {
  control().setMinDistance(d);
}
float Voice::maxDistance() const {
  return control().maxDistance();
}
void Voice::setMaxDistance(float d) {
  control().setMaxDistance(d);
}
bool Voice::loop() const {
  return control().loop();
}
void Voice::setLoop(bool loop) {
  control().setLoop(loop);
}
bool Voice::mute() const {
  return control().mute();
}
void Voice::setMute(bool mute) {
  control().setMute(mute);
}

void Voice::setReverbZoneMix(float mix) {
  // Values slightly above 1 are kept: 1.05 stays as it is, while 1.5 becomes 1.1.
  reverbZoneMix_ = std::clamp(mix, 0.0f, 1.1f);
}
void Voice::setDopplerLevel(float level) {
  dopplerLevel_ = std::clamp(level, 0.0f, 5.0f);
}
void Voice::setPriority(int priority) {
  // Both ends are allowed, so there are 257 levels; 300 is stored as 256.
  priority_ = std::clamp(priority, 0, 256);
}

void Voice::setCustomRolloffCurve(Curve curve) {
  // The function must be built from the member, since the parameter is gone after the return. It
  // is sent again although the member's address never changes, because gaining or losing keys
  // switches between a real function and an empty one.
  rolloffCurve_ = std::move(curve);
  control().setCustomRolloffCurve(CurveOf(rolloffCurve_));
}
void Voice::setSpatialBlendCurve(Curve curve) {
  spatialBlendCurve_ = std::move(curve);
  control().setSpatialBlendCurve(CurveOf(spatialBlendCurve_));
}
void Voice::setSpreadCurve(Curve curve) {
  spreadCurve_ = std::move(curve);
  control().setSpreadCurve(CurveOf(spreadCurve_));
}

void Voice::setClipAsset(std::shared_ptr<ClipAsset> asset) {
  clipAsset_ = std::move(asset);
  // None leaves the clip code gave the voice (a tine's comes from its controller's note list).
  if (clipAsset_)
    setClip(clipAsset_->clip);
}

void Voice::onEnabled() {
  // Testing the flag first means that enabling a voice that does not start itself creates no
  // control block.
  if (playOnStart_ && control().clip())
    Play();
}

void Voice::onDisabled() {
  control().stop();
}

// Properties go through the same setters as code does, so loaded values are clamped and forwarded
// alike, and setting a forwarded one needs the voice to be on an object. The "clip" property is
// bound to the asset, so a clip given directly through setClip does not change it.
void Voice::registerType() {
  ComponentTypes::add<Voice>("Voice")
      .property("clip", &Voice::clipAsset, &Voice::setClipAsset)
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
}

} // namespace kalimba
