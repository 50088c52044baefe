#pragma once

#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "instrument/audio_source_pool.h"
#include "instrument/instrument_types.h"
#include "platform/audio/voice.h"
#include "platform/math/bounds.h"
#include "platform/math/rect.h"
#include "platform/math/vector.h"
#include "platform/physics/box_volume.h"
#include "platform/render/camera.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {

class NoteController;
class NoteProxy;

// One tine: its contact with the touches its controller routes to it, its note, its envelope and
// its pose. It has no frame work of its own: the controller calls OnPressDown and OnUpdate.
class NoteBehaviour : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerInstrumentTypes()
  // calls it once.
  static void registerType();

  static constexpr int kExecutionOrder = -10;
  using RequiredComponents = Requires<Voice>;

  // Ratio of the model's world heights to the hit volume's local units.
  static constexpr float ScaleFactor = 7.86f;

  Handle<BoxVolume> m_Collider;
  Handle<Voice> m_AudioSource;
  Handle<SceneObject> Bone;
  Handle<SceneObject> EndBone;
  float Length = 0;

  int IndexId() const { return indexId_; }
  void setIndexId(int index) { indexId_ = index; }

  // Called by the controller while routing a touch that lands on the tine.
  void OnPressDown(Vector3 point);
  // Called by the controller once per frame, after routing.
  void OnUpdate();
  void PlayNote(bool force);

  void UpdateScreenSpace();
  // The same through a projection the caller took once for every tine of the frame.
  void UpdateScreenSpace(const Camera::Projection& projection);
  void OnLateUpdate() { UpdateScreenSpace(); }
  bool IsContainPoint(Vector2 point) const { return _screenSpace.Contains(point); }
  bool IsContainRec(const Rect& rect) const { return _screenSpace.Overlaps(rect); }
  void CalculateLength();

  // Editor set-up: finds the parts and sizes the hit volume to the bone chain.
  void Init();
  // Editor set-up for ray routing: disables the tine's own volume and adds two proxies.
  void GenerateColliders();

  Rect screenSpace() const { return _screenSpace; }
  void setScreenSpace(const Rect& rect) {
    _screenSpace = rect;
    rectValid_ = false;
  }
  float NormalizedTime() const;
  float Volume() const;
  void setVolume(float volume);
  float BoneLength() const;
  Voice* activeSource() const { return _activeSource.get(); }
  float strength() const { return _strength; }
  NoteController* controller() const { return _controller.get(); }
  std::size_t fadingCount() const { return inuse.size(); }
  const AudioSourcePool* pool() const { return _pool ? &*_pool : nullptr; }

  // Bounds that strength and the screen rectangle are measured on: the tine's own volume, or,
  // once that is disabled for proxies, the union of its proxies' volumes.
  Bounds measureBounds() const;

protected:
  void onCreated() override;

private:
  void OnPressUp();
  bool IsActivePlay() const;
  void FadeInUse();
  float SwingAngle(float t);

  int indexId_ = 0;
  Handle<Voice> _activeSource;
  Vector3 _originEuler;
  float _tempShakeIntensity = 0;
  float _strength = 0;
  std::shared_ptr<const Clip> _audioClip;
  bool _isPressed = false;
  bool _inPress = false;
  bool _isOver = false;
  Rect _screenSpace;
  std::optional<AudioSourcePool> _pool;
  std::list<Handle<Voice>> inuse;
  std::list<Handle<Voice>> spareNodes_; // nodes of inuse kept for reuse
  Bounds measureBoundsNow() const;
  Handle<NoteController> _controller;
  mutable Bounds passBounds_;
  // What the screen rectangle was last projected from: the same box seen through the same
  // camera projects to the same rectangle.
  Bounds rectBounds_;
  Camera::Projection rectCamera_;
  bool rectValid_ = false;
  mutable std::uint64_t boundsPass_ = 0;
  std::vector<Handle<NoteProxy>> proxies_; // found at creation, for measuring once disabled
  float _pressTime = 0;
  Vector3 _pressPos, _currentPos, _deltaPos;
};

} // namespace kalimba
