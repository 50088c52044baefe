/*
 * Turns touches on a tine into notes and moves its bone while they sound. OnPressDown marks the
 * tine as touched for the current frame and OnUpdate clears the mark, so an update with no press
 * since the last one counts as the release. PlayNote takes a voice from the pool and moves the
 * superseded one to a fade list that OnUpdate works off. Strength, set by where the touch lands,
 * scales the volume, which in turn scales some of the swings. Bounds of the box or its proxies
 * feed both the strength and the screen rectangle.
 */
#include "instrument/note_behaviour.h"

#include <cmath>
#include <numbers>

#include "instrument/note_controller.h"
#include "instrument/note_proxy.h"
#include "platform/core/append_reusing.h"
#include "platform/data/component_types.h"
#include "platform/math/mathf.h"
#include "platform/render/camera.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {
constexpr float kPi = 3.1415927f;

// Passes null through, so Init can nest calls and test the result once.
SceneObject* firstChild(SceneObject* o) {
  return o && o->childCount() > 0 ? o->child(0) : nullptr;
}
} // namespace

// The controller is looked up on the direct parent alone. Measuring comes last because it reads
// the controller, the collider and the proxy list set up above it.
void NoteBehaviour::onCreated() {
  _controller = object().parent() ? object().parent()->getComponent<NoteController>() : nullptr;
  if (!m_Collider)
    m_Collider = object().getComponent<BoxVolume>();
  if (!m_AudioSource)
    m_AudioSource = object().getComponent<Voice>();
  if (Voice* voice = m_AudioSource.get()) {
    voice->setPlayOnStart(false);
    _pool.emplace(*voice);
    _audioClip = voice->clip();
  }
  _activeSource = m_AudioSource;
  // The rest pose: presses and swings are offsets from it, and the bone eases back to it.
  if (Bone)
    _originEuler = Bone->transform().localEulerAngles();
  _isPressed = false;
  _inPress = false;

  std::vector<NoteProxy*> proxies;
  object().getComponentsInChildren(proxies, true);
  for (NoteProxy* p : proxies)
    if (p->behaviour.get() == this)
      proxies_.emplace_back(p);

  CalculateLength();
  UpdateScreenSpace();
}

// Within one nonzero routing pass the first measurement is reused, even if the tine moves
// meanwhile. Pass 0 measures afresh on every call.
Bounds NoteBehaviour::measureBounds() const {
  const NoteController* controller = _controller.get();
  const std::uint64_t pass = controller ? controller->routingPass() : 0;
  if (pass != 0 && pass == boundsPass_)
    return passBounds_;
  const Bounds b = measureBoundsNow();
  if (pass != 0) {
    passBounds_ = b;
    boundsPass_ = pass;
  }
  return b;
}

// An active box of the tine's own wins; otherwise the result is the union of the active proxies'
// boxes, or a default Bounds when there are none.
Bounds NoteBehaviour::measureBoundsNow() const {
  if (m_Collider && m_Collider->active())
    return m_Collider->bounds();
  Bounds all;
  bool any = false;
  for (const Handle<NoteProxy>& p : proxies_) {
    const BoxVolume* volume = p ? p->m_Collider() : nullptr;
    if (!volume || !volume->active())
      continue;
    if (any) {
      all.Encapsulate(volume->bounds());
    } else {
      // The first box replaces the default Bounds, which would otherwise be counted into the
      // union.
      all = volume->bounds();
      any = true;
    }
  }
  return all;
}

void NoteBehaviour::CalculateLength() {
  Length = measureBounds().size().y;
}

void NoteBehaviour::UpdateScreenSpace() {
  const NoteController* controller = _controller.get();
  const Camera* camera = controller ? controller->m_Camera.get() : nullptr;
  if (camera)
    UpdateScreenSpace(camera->projection());
}

