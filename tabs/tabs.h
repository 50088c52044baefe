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
  static constexpr std::array<std::int32_t, 3> kModelTines{11, 15, 17};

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
  // Tines of the instrument model the song is written for; picks the model (editor range 11-17).
  std::int32_t totalNotes = 11;
  // Hits per bar (editor range 2-10). Stored; playback does not use it.
  std::int32_t tactHits = 4;
  std::int32_t totalTacts = 0;
  std::int32_t activeTact = 0;
  std::int32_t activeStep = 0;
  // The tuning the tab numbers were written for (a Tuning's name); empty is C major, the tuning
  // of the shipped models. A song plays by tab number on any tuning.
  std::string tuning;

  float Tempo() const { return tempo; }
  void Tempo(float value) { tempo = value; }
  // The default step length in seconds, before the player's time scale.
  float timeStep() const { return tempo * 0.5f; }
  std::int32_t tactMaxHits() const { return tactHits * 2; }
  // The tine index a tab number sounds on a model of `tines`, as the player plays a song on its
  // own model: numbers past the model wrap round, numbers below its first tine sound none (-1).
  static std::int32_t TineOfTab(std::int32_t tab, std::int32_t tines) {
    const std::int32_t tine = tines > 0 ? (tab - 1) % tines : -1;
    return tine >= 0 ? tine : -1;
  }

  // Declares the asset type and its "TabInfo" step record to the asset and record tables;
  // registerTabsTypes() calls it once. Loading refuses a song whose totalNotes is no model's
  // tine count.
  static void registerType();
};

} // namespace kalimba
