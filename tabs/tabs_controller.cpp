#include "tabs/tabs_controller.h"

#include <algorithm>
#include <string>
#include <utility>

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/data/app_folders.h"
#include "platform/data/component_types.h"
#include "platform/data/record_types.h"
#include "platform/render/property_id.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {

// Remainder with the sign of the dividend; a remainder by 0 leaves the dividend.
std::int32_t mod(std::int32_t a, std::int32_t b) {
  return b == 0 ? a : a % b;
}

constexpr Color kCyan{0, 1, 1, 1};
constexpr const char* kNumVisKeys[] = {"8NumVis", "10NumVis", "15NumVis", "17NumVis", "21NumVis"};
constexpr const char* kLVisKeys[] = {"8LVis", "10LVis", "15LVis", "17LVis", "21LVis"};

void setActiveIfNeeded(SceneObject* o, bool active) {
  if (o && o->activeSelf() != active)
    o->setActive(active);
}

} // namespace

// --- player-wide state

TabsController::Statics& TabsController::statics(kalimba::World& world) {
  return world.state<Statics>();
}

TabsController* TabsController::Instance(const kalimba::World& world) {
  const Statics* s = world.findState<Statics>();
  return s ? s->Instance.get() : nullptr;
}

bool TabsController::IS_TRACK(const kalimba::World& world) {
  const Statics* s = world.findState<Statics>();
  return s && s->IS_TRACK;
}

std::int32_t TabsController::TRACK_NOTES(const kalimba::World& world) {
  const Statics* s = world.findState<Statics>();
  return s ? s->TRACK_NOTES : 11;
}

void TabsController::UseSettings(kalimba::World& world, SettingsStore& store) {
  statics(world).settings = &store;
}

SettingsStore& TabsController::Settings(kalimba::World& world) {
  Statics& s = statics(world);
  if (!s.settings) {
    s.ownSettings =
        std::make_unique<SettingsStore>(SettingsStore::fileIn(AppFolders::current().data()));
    s.settings = s.ownSettings.get();
  }
  return *s.settings;
}

// --- the stuck markers

std::size_t TabsController::stuckCount(std::int32_t tine) const {
  const auto it = _stuckView.find(tine);
  return it == _stuckView.end() ? 0 : it->second.size();
}

TabView* TabsController::stuckHead(std::int32_t tine) const {
  const auto it = _stuckView.find(tine);
  return it == _stuckView.end() || it->second.empty() ? nullptr : it->second.front().get();
}

// --- lifecycle

void TabsController::onCreated() {
  if (activeTrackId >= 0 && static_cast<std::size_t>(activeTrackId) < tabs.size())
    activeTrack = tabs[static_cast<std::size_t>(activeTrackId)];
  ColorId = PropertyId("_Color");
  _block.SetColor(ColorId, GetColor(0));
  _totalColors = static_cast<std::int32_t>(colors.size()) - 1;
  for (const ControllerMap& entry : controllers)
    if (NoteController* c = entry.ctrl.get())
      _controllers.emplace(c->NoteNums, entry);
  created_ = true;
  // The pool comes last: cloning the template during a scene load can run the enabled hooks of
  // the scene's remaining components, this one included, before the clone returns.
  if (TabView* view = templateView.get())
    _pooler.emplace(*view, kPoolSize, root.get());
}

void TabsController::onEnabled() {
  Statics& s = statics(world());
  s.Instance = this;
  s.IS_TRACK = true;
  _time = 0;
  ChangeTrack(activeTrackId);
  Init();
  // The events exist from the first instrument's creation; a player set up before any instrument
  // makes them, so that it never misses one.
  NoteController::Statics& notes = NoteController::statics(world());
  if (!notes.OnNotePlayed)
    notes.OnNotePlayed = std::make_unique<kalimba::OnNotePlay>();
  if (!notes.OnNoteActivate)
    notes.OnNoteActivate = std::make_unique<OnNotesActivate>();
  notes.OnNotePlayed->add(*this, &TabsController::OnNotePlay);
  notes.OnNoteActivate->add(*this, &TabsController::OnChangeNumNotes);
}

