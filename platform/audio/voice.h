#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/clip.h"
#include "platform/audio/clip_asset.h"
#include "platform/audio/spatial.h"
#include "platform/math/curve.h"
#include "platform/scene/component.h"

namespace kalimba {

class AudioSystem;
class VoiceControl;

// How the velocity used for the Doppler shift is tracked.
enum class VelocityUpdateMode : int { Auto = 0, Fixed = 1, Dynamic = 2 };

// A voice that plays clips from its object's position. Settings read back as set (the volume
// clamped to [0, 1]); is-playing is true from Play() until the clip has been mixed to its end or
// Stop(). All members are main thread.
class Voice : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerPlatformTypes()
  // calls it once.
  static void registerType();

  Voice();
  ~Voice() override;

  const std::shared_ptr<const Clip>& clip() const;
  void setClip(std::shared_ptr<const Clip> clip); // stops the voice
  // The clip asset a scene names for this voice (field "clip"); setting one sets its clip,
  // none leaves the clip as it is.
  const std::shared_ptr<ClipAsset>& clipAsset() const { return clipAsset_; }
  void setClipAsset(std::shared_ptr<ClipAsset> asset);

  void Play();
  void Stop(); // and rewinds to 0
  bool isPlaying() const;

  // Play position in sample frames of the clip; settable, 0 rewinds.
  int64_t playPosition() const;
  void setPlayPosition(int64_t frame);

  float volume() const;
  void setVolume(float volume);
  float pitch() const;
  void setPitch(float pitch);
  float pan() const; // stereo pan, -1 left .. 1 right
  void setPan(float pan);
  float spatialBlend() const; // 0 plain stereo .. 1 placed in the world
  void setSpatialBlend(float blend);
  float spread() const; // degrees, 0..360
  void setSpread(float degrees);
  RolloffMode rolloffMode() const;
  void setRolloffMode(RolloffMode mode);
  float minDistance() const;
  void setMinDistance(float d);
  float maxDistance() const;
  void setMaxDistance(float d);
  bool loop() const;
  void setLoop(bool loop);
  bool mute() const;
  void setMute(bool mute);

  // Kept for the voices a pool copies from this one; the mixer has no reverb zones, effects or
  // groups yet, and no Doppler shift.
  float reverbZoneMix() const { return reverbZoneMix_; }
  void setReverbZoneMix(float mix);
  float dopplerLevel() const { return dopplerLevel_; }
  void setDopplerLevel(float level);
  VelocityUpdateMode velocityUpdateMode() const { return velocityUpdateMode_; }
  void setVelocityUpdateMode(VelocityUpdateMode mode) { velocityUpdateMode_ = mode; }
  const std::string& outputGroup() const { return outputGroup_; }
  void setOutputGroup(std::string group) { outputGroup_ = std::move(group); }
  bool bypassEffects() const { return bypassEffects_; }
  void setBypassEffects(bool bypass) { bypassEffects_ = bypass; }
  bool bypassListenerEffects() const { return bypassListenerEffects_; }
  void setBypassListenerEffects(bool bypass) { bypassListenerEffects_ = bypass; }
  bool bypassReverbZones() const { return bypassReverbZones_; }
  void setBypassReverbZones(bool bypass) { bypassReverbZones_ = bypass; }
  int priority() const { return priority_; }
  void setPriority(int priority); // 0 (highest) .. 256
  bool playOnStart() const { return playOnStart_; }
  void setPlayOnStart(bool play) { playOnStart_ = play; }

  // Curves of distance / max distance. The custom rolloff curve is the gain in Custom mode; the
  // spatial blend and spread curves (spread as a fraction of 360 degrees) replace the plain
  // settings when they have keys.
  const Curve& customRolloffCurve() const { return rolloffCurve_; }
  void setCustomRolloffCurve(Curve curve);
  const Curve& reverbZoneMixCurve() const { return reverbZoneMixCurve_; }
  void setReverbZoneMixCurve(Curve curve) { reverbZoneMixCurve_ = std::move(curve); }
  const Curve& spatialBlendCurve() const { return spatialBlendCurve_; }
  void setSpatialBlendCurve(Curve curve);
  const Curve& spreadCurve() const { return spreadCurve_; }
  void setSpreadCurve(Curve curve);

protected:
  void onEnabled() override;
  void onDisabled() override;

private:
  friend class AudioSystem;
  VoiceControl& control() const;

  std::shared_ptr<ClipAsset> clipAsset_;
  mutable AudioSystem* system_ = nullptr;
  mutable VoiceControl* control_ = nullptr;
  float reverbZoneMix_ = 1.0f;
  float dopplerLevel_ = 1.0f;
  VelocityUpdateMode velocityUpdateMode_ = VelocityUpdateMode::Auto;
  std::string outputGroup_;
  bool bypassEffects_ = false;
  bool bypassListenerEffects_ = false;
  bool bypassReverbZones_ = false;
  int priority_ = 128;
  bool playOnStart_ = true;
  Curve rolloffCurve_ = Curve::Linear(0.0f, 1.0f, 1.0f, 0.0f);
  Curve reverbZoneMixCurve_;
  Curve spatialBlendCurve_;
  Curve spreadCurve_;
};

} // namespace kalimba
