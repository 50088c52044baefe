/*
 * Turns each frame's touches into OnPressDown calls on tines by one of two routes: screen
 * rectangles tested against a square around the touch, or five physics rays whose hits are looked
 * up in a map from proxy volumes to tines. Creation builds the tine list and that map; enabling
 * measures the touch size that both routes read from the world's shared Statics. Within a frame,
 * routing comes first and OnUpdate on the tines second; after the frame the screen rectangles are
 * refreshed for rectangle routing.
 */
#include "instrument/note_controller.h"

#include <optional>

#include "instrument/note_behaviour.h"
#include "instrument/note_proxy.h"
#include "platform/data/component_types.h"
#include "platform/input/input.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_selection.h"

namespace kalimba {

NoteController::Statics& NoteController::statics(World& world) {
  return world.state<Statics>();
}

NoteController* NoteController::ActiveInstance(const World& world) {
  const Statics* s = world.findState<Statics>();
  return s ? s->ActiveInstance.get() : nullptr;
}

OnNotePlay* NoteController::OnNotePlayed(const World& world) {
  const Statics* s = world.findState<Statics>();
  return s ? s->OnNotePlayed.get() : nullptr;
}

OnNotesActivate* NoteController::OnNoteActivate(const World& world) {
  const Statics* s = world.findState<Statics>();
  return s ? s->OnNoteActivate.get() : nullptr;
}

// Falls back to 1, the value a new Statics starts with, so a caller gets the same size whether or
// not the state exists yet.
float NoteController::TouchSize(const World& world) {
  const Statics* s = world.findState<Statics>();
  return s ? s->TouchSize : 1.0f;
}

// With 15 tines, index 17 gives tine 2. The empty check also keeps the modulo from dividing by
// zero, and the result can still be null when that tine has been destroyed.
NoteBehaviour* NoteController::GetBehaviour(int index) const {
  if (_behaviours.empty())
    return nullptr;
  return _behaviours[static_cast<std::size_t>(index) % _behaviours.size()].get();
}

void NoteController::Played(int index) {
  if (OnNotePlay* e = OnNotePlayed(world()))
    e->raise(index);
}

void NoteController::RepositeBehaviours() {
  std::vector<NoteBehaviour*> tines;
  object().getComponentsInChildren(tines, true);
  for (NoteBehaviour* t : tines)
    t->Init();
}

void NoteController::ProxyBehaviours() {
  std::vector<NoteBehaviour*> tines;
  object().getComponentsInChildren(tines, true);
  for (NoteBehaviour* t : tines)
    t->GenerateColliders();
}

// Proxies must have run their own onCreated first, because that fills m_Collider and a proxy
// without one is left out of the map.
void NoteController::onCreated() {
  Statics& s = world().state<Statics>();
  // Created only when absent, so a second instrument in the same world keeps the event objects
  // that listeners already use.
  if (!s.OnNotePlayed)
    s.OnNotePlayed = std::make_unique<OnNotePlay>();
  if (!s.OnNoteActivate)
    s.OnNoteActivate = std::make_unique<OnNotesActivate>();

  world().state<Input>().setMultiTouchEnabled(MultiTouch);

  std::vector<NoteBehaviour*> tines;
  object().getComponentsInChildren(tines);
  _behaviours.clear();
  for (std::size_t i = 0; i < tines.size(); ++i) {
    NoteBehaviour& tine = *tines[i];
    tine.setIndexId(static_cast<int>(i));
    _behaviours.emplace_back(&tine);
    // m_AudioSource may still be empty here, hence the lookup on the tine's own object. Tines
    // beyond the end of noteList, or with an empty entry, keep the clip they have.
    Voice* voice =
        tine.m_AudioSource ? tine.m_AudioSource.get() : tine.object().getComponent<Voice>();
    if (voice && noteList && i < noteList->notes.size() && noteList->notes[i])
      voice->setClip(noteList->notes[i]->clip);
  }

  std::vector<NoteProxy*> proxies;
  object().getComponentsInChildren(proxies);
  // Only proxy volumes enter the map, so a ray that hits some other volume presses nothing.
  for (NoteProxy* p : proxies)
    if (p->m_Collider())
      _hashMap.emplace(p->m_Collider(), p->behaviour);
}

void NoteController::onEnabled() {
  Statics& s = world().state<Statics>();
  s.ActiveInstance = this;
  if (s.OnNoteActivate)
    s.OnNoteActivate->raise(this, true);
  // The touch size is half the screen distance between the first two tines, times TouchRadius: 80
  // pixels apart with a radius of 0.5 gives 80 * 0.5 * 0.5 = 20. It is taken only on enabling, and
  // with fewer than two tines or no camera the previous size stays.
  if (_behaviours.size() >= 2 && m_Camera && _behaviours[0] && _behaviours[1]) {
    const Vector3 a = m_Camera->WorldToScreenPoint(_behaviours[0]->transform().position());
    const Vector3 b = m_Camera->WorldToScreenPoint(_behaviours[1]->transform().position());
    s.TouchSize = Vector2::Distance({a.x, a.y}, {b.x, b.y}) * 0.5f * TouchRadius;
  }
}

void NoteController::onDisabled() {
  if (OnNotesActivate* e = OnNoteActivate(world()))
    e->raise(this, false);
}

bool NoteController::isBlocked() const {
  if (m_BlockObject && m_BlockObject->activeInHierarchy())
    return true;
  const UiSelection* ui = world().findState<UiSelection>();
  return ui && ui->selectedHasTag(ignoreTag);
}

void NoteController::onFrame() {
  if (!isBlocked()) {
    // Routing moves no hit volume (presses turn bones only), so the frame's rays can share one
    // reading of the volumes' placements.
    std::optional<Physics::Batch> batch;
    if (UseRaycast)
      batch.emplace(world().state<Physics>());
    const Input& input = world().state<Input>();
    // Counting up before use makes the first pass 1, leaving 0 to mean that no routing is going
    // on, and gives each frame a new number so bounds kept from an earlier pass are not taken for
    // current.
    routingPass_ = ++routingPasses_;
    if (m_Camera) {
      // The camera does not move while touches are routed: one projection serves them all.
      const Camera::Projection camera = m_Camera->projection();
      // A pointer that went down on the UI belongs to it, not to the tines.
      if (MultiTouch) {
        for (const Touch& touch : input.touches())
          if (!touch.overUi)
            Route(camera, touch.position);
      } else if (input.pointerHeld() && !input.pointerOverUi()) {
        Route(camera, input.pointerPosition());
      }
    }
    routingPass_ = 0;
  }
  // Runs even while input is blocked: blocking stops new presses, not the tines' own frame work.
  for (const Handle<NoteBehaviour>& tine : _behaviours)
    if (NoteBehaviour* t = tine.get())
      t->OnUpdate();
}

void NoteController::onAfterFrame() {
  if (UseRaycast || !m_Camera)
    return;
  const Camera::Projection camera = m_Camera->projection();
  for (const Handle<NoteBehaviour>& tine : _behaviours)
    if (NoteBehaviour* t = tine.get())
      t->UpdateScreenSpace(camera);
}

void NoteController::Route(const Camera::Projection& camera, Vector2 screen) {
  if (UseRaycast)
    RouteRay(camera, screen);
  else
    RouteRect(camera, screen);
}

// A touch at (300, 200) with size 20 tests the square from (280, 180) to (320, 220). Every tine
// whose rectangle meets it is pressed, so one touch can sound several, and all get the same point,
// taken along the ray from the camera rather than on a tine.
void NoteController::RouteRect(const Camera::Projection& camera, Vector2 screen) {
  const Ray ray = camera.ScreenPointToRay({screen.x, screen.y, 0});
  worldSpace = ray.direction * 90.0f;
  const Vector3 point = camera.position + worldSpace;
  const float size = TouchSize(world());
  const Rect square =
      Rect::MinMax(screen.x - size, screen.y - size, screen.x + size, screen.y + size);
  for (const Handle<NoteBehaviour>& tine : _behaviours) {
    NoteBehaviour* t = tine.get();
    if (t && (t->IsContainRec(square) || t->IsContainPoint(screen)))
      t->OnPressDown(point);
  }
}

void NoteController::RouteRay(const Camera::Projection& camera, Vector2 screen) {
  const float size = TouchSize(world());
  const Vector2 points[5] = {screen,
                             {screen.x + size, screen.y},
                             {screen.x - size, screen.y},
                             {screen.x, screen.y - size},
                             {screen.x, screen.y + size}};
  const Physics& physics = world().state<Physics>();
  for (int r = 0; r < 5; ++r) {
    m_Ray = camera.ScreenPointToRay({points[r].x, points[r].y, 0});
    const int count = physics.Raycast(m_Ray, m_Results, 800.0f, NoteMask, QueryTriggers::Ignore);
    // Reset for each ray, so it merges only consecutive hits on one tine, such as its two proxies:
    // hits A, A, B press A once and B once. Another ray of the same touch can press A again.
    NoteBehaviour* last = nullptr;
    for (int h = 0; h < count; ++h) {
      const RaycastHit& hit = m_Results[static_cast<std::size_t>(h)];
      if (auto found = _hashMap.find(hit.volume); found != _hashMap.end()) {
        NoteBehaviour* tine = found->second.get();
        if (tine && tine != last) {
          tine->OnPressDown(hit.point);
          last = tine;
        }
      }
      // The centre ray considers only its first hit, tine or not.
      if (r == 0)
        break;
    }
  }
}

void NoteController::registerType() {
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
}

} // namespace kalimba
