#pragma once

#include <cstdint>
#include <memory>

#include "platform/scene/component.h"
#include "platform/scene/handle.h"

namespace kalimba {

class Clip;
class TabsController;
class Voice;

// Clicks the beat of the player's song through `voice`, so the click is in the mix (and in a
// recording of it): one click per count-in step, then one per beat (a default step of the song),
// the first beat of each bar accented. It follows the song clock, so the practice speed moves it
// and a frozen song stops it, and it clicks in the frame whose clock reaches the beat, the frame
// grid the steps and notes keep. Runs after the player's frame work. Main thread only.
class Metronome : public Component {
public:
  // Declares the type and its fields; registerTabsTypes() calls it once.
  static void registerType();

  static constexpr int kExecutionOrder = 25;
  static constexpr float kClickSeconds = 0.03f;
  static constexpr float kClickHz = 1500.0f;
  static constexpr float kAccentHz = 2200.0f;

  Handle<TabsController> player;
  Handle<Voice> voice;
  float volume = 0.5f;

  // Song-clock time of beat `n` of the active song (n counts the count-in's beats first).
  static double BeatTime(const TabsController& player, std::int64_t n);
  // Clicks made since the component was created.
  std::int64_t clicks() const { return clicks_; }

protected:
  void onCreated() override;
  void onFrame() override;

private:
  std::shared_ptr<const Clip> click_;
  std::shared_ptr<const Clip> accent_;
  std::int64_t next_ = 0; // the next beat to click
  float lastClock_ = 0;
  std::int64_t clicks_ = 0;
};

} // namespace kalimba