void NoteBehaviour::UpdateScreenSpace(const Camera::Projection& projection) {
  // The rectangle depends on nothing but the bounds and the projection, so it stays valid while
  // both are unchanged.
  const Bounds b = measureBounds();
  if (rectValid_ && b == rectBounds_ && projection == rectCamera_)
    return;
  rectBounds_ = b;
  rectCamera_ = projection;
  rectValid_ = true;
  const Vector3 c = b.center, e = b.extents;
  Vector2 lo, hi;
  // The bits of i pick a corner: 1 for +x, 2 for +z, 4 for +y, so i = 5 is (+x, +y, -z). Each
  // corner is projected because perspective can make any of them the outermost on screen.
  for (int i = 0; i < 8; ++i) {
    const Vector3 corner{c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 4) ? e.y : -e.y),
                         c.z + ((i & 2) ? e.z : -e.z)};
    const Vector3 p = projection.WorldToScreenPoint(corner);
    const Vector2 q{p.x, p.y};
    lo = i == 0 ? q : Vector2{std::min(lo.x, q.x), std::min(lo.y, q.y)};
    hi = i == 0 ? q : Vector2{std::max(hi.x, q.x), std::max(hi.y, q.y)};
  }
  _screenSpace = Rect::MinMax(lo.x, lo.y, hi.x, hi.y);
}

// Share of the clip already played: sample 22050 of 88200 gives 0.25. No voice or an empty clip
// gives 0, which avoids a division by zero.
float NoteBehaviour::NormalizedTime() const {
  const Voice* voice = _activeSource.get();
  if (!voice || !_audioClip || _audioClip->samples() <= 0)
    return 0;
  return static_cast<float>(static_cast<double>(voice->playPosition()) /
                            static_cast<double>(_audioClip->samples()));
}

float NoteBehaviour::Volume() const {
  const Voice* voice = _activeSource.get();
  return voice ? voice->volume() : 0.0f;
}

void NoteBehaviour::setVolume(float volume) {
  if (Voice* voice = _activeSource.get())
    voice->setVolume(volume);
}

float NoteBehaviour::BoneLength() const {
  if (!Bone || !EndBone)
    return 0;
  return Vector3::Distance(Bone->transform().position(), EndBone->transform().position());
}

// Called again for each frame the touch stays on the tine. Strength grows from the top of the
// bounds downwards: with the top at y = 10 and Length 8, a touch at y = 4 gives 6 / 8 = 0.75.
void NoteBehaviour::OnPressDown(Vector3 point) {
  const NoteController& c = *_controller;
  _isPressed = true;
  // With proxies the measure is their union; a zero length must not turn into a NaN volume.
  const float ratio = (measureBounds().max().y - point.y) / Length;
  _strength = std::isnan(ratio) ? 0.0f : math::Clamp01(ratio);
  if (Bone)
    Bone->transform().setLocalEulerAngles(
        Vector3::Slerp(_originEuler, _originEuler + Vector3{c.m_EulerNote.Pressed, 0, 0},
                       _strength / c.PressDelta));
  _inPress = true;
  // _isOver is false only on the first call of a touch, so the start time and point are taken
  // once, while _currentPos follows the finger.
  if (!_isOver) {
    _pressTime = static_cast<float>(world().time().realtime);
    _pressPos = point;
    if (c.m_GestureType == GestureType::PRESS)
      PlayNote(false);
    _isOver = true;
  }
  _currentPos = point;
}

// A forced note sounds at full strength, whatever the last touch left behind. Without a pool or
// first voice nothing sounds and nothing is reported.
void NoteBehaviour::PlayNote(bool force) {
  if (force)
    _strength = 1;
  if (const NoteController* c = _controller.get())
    _tempShakeIntensity = c->ShakeIntensity;
  if (!_pool || !m_AudioSource)
    return;
  Voice* previous = _activeSource.get();
  Voice& next = _pool->Play(m_AudioSource->clip());
  _activeSource = &next;
  // A superseded voice whose clip ended can come back from the pool while it is still listed
  // for fading; the fade would then stop the new note.
  for (auto it = inuse.begin(); it != inuse.end(); ++it)
    if (it->get() == &next) {
      *it = Handle<Voice>();
      // Splicing moves the list node without allocating or freeing. The iterator then belongs to
      // spareNodes_, so the loop must end here.
      spareNodes_.splice(spareNodes_.end(), inuse, it);
      break;
    }
  if (previous && previous != &next)
    appendReusing(inuse, spareNodes_, Handle<Voice>(previous));
  if (NoteController* active = NoteController::ActiveInstance(world()))
    active->Played(indexId_);
  else if (OnNotePlay* e = NoteController::OnNotePlayed(world()))
    e->raise(indexId_);
}