void TabsController::onDisabled() {
  statics(world()).IS_TRACK = false;
  if (kalimba::OnNotePlay* e = NoteController::OnNotePlayed(world()))
    e->remove(*this, &TabsController::OnNotePlay);
  if (OnNotesActivate* e = NoteController::OnNoteActivate(world()))
    e->remove(*this, &TabsController::OnChangeNumNotes);
  IsPaused = true;
  score_.Finish(_progress);
  FreeTabs();
}

void TabsController::onDestroyed() {
  if (_pooler)
    _pooler->Dispose();
}

// --- songs

void TabsController::ChangeTrack(std::int32_t index) {
  timeScale = 1;
  activeTrackId = mod(index, static_cast<std::int32_t>(tabs.size()));
  // Before the creation step there is no pool to restart: the selection is kept, and the enable
  // step plays it.
  if (!created_ || activeTrackId < 0 || static_cast<std::size_t>(activeTrackId) >= tabs.size())
    return;
  // A song without steps disables the player when it ends; the next selection plays again. The
  // enable steps play the selection themselves.
  if (!enabled()) {
    setEnabled(true);
    if (isActiveAndEnabled())
      return;
  }
  ChangeTrack(tabs[static_cast<std::size_t>(activeTrackId)]);
}

void TabsController::ChangeTrack(const std::shared_ptr<Tabs>& song) {
  if (!created_ || !song)
    return;
  const auto found = _controllers.find(song->totalNotes);
  const ControllerMap* entry = found == _controllers.end() ? nullptr : &found->second;
  if (entry) {
    for (const ControllerMap& e : controllers) {
      setActiveIfNeeded(e.ctrl ? &e.ctrl->object() : nullptr, false);
      setActiveIfNeeded(e.lbl.get(), false);
      setActiveIfNeeded(e.num.get(), false);
    }
    // Enabling the model restarts the song through OnChangeNumNotes when subscribed.
    if (NoteController* model = entry->ctrl.get())
      model->object().setActive(true);
  }
  activeTrack = song;
  UpdateUI(song->totalNotes, entry);
  _time = 0;
  FreeTabs();
  Init();
}

void TabsController::Reinit() {
  if (!created_)
    return;
  _time = 0;
  FreeTabs();
  Init();
}

void TabsController::ShowHints() {
  if (!created_ || !activeTrack)
    return;
  const auto found = _controllers.find(activeTrack->totalNotes);
  const ControllerMap* entry = found == _controllers.end() ? nullptr : &found->second;
  if (entry) {
    setActiveIfNeeded(entry->lbl.get(), false);
    setActiveIfNeeded(entry->num.get(), false);
  }
  UpdateUI(activeTrack->totalNotes, entry);
}

void TabsController::FreeTabs() {
  if (_pooler)
    _pooler->Free();
}

void TabsController::Init() {
  IsPaused = false;
  // Nobody plays in preview, so a freeze left from play mode would never end.
  if (InPreview() && !(timeScale > 0))
    timeScale = 1;
  _repeats = 0;
  _progress = 0;
  _step = countIn_ && activeTrack ? -activeTrack->barBeats() : 0;
  restarted_ = true;
  score_.Reset(waitUser);
  _totalTabs = stepCount();
  statics(world()).TRACK_NOTES = activeTrack ? activeTrack->totalNotes : 11;
}

