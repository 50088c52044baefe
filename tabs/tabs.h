#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tabs/tab_info.h"

namespace kalimba {

// A tab song: its steps in playing order and its timing. Shared by the components that reference
// it and never copied; only the tab recorder edits one, in place.
class Tabs {
public:
  using TabInfo = kalimba::TabInfo;

  // How the editor offers the asset: menu entry, default name of a new asset, menu order.
  static constexpr const char* kMenuName = "KalimbaTabsInfo";
  static constexpr const char* kDefaultAssetName = "Tabs";
  static constexpr int kMenuOrder = 10;
  // The tine counts of the instrument models that exist; a song's totalNotes is one of them.
  static constexpr std::array<std::int32_t, 6> kModelTines{8, 10, 11, 15, 17, 21};

  std::string Name;
  // Length of one count-in step in seconds; 0 or less means the default step length.
  float time = 0;
  // Passes after which the player moves on to the next song when it plays them all.
  std::int32_t repeats = 1;

private:
  // Twice the default step length, in seconds.
  float tempo = 0.8f;

public:
  std::vector<TabInfo> tabs;
  // Tines of the instrument model the song is written for; picks the model (editor range 8-21).
  std::int32_t totalNotes = 11;
  // Hits per bar (editor range 2-10). Stored; playback does not use it.
  std::int32_t tactHits = 4;
  std::int32_t totalTacts = 0;
  std::int32_t activeTact = 0;
  std::int32_t activeStep = 0;
  // The tuning the tab numbers were written for (a Tuning's name); empty is C major, the tuning
  // of the shipped models. A song plays by tab number on any tuning.
  std::string tuning;
  // Beats in a bar, a beat being one default step; 0 or less is four. Sets the count-in's length
  // and the metronome's accent; older songs leave it out.
  std::int32_t beatsPerBar = 0;

  float Tempo() const { return tempo; }
  void Tempo(float value) { tempo = value; }
  // The default step length in seconds, before the player's time scale.
  float timeStep() const { return tempo * 0.5f; }
  std::int32_t tactMaxHits() const { return tactHits * 2; }
  std::int32_t barBeats() const { return beatsPerBar > 0 ? beatsPerBar : 4; }
  // Length of one count-in step in seconds of song clock (the player's time scale at 1).
  float countInStep() const { return time > 0 ? time : timeStep(); }
  // Song-clock length of one pass of the steps at time scale 1, with the player's `noteScale`
  // for steps of their own length; skipped steps take no time.
  double passLength(float noteScale) const;
  // The largest tine offset a player takes (TabsController::offset's range is 0 to 11): a tab
  // number below 1 minus it addresses no tine on any player, and loading refuses it.
  static constexpr std::int32_t kLargestOffset = 11;

  // The tine index a tab number sounds on a model of `tines` with the player's tine `offset`:
  // (offset + tab - 1) mod tines, so numbers past the model wrap round; a number below
  // 1 - offset sounds none (-1). Computed wide, so no number overflows.
  static std::int32_t TineOfTab(std::int32_t tab, std::int32_t tines, std::int32_t offset = 0) {
    const std::int64_t index = std::int64_t{offset} + tab - 1;
    if (tines <= 0 || index < 0)
      return -1;
    return static_cast<std::int32_t>(index % tines);
  }

  // Declares the asset type and its "TabInfo" step record to the asset and record tables;
  // registerTabsTypes() calls it once. Loading refuses a song whose totalNotes is no model's
  // tine count, and a tab number below 1 - kLargestOffset.
  static void registerType();
};

} // namespace kalimba
