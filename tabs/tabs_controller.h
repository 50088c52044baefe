#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "instrument/pooler.h"
#include "platform/core/fifo.h"
#include "platform/data/settings_store.h"
#include "platform/math/color.h"
#include "platform/render/material_override.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"
#include "tabs/lesson_score.h"
#include "tabs/tab_view.h"
#include "tabs/tabs.h"

namespace kalimba {

class NoteController;
class World;

// The tab-song player: keeps a song clock, starts one marker per tab number at each step of the
// active song, lets played tines remove the markers heading to them, and shows the instrument model
// (and its number or label overlay) that the song is written for.
class TabsController : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerTabsTypes()
  // calls it once.
  static void registerType();

  static constexpr int kExecutionOrder = 20;
  static constexpr int kPoolSize = 32;
  static constexpr float kViewDuration = 3.0f;
  static constexpr float kChordDelay = 0.075f;
  // Practice speed: a factor on the song clock and the markers alone, so the song plays slower
  // or faster while the instrument and its sound keep their own time.
  static constexpr float kSlowest = 0.5f;
  static constexpr float kFastest = 1.5f;

  // One instrument model with its overlays; the model's tine count is the entry's key.
  struct ControllerMap {
    Handle<NoteController> ctrl;
    Handle<SceneObject> num;
    Handle<SceneObject> lbl;
  };

  // Player-wide state, kept with the world so it resets with it; another world has its own.
  struct Statics {
    Handle<TabsController> Instance;
    bool IS_TRACK = false;
    std::int32_t TRACK_NOTES = 11;
    // The user's settings; opened in the app's data folder on first use unless a host or a test
    // gave one.
    SettingsStore* settings = nullptr;
    std::unique_ptr<SettingsStore> ownSettings;
  };
  static Statics& statics(kalimba::World& world);
  // The player of `world` enabled most recently (not cleared when it is disabled), or null.
  static TabsController* Instance(const kalimba::World& world);
  static bool IS_TRACK(const kalimba::World& world);
  static std::int32_t TRACK_NOTES(const kalimba::World& world);
  static void UseSettings(kalimba::World& world, SettingsStore& store);
  static SettingsStore& Settings(kalimba::World& world);

  // Editor data.
  std::vector<std::shared_ptr<Tabs>> tabs;
  std::int32_t activeTrackId = 0;
  Handle<SceneObject> root;
  Handle<TabView> templateView;
  float noteScale = 1;
  std::int32_t offset = 0;
  float minProgressView = 0.25f;
  bool loop = false;
  bool preview = false;
  bool hideTabViewOnPreview = false;
  bool playAll = false;
  std::vector<Color> colors;
  std::vector<ControllerMap> controllers;

  // Run-time state others read and set.
  std::shared_ptr<Tabs> activeTrack;
  float timeScale = 0;
  bool isTrackPreview = false;
  std::int32_t ColorId = 0;

  void ChangeTrack(std::int32_t index);
  void ChangeTrack(const std::shared_ptr<Tabs>& song);
  void Reinit();
  void FreeTabs();
  // Shows the number or letter overlay that the "NotesHints" setting asks for on the active
  // song's model, and hides the other, without restarting the song.
  void ShowHints();

  bool WaitUser() const { return waitUser; }
  void WaitUser(bool value);
  bool InPreview() const { return preview || isTrackPreview; }
  std::int32_t Step() const { return _step; }
  void Step(std::int32_t n);
  float Progress() const { return _progress; }
  MaterialOverride& Block() { return _block; }
  // The practice speed, kSlowest to kFastest (1 plays the song as written); outside values are
  // taken to the nearest end.
  float Speed() const { return speed_; }
  void Speed(float value);
  // How the first pass of the active song is being played; restarted with the song. Preview
  // is not scored.
  const LessonScore& Score() const { return score_; }
  LessonScore& Score() { return score_; }
  // A count-in of one bar (the song's count-in steps) before the first step at each (re)start.
  bool CountIn() const { return countIn_; }
  void CountIn(bool value) { countIn_ = value; }
  // Every step of the first pass has been scored.
  bool ScoreComplete() const { return _repeats >= 1 && score_.openSteps() == 0; }

  // Inspection for tools and tests.
  float nextStepTime() const { return _time; }
  std::int32_t repeatsDone() const { return _repeats; }
  std::int32_t totalTabs() const { return _totalTabs; }
  bool paused() const { return IsPaused; }
  // Markers started towards a tine and not yet finished, oldest first.
  std::size_t stuckCount(std::int32_t tine) const;
  TabView* stuckHead(std::int32_t tine) const;
  const Pooler<TabView>* pool() const { return _pooler ? &*_pooler : nullptr; }

protected:
  void onCreated() override;
  void onEnabled() override;
  void onFrame() override;
  void onDisabled() override;
  void onDestroyed() override;

private:
  struct Visit {
    Handle<TabView> view;
    std::uint64_t activation = 0;
  };

  void Init();
  Color GetColor(std::int32_t s) const;
  void UpdateUI(std::int32_t notes, const ControllerMap* entry);
  void SpawnViews();
  void UpdateViews();
  void TakeStep();
  void OnNotePlay(int tine);
  void OnChangeNumNotes(NoteController* model, bool activated);
  void OnViewComplete(TabView& view);
  float TimeStep() const;
  bool CanViewTrackOnFinish() const;
  std::int32_t stepCount() const;

  bool waitUser = false;
  std::int32_t _repeats = 0;
  float _time = 0;
  float _progress = 0;
  std::int32_t _step = 0;
  std::int32_t _totalTabs = 0;
  std::optional<Pooler<TabView>> _pooler;
  MaterialOverride _block;
  std::int32_t _totalColors = 0;
  bool IsPaused = false;
  std::map<std::int32_t, ControllerMap> _controllers;
  // The markers started towards each tine and not yet finished, oldest first; a finished marker
  // leaves from wherever it stands.
  std::map<std::int32_t, Fifo<Handle<TabView>>> _stuckView;
  bool created_ = false;
  // Set by a (re)start: the song's first frame does not advance the clock.
  bool restarted_ = false;
  std::vector<Visit> pass_;
  float speed_ = 1;
  bool countIn_ = false;
  LessonScore score_;
};

} // namespace kalimba
