#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"
#include "tabs/tabs.h"

namespace kalimba {

// A piece of a song's text form that is not a decimal integer, or a step with more numbers than
// the model has tines. The steps before it have already been appended to the song.
class TabFormatError : public std::runtime_error {
public:
  TabFormatError(std::size_t step, std::string piece, std::string part);
  // The step's chord is larger than `tines`; part() is empty.
  TabFormatError(std::size_t step, std::string piece, std::int32_t tines);

  // Index of the step that failed (0-based): the number of steps kept before it.
  std::size_t step() const { return step_; }
  // The step's text, and the part of it that is not a number.
  const std::string& piece() const { return piece_; }
  const std::string& part() const { return part_; }

private:
  std::size_t step_;
  std::string piece_;
  std::string part_;
};

// The text form of a song: steps separated by ",", the tab numbers of a step by "-", an empty
// step is a rest ("1,3-5,,10"). Appends the steps of `text` to `steps` one by one; throws
// TabFormatError at the first number that does not read, or at a step of more numbers than
// `tines`, keeping the steps before it.
void appendTextForm(std::string_view text, std::vector<TabInfo>& steps,
                    std::int32_t tines = Tabs::kModelTines.back());
// The steps of a song in text form. Only the tab numbers are kept: skip, useTime and time are not.
std::string textForm(const std::vector<TabInfo>& steps);

// Authoring tool for tab songs: rebuilds its song from a line of text when enabled, or records
// the steps played on the desktop keyboard, sounding each on the active instrument.
class NoteRecorder : public Component {
public:
  // Declares the type and its fields to the scene-file and clone tables; registerTabsTypes()
  // calls it once.
  static void registerType();

  // The song being written, edited in place.
  std::shared_ptr<Tabs> tabs;
  // Empty the song's steps when enabled.
  bool Clear = false;
  // A whole song in text form; when set, the song is rebuilt from it on enable and the recorder
  // then switches itself off.
  std::string parse;

  // Editor command "Generate": the rebuild that runs when the recorder is enabled. Throws
  // TabFormatError on a piece that is not a number; the recorder then stays enabled.
  void Generate();

  bool chordMode() const { return isHold; }

protected:
  void onEnabled() override { Generate(); }
  void onFrame() override;

private:
  void RecordTabs();

  std::vector<std::int32_t> tabsInt;
  bool isHold = false;
};

} // namespace kalimba