// Clearing the flags first lets the next touch begin a new stroke. The note uses the strength of
// the last OnPressDown.
void NoteBehaviour::OnPressUp() {
  _isPressed = _inPress = _isOver = false;
  const NoteController& c = *_controller;
  switch (c.m_GestureType) {
  case GestureType::SWIPE: {
    _deltaPos = _currentPos - _pressPos;
    const float held = static_cast<float>(world().time().realtime) - _pressTime;
    // MinSwipeTime is an upper limit: the stroke must be shorter than that. With a minimum
    // distance of 20, a quick move of (5, -40) plays and (40, 5) does not.
    if (held < c.MinSwipeTime && std::fabs(_deltaPos.x) < std::fabs(_deltaPos.y) &&
        std::fabs(_deltaPos.y) > c.MinSwiweDistance)
      PlayNote(false);
    break;
  }
  case GestureType::HYBRID:
    PlayNote(false);
    break;
  case GestureType::PRESS:
    break;
  }
}

// In PRESS a held tine keeps sounding. In the other modes a finger resting on it makes this false,
// and OnUpdate then damps the note.
bool NoteBehaviour::IsActivePlay() const {
  const Voice* voice = _activeSource.get();
  return voice && voice->isPlaying() &&
         (_controller->m_GestureType == GestureType::PRESS || !_isPressed);
}

// A voice that reaches zero is stopped and rewound on the following update. With UsedFadeSpeed 2
// and a frame of 0.02 s, the volume drops 0.04 per frame.
void NoteBehaviour::FadeInUse() {
  const float step = _controller->UsedFadeSpeed * world().time().deltaTime;
  for (auto it = inuse.begin(); it != inuse.end();) {
    // Taken before the splice, after which `it` would walk spareNodes_ instead.
    auto next = std::next(it);
    Voice* voice = it->get();
    if (voice && voice->isPlaying() && voice->volume() > 0) {
      voice->setVolume(voice->volume() - step);
    } else {
      if (voice && voice->isPlaying()) {
        voice->setVolume(0);
        voice->Stop();
        voice->setPlayPosition(0);
      }
      *it = Handle<Voice>();
      spareNodes_.splice(spareNodes_.end(), inuse, it);
    }
    it = next;
  }
}

// Offset in degrees from the rest pose at play position t. SHAKE lowers its amplitude on each
// call, so call this once per frame.
float NoteBehaviour::SwingAngle(float t) {
  const NoteController& c = *_controller;
  const EulerNote& e = c.m_EulerNote;
  switch (e.vibrationType) {
  case VibrationType::SHAKE: {
    const float r = world().random().range(-_tempShakeIntensity, _tempShakeIntensity);
    _tempShakeIntensity -= c.ShakeDecay;
    return e.Max * r;
  }
  case VibrationType::SINUSIOUD:
    // At speed 1 the sine makes half a wave over the clip, peaking at t = 0.5 with Max times the
    // volume.
    return math::Lerp(e.Min, e.Max, std::sin(t * e.speed * kPi)) * Volume();
  case VibrationType::CURVE: {
    const float v = e.vibrationCurve.Evaluate(t * e.speed);
    // Curve values under 0.08 leave the tine at rest instead of at Min. With Min 0 and Max 4, a
    // value of 0.5 gives 2 degrees; past t = 0.4 a volume of 0.5 halves that to 1.
    float s = v < 0.08f ? 0.0f : math::Lerp(e.Min, e.Max, v);
    if (t > 0.4f)
      s *= Volume();
    return s;
  }
  }
  return 0;
}

// Release is handled first, so a note it starts is already driven in this update. Needs a live
// controller.
void NoteBehaviour::OnUpdate() {
  const NoteController& c = *_controller;
  if (_inPress && !_isPressed)
    OnPressUp();
  FadeInUse();
  if (IsActivePlay()) {
    const float t = NormalizedTime();
    // Set before SwingAngle, which reads the volume back.
    setVolume(c.m_VolumeCurve.Evaluate(t) * _strength);
    const float s = SwingAngle(t);
    if (Bone) {
      Transform& bone = Bone->transform();
      // The tine settles during the last tenth of the clip.
      bone.setLocalEulerAngles(t > 0.9f ? Vector3::Lerp(bone.localEulerAngles(), _originEuler, t)
                                        : _originEuler + Vector3{s, 0, 0});
    }
  } else {
    const float dt = world().time().deltaTime;
    // Sound and bone settle at the same rate: PressFadeSpeed 10 and a 0.02 s frame cover a fifth
    // of the remaining way, so a volume of 1 goes to 0.8, then 0.64.
    setVolume(math::Lerp(Volume(), 0, c.PressFadeSpeed * dt));
    if (Bone) {
      Transform& bone = Bone->transform();
      bone.setLocalEulerAngles(
          Vector3::Lerp(bone.localEulerAngles(), _originEuler, dt * c.PressFadeSpeed));
    }
  }
  _isPressed = false;
}

