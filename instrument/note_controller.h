#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "instrument/instrument_types.h"
#include "platform/math/curve.h"
#include "platform/math/ray.h"
#include "platform/math/vector.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"

namespace kalimba {
class SampleBank;

class BoxVolume;
class NoteBehaviour;

// The root of one playable instrument: owns its tines, routes the touches of every frame to the
// tines under them and drives each tine's frame work in index order.
class NoteController : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerInstrumentTypes()
  // calls it once.
  static void registerType();

  static constexpr int kExecutionOrder = -20;
  static constexpr const char* ignoreTag = "ignore";

  // Instrument-wide state, kept with the world so it resets with it; every instrument of a
  // world shares it, and another world has its own.
  struct Statics {
    Handle<NoteController> ActiveInstance;
    std::unique_ptr<OnNotePlay> OnNotePlayed;
    std::unique_ptr<OnNotesActivate> OnNoteActivate;
    float TouchSize = 1;
  };
  static Statics& statics(World& world);
  // The instrument of `world` enabled most recently (not cleared when it is disabled), or null.
  static NoteController* ActiveInstance(const World& world);
  // Null until the world's first controller is created.
  static OnNotePlay* OnNotePlayed(const World& world);
  static OnNotesActivate* OnNoteActivate(const World& world);
  static float TouchSize(const World& world);

  Handle<Camera> m_Camera;
  Handle<SceneObject> m_BlockObject;
  bool MultiTouch = true;
  int NoteNums = 0;
  GestureType m_GestureType = GestureType::PRESS;
  Curve m_VolumeCurve;
  EulerNote m_EulerNote;
  float ShakeIntensity = 0.3f;
  float ShakeDecay = 0.002f;
  float MinSwipeTime = 0.35f;
  float MinSwiweDistance = 0.15f;
  float PressDelta = 2.5f;
  float PressFadeSpeed = 5;
  float UsedFadeSpeed = 10;
  float TouchRadius = 20;
  std::shared_ptr<NoteList> noteList;
  // Recorded tines the clips are played from; none plays the synthesised ones (ApplyVoice).
  std::shared_ptr<const SampleBank> samples;
  bool UseRaycast = false;
  std::uint32_t NoteMask = kAllLayers;
  Vector4 sce;
  float minHeight = 4.5f;
  float maxHeight = 10;

  // Empty entries are tines destroyed meanwhile.
  std::span<const Handle<NoteBehaviour>> Behaviours() const { return _behaviours; }
  // The tine at `index` modulo the tine count.
  NoteBehaviour* GetBehaviour(int index) const;
  void Played(int index);

  void SetGesturePress() { m_GestureType = GestureType::PRESS; }
  void SetGestureSwipe() { m_GestureType = GestureType::SWIPE; }
  void SetGestureHybrid() { m_GestureType = GestureType::HYBRID; }
  void SetGesture(GestureType type) { m_GestureType = type; }

  void ActiveController() { object().setActive(true); }
  void DeactiveController() { object().setActive(false); }
  void EnableController() { setEnabled(true); }
  void DisableController() { setEnabled(false); }

  // Editor set-up commands.
  void RepositeBehaviours();
  void ProxyBehaviours();

  bool isBlocked() const;
  const Ray& lastRay() const { return m_Ray; }
  // Non-zero while touches are routed; hit volumes do not move meanwhile, so a tine may measure
  // its bounds once per pass however many rays press it.
  std::uint64_t routingPass() const { return routingPass_; }

protected:
  void onCreated() override;
  void onEnabled() override;
  void onDisabled() override;
  void onFrame() override;
  void onAfterFrame() override;

private:
  std::uint64_t routingPass_ = 0;
  std::uint64_t routingPasses_ = 0;
  void Route(const Camera::Projection& camera, Vector2 screen);
  void RouteRect(const Camera::Projection& camera, Vector2 screen);
  void RouteRay(const Camera::Projection& camera, Vector2 screen);

  std::vector<Handle<NoteBehaviour>> _behaviours;
  std::unordered_map<const BoxVolume*, Handle<NoteBehaviour>> _hashMap;
  Vector3 worldSpace;
  std::array<RaycastHit, 4> m_Results{};
  Ray m_Ray;
};

} // namespace kalimba
