#pragma once

#include <string>

#include "platform/core/event.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/scene_object.h"
#include "tabs/lesson_score.h"

namespace kalimba {
class SettingsStore;
class TabsController;
class UiButton;
class UiLabel;
} // namespace kalimba

namespace kalimba::app {

// The end of a lesson: once the player has scored the first pass of its song (not in preview),
// shows `box` with the counts, the accuracy, the longest run of hits and the song's best result,
// and keeps the best in the settings of the data folder ("Best:" and the song's name). `close`
// hides the box; a restart of the song hides it too. After the frame's work. Main thread only.
class LessonScoreBoard : public Component {
public:
  // Declares the type and its fields; registerAppTypes() calls it once.
  static void registerType();

  Handle<TabsController> player;
  Handle<SceneObject> box;
  Handle<UiLabel> heading;
  Handle<UiLabel> counts;
  Handle<UiLabel> misses;
  Handle<UiLabel> summary;
  Handle<UiLabel> best;
  Handle<UiButton> close;

  // A song's best result as the settings keep it.
  struct Best {
    ScoreCounts counts;
    bool kept = false;
  };
  static std::string BestKey(const std::string& songName);
  static Best ReadBest(const SettingsStore& settings, const std::string& songName);
  // Keeps `score` when it beats the best kept (more hits per step, then a longer run); true
  // when it did.
  static bool KeepBest(SettingsStore& settings, const std::string& songName,
                       const ScoreCounts& score);

protected:
  void onStarted() override;
  void onAfterFrame() override;
  void onDestroyed() override;

private:
  void Show(const TabsController& p);
  void Hide();

  bool scored_ = false; // this run of the song has been shown
  ListenerId closing_{};
};

} // namespace kalimba::app