// Expects the bone as first child three levels down, with the end bone as its first child. If the
// chain or the box is missing, Bone, EndBone and the box's size stay as they were.
void NoteBehaviour::Init() {
  m_Collider = object().getComponent<BoxVolume>();
  m_AudioSource = object().getComponent<Voice>();
  SceneObject* bone = firstChild(firstChild(firstChild(&object())));
  SceneObject* end = firstChild(bone);
  if (!bone || !end || !m_Collider)
    return;
  Bone = bone;
  EndBone = end;
  const float boneY = bone->transform().position().y;
  // Dividing by ScaleFactor turns world heights into the box's local units. With L = 4 and the
  // bone 1 below the node, the box is 4.7 long, centred at 3.7, and spans 1.35 to 6.05 along z.
  const float L = std::fabs(end->transform().position().y - boneY) / ScaleFactor;
  m_Collider->size = {0.5f, 0.25f, L + 0.7f};
  m_Collider->center = {
      0, 0.25f, 0.5f * L + std::fabs(transform().position().y - boneY) / ScaleFactor + 0.7f};
}

// Replaces the tine's single box with two child boxes, one along the bone and one below its end.
void NoteBehaviour::GenerateColliders() {
  if (!Bone || !EndBone)
    return;
  if (m_Collider)
    m_Collider->setEnabled(false);
  const Vector3 bone = Bone->transform().position();
  const Vector3 end = EndBone->transform().position();
  // The proxies are sized in world units: joining the tine keeps their world scale at 1, however
  // the tine's own node is scaled.
  const Vector3 s = transform().lossyScale();
  // A node scale of 0.5 gives 2, and the product is 1. A zero axis has no inverse and takes 1.
  const Vector3 unscaled{s.x != 0 ? 1 / s.x : 1, s.y != 0 ? 1 / s.y : 1, s.z != 0 ? 1 / s.z : 1};

  SceneObject& proxy1 = world().createObject("proxy1", &object());
  proxy1.transform().setLocalScale(unscaled);
  proxy1.transform().setPosition((bone + end) * 0.5f);
  proxy1.transform().LookAt(end);
  BoxVolume& v1 = proxy1.addComponent<BoxVolume>();
  v1.size = {3, 1, Vector3::Distance(bone, end)};
  v1.center = {0, -0.5f, 0};
  proxy1.addComponent<NoteProxy>().behaviour = this;

  SceneObject& proxy2 = world().createObject("proxy2", &object());
  proxy2.transform().setLocalScale(unscaled);
  // Half of the box's length of 9 below the end bone, so the steeply pitched box starts near the
  // bone's end.
  proxy2.transform().setPosition(end + Vector3{0, -4.5f, 0});
  proxy2.transform().setEulerAngles({-82, 0, 0});
  BoxVolume& v2 = proxy2.addComponent<BoxVolume>();
  v2.size = {3, 1, 9};
  v2.center = {0, 1, 0};
  proxy2.addComponent<NoteProxy>().behaviour = this;

  // onCreated gathers proxies once, so later ones must be listed here for measureBounds to count
  // them.
  for (NoteProxy* p : {proxy1.getComponent<NoteProxy>(), proxy2.getComponent<NoteProxy>()})
    proxies_.emplace_back(p);
}

// These references are the declared state; the pool, rest pose and proxy list are built in
// onCreated.
void NoteBehaviour::registerType() {
  ComponentTypes::add<NoteBehaviour>("NoteBehaviour")
      .field("m_Collider", &NoteBehaviour::m_Collider)
      .field("m_AudioSource", &NoteBehaviour::m_AudioSource)
      .field("Bone", &NoteBehaviour::Bone)
      .field("EndBone", &NoteBehaviour::EndBone);
}

} // namespace kalimba