void TabsController::UpdateUI(std::int32_t notes, const ControllerMap* entry) {
  const std::int32_t k = notes == 11 ? 10 : notes;
  SettingsStore& settings = Settings(world());
  const int mode = settings.get("NotesHints", 0);
  for (const char* key : kNumVisKeys)
    settings.set(key, 0);
  for (const char* key : kLVisKeys)
    settings.set(key, 0);
  if (mode == 1) {
    settings.set(std::to_string(k) + "LVis", 1);
    if (entry)
      setActiveIfNeeded(entry->lbl.get(), true);
  } else if (mode != 0) {
    settings.set(std::to_string(k) + "NumVis", 1);
    if (entry)
      setActiveIfNeeded(entry->num.get(), true);
  }
  settings.set("NumberOfNotes", k);
}

// --- properties

void TabsController::WaitUser(bool value) {
  waitUser = value;
  score_.byTinesOnly(value);
  if (value)
    timeScale = 1;
}

void TabsController::Speed(float value) {
  speed_ = std::clamp(value, kSlowest, kFastest);
}

void TabsController::Step(std::int32_t n) {
  _time = _progress + TimeStep();
  _step = n + 1;
}

float TabsController::TimeStep() const {
  return timeScale * (activeTrack ? activeTrack->Tempo() : 0.0f) * 0.5f;
}

bool TabsController::CanViewTrackOnFinish() const {
  return loop || _step < _totalTabs || !activeTrack || activeTrack->repeats != _repeats + 1;
}

std::int32_t TabsController::stepCount() const {
  return activeTrack ? static_cast<std::int32_t>(activeTrack->tabs.size()) : 0;
}

Color TabsController::GetColor(std::int32_t s) const {
  if (colors.empty())
    return kCyan;
  if (s <= 0)
    return colors[0];
  const std::int32_t i = mod(s, _totalColors);
  // One colour leaves no modulus; it is then every step's colour.
  return i >= 0 && static_cast<std::size_t>(i) < colors.size() ? colors[static_cast<std::size_t>(i)]
                                                               : colors[0];
}

// --- frame work

void TabsController::onFrame() {
  if (IsPaused)
    return;
  // The song clock reads 0 in the frame the song starts, so its first step is taken there and
  // lasts as long as every other: a frame that advanced the clock first would take it a frame
  // late, and the first note would land a frame after its time.
  if (!std::exchange(restarted_, false))
    _progress += world().time().deltaTime * timeScale * speed_;
  // A frozen clock takes no steps: after a restart while frozen every plain step would last 0 s
  // and the whole song would start at once.
  if (_time <= _progress && timeScale > 0) {
    if (CanViewTrackOnFinish())
      SpawnViews();
    TakeStep();
  }
  UpdateViews();
  score_.Advance(_progress);
}

void TabsController::TakeStep() {
  if (_step < 0) {
    ++_step;
    _time += activeTrack && activeTrack->time > 0 ? activeTrack->time : TimeStep();
  } else if (_step < stepCount() || loop) {
    const std::int32_t s = _step;
    _step = s + 1;
    // With loop on, a step past a list that shrank meanwhile lasts a default step.
    const TabInfo* info =
        s < stepCount() ? &activeTrack->tabs[static_cast<std::size_t>(s)] : nullptr;
    if (!info)
      _time += TimeStep();
    else if (!info->skip)
      _time += info->useTime ? info->time * noteScale : TimeStep();
  } else {
    setEnabled(false);
  }
  if (_step >= _totalTabs) {
    _step = mod(_step, _totalTabs);
    ++_repeats;
    if (playAll && activeTrack && activeTrack->repeats == _repeats)
      ChangeTrack(activeTrackId + 1);
  }
}

void TabsController::SpawnViews() {
  NoteController* active = NoteController::ActiveInstance(world());
  if (!active)
    return;
  const auto n = static_cast<std::int32_t>(active->Behaviours().size());
  if (!templateView || !_pooler)
    return;
  // A count-in step starts nothing, also when its index is a multiple of the step count.
  const std::int32_t s = mod(_step, _totalTabs);
  if (_step < 0 || s < 0 || s >= stepCount())
    return;
  const TabInfo& info = activeTrack->tabs[static_cast<std::size_t>(s)];
  const Color color = GetColor(s);
  _block.SetColor(ColorId, color);
  float d = kViewDuration;
  const std::size_t count = info.TabNumsInts.size();
  // A marker moves in this frame's pass already, so it arrives one of its frames before the
  // clock has run its whole duration.
  const float arrival = _progress - world().time().deltaTime * timeScale * speed_;
  const bool scored = !InPreview() && _repeats == 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t tine = Tabs::TineOfTab(info.TabNumsInts[i], n, offset);
    NoteBehaviour* target = tine >= 0 ? active->GetBehaviour(tine) : nullptr;
    if (!target)
      continue; // a number below the first tine addresses none
    TabView* view = _pooler->Get();
    view->AddViewComplete(this, [this](TabView& v) { OnViewComplete(v); });
    _stuckView[tine].push(Handle<TabView>(view));
    if (count >= 3)
      d += static_cast<float>(i) * kChordDelay;
    view->SetColor(_block, color);
    view->StartView(*this, target->Bone.get(), target->EndBone.get(), d, tine);
    if (scored)
      score_.Expect(s, tine, arrival + d);
  }
}

void TabsController::UpdateViews() {
  // The pass visits the markers listed when it begins; a marker that finishes meanwhile, or
  // finishes and starts again, is skipped rather than cutting the walk short.
  pass_.clear();
  for (TabView* v = TabView::ActiveTabViews(world()).first; v; v = v->nextActive())
    pass_.push_back(Visit{v, v->activation()});
  for (const Visit& visit : pass_) {
    TabView* v = visit.view.get();
    if (v && v->listed() && v->activation() == visit.activation)
      v->OnUpdate();
  }
}

// --- handlers

void TabsController::OnNotePlay(int tine) {
  // The instrument plays before the player's frame work, so the clock still reads the time at
  // which this frame's input came.
  if (!InPreview())
    score_.Strike(tine, _progress);
  if (!(timeScale > 0))
    timeScale = 1;
  const auto it = _stuckView.find(tine);
  if (it == _stuckView.end() || it->second.empty())
    return;
  TabView* head = it->second.front().get();
  if (head && head->progress > minProgressView)
    head->object().setActive(false);
}

void TabsController::OnChangeNumNotes(NoteController* model, bool activated) {
  (void)model;
  if (!activated)
    return;
  _time = 0;
  FreeTabs();
  Init();
}

void TabsController::OnViewComplete(TabView& view) {
  view.RemoveViewComplete(this);
  // The finishing marker leaves its queue even when an earlier one still travels (a skipped step
  // can start a faster marker one frame after a slow chord note), so the head is always live.
  if (const auto it = _stuckView.find(view.IndexId); it != _stuckView.end())
    it->second.remove(Handle<TabView>(view));
}

void TabsController::registerType() {
  RecordTypes::add<ControllerMap>("ControllerMap")
      .field("ctrl", &ControllerMap::ctrl)
      .field("num", &ControllerMap::num)
      .field("lbl", &ControllerMap::lbl);
  ComponentTypes::add<TabsController>("TabsController")
      .field("tabs", &TabsController::tabs)
      .field("activeTrackId", &TabsController::activeTrackId)
      .field("root", &TabsController::root)
      .field("templateView", &TabsController::templateView)
      .field("noteScale", &TabsController::noteScale)
      .field("offset", &TabsController::offset)
      .field("minProgressView", &TabsController::minProgressView)
      .field("loop", &TabsController::loop)
      .field("waitUser", &TabsController::waitUser)
      .field("preview", &TabsController::preview)
      .field("hideTabViewOnPreview", &TabsController::hideTabViewOnPreview)
      .field("playAll", &TabsController::playAll)
      .field("colors", &TabsController::colors)
      .field("controllers", &TabsController::controllers);
}

} // namespace kalimba
