/*
 * Builds lists of tab steps from two sources, text and live key presses. In the text, commas
 * separate steps and dashes the numbers of a chord; Generate replaces the linked tabs with the
 * parsed text and then disables the component. onFrame gathers digit keys in tabsInt, and
 * RecordTabs plays them and appends them as one step: at once normally, or on release while left
 * Alt holds a chord open. An empty step is a mute in both sources.
 */
#include "tabs/note_recorder.h"

#include <array>
#include <charconv>

#include "instrument/note_behaviour.h"
#include "instrument/note_controller.h"
#include "platform/core/log.h"
#include "platform/data/component_types.h"
#include "platform/input/input.h"
#include "platform/scene/world.h"

namespace kalimba {

namespace {

// Spelled out because std::isspace depends on the locale and must not be given a negative char.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A decimal integer with optional sign and surrounding white space; nothing else.
bool readInteger(std::string_view text, std::int32_t& value) {
  while (!text.empty() && isSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back()))
    text.remove_suffix(1);
  // from_chars accepts a minus but no plus, so a plus is dropped here. "+-5" keeps its plus and is
  // refused, as is a lone "+".
  if (text.size() > 1 && text.front() == '+' && text[1] != '-')
    text.remove_prefix(1);
  if (text.empty())
    return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, 10);
  // Both tests count: "12x" reads as 12 but stops before the end, and a number beyond 32 bits sets
  // the error code.
  return result.ec == std::errc() && result.ptr == end;
}

std::string describe(std::size_t step, const std::string& piece, const std::string& part) {
  return "number format error at step " + std::to_string(step + 1) + " (\"" + piece + "\"): \"" +
         part + "\" is not a decimal integer";
}

// Digit keys in the order they are checked, with the number each adds and whether left Shift
// moves it up by ten.
struct DigitKey {
  Key key;
  std::int32_t number;
  bool shifts;
};
// With Shift the keys reach 1 to 17: 0 gives 10, Shift with 1 gives 11 and Shift with 7 gives 17.
constexpr std::array<DigitKey, 10> kDigitKeys{{
    {Key::Alpha1, 1, true},
    {Key::Alpha2, 2, true},
    {Key::Alpha3, 3, true},
    {Key::Alpha4, 4, true},
    {Key::Alpha5, 5, true},
    {Key::Alpha6, 6, true},
    {Key::Alpha7, 7, true},
    {Key::Alpha8, 8, false},
    {Key::Alpha9, 9, false},
    {Key::Alpha0, 10, false},
}};

} // namespace

// The base is built first, so describe reads both strings before the members take them over.
TabFormatError::TabFormatError(std::size_t step, std::string piece, std::string part)
    : std::runtime_error(describe(step, piece, part)), step_(step), piece_(std::move(piece)),
      part_(std::move(part)) {}

TabFormatError::TabFormatError(std::size_t step, std::string piece, std::int32_t tines)
    : std::runtime_error("chord too large at step " + std::to_string(step + 1) + ": more than " +
                         std::to_string(tines) + " numbers, the tines of the model"),
      step_(step), piece_(std::move(piece)) {}

// "1-3,,5" gives the steps {1, 3}, {} and {5}; empty text still gives one empty step, and a
// trailing comma adds one. Steps are appended as they are read, so after a throw those before the
// bad one remain in the list.
void appendTextForm(std::string_view text, std::vector<TabInfo>& steps, std::int32_t tines) {
  std::size_t index = 0;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    TabInfo step;
    if (!piece.empty()) {
      std::string_view rest = piece;
      for (;;) {
        // A dash is always a separator here, so "-3" splits into an empty part and 3, and the
        // empty part is refused.
        const std::size_t dash = rest.find('-');
        const std::string_view part = rest.substr(0, dash);
        std::int32_t number = 0;
        if (!readInteger(part, number))
          throw TabFormatError(index, std::string(piece), std::string(part));
        // Refused as it is read: a step's markers start one after another, so a huge chord
        // would keep the song busy for a time that grows with its square.
        if (step.TabNumsInts.size() == static_cast<std::size_t>(tines))
          throw TabFormatError(index, std::string(piece), tines);
        step.TabNumsInts.push_back(number);
        if (dash == std::string_view::npos)
          break;
        rest.remove_prefix(dash + 1);
      }
    }
    steps.push_back(std::move(step));
    ++index;
    if (comma == std::string_view::npos)
      break;
    text.remove_prefix(comma + 1);
  }
}

// Writes the form appendTextForm reads. An empty list and a single empty step both come out as
// empty text, so that difference is lost.
std::string textForm(const std::vector<TabInfo>& steps) {
  std::string text;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0)
      text += ',';
    const auto& numbers = steps[i].TabNumsInts;
    for (std::size_t n = 0; n < numbers.size(); ++n) {
      if (n > 0)
        text += '-';
      text += std::to_string(numbers[n]);
    }
  }
  return text;
}

void NoteRecorder::Generate() {
  if (!tabs)
    return;
  if (Clear)
    tabs->tabs.clear();
  // Parsing empty text would add one mute step, so it leaves here; with Clear set the list has
  // been emptied all the same.
  if (parse.empty())
    return;
  tabs->tabs.clear();
  appendTextForm(parse, tabs->tabs);
  // Reached only when the whole text was read, as a format error throws past it.
  setEnabled(false);
}

void NoteRecorder::onFrame() {
  const Input& input = world().state<Input>();
  if (input.keyDown(Key::LeftAlt)) {
    isHold = true;
    // The numbers of the frame before belong to the step already recorded, not to the chord.
    tabsInt.clear();
  }
  if (input.keyUp(Key::LeftAlt)) {
    isHold = false;
    // The chord must be recorded before the clearing below, which runs in this same frame now that
    // isHold is false.
    RecordTabs();
  }
  // RecordTabs leaves the numbers in place; without this the last step would be recorded again
  // every frame.
  if (!isHold)
    tabsInt.clear();
  // Space wins over digits pressed in the same frame. During a hold its mute lands ahead of the
  // chord, which is stored on release.
  if (input.keyDown(Key::Space)) {
    if (tabs)
      tabs->tabs.emplace_back();
    Log::info("Added Mute");
  } else {
    const bool shift = input.keyHeld(Key::LeftShift);
    for (const DigitKey& d : kDigitKeys)
      if (input.keyDown(d.key))
        tabsInt.push_back(d.shifts && shift ? d.number + 10 : d.number);
  }
  if (!isHold)
    RecordTabs();
}

// Numbers that address no tine are silent but still stored, and without linked tabs the notes are
// only played.
void NoteRecorder::RecordTabs() {
  if (tabsInt.empty())
    return;
  TabInfo step;
  step.TabNumsInts = tabsInt;
  if (const NoteController* instrument = NoteController::ActiveInstance(world())) {
    const auto tines = instrument->Behaviours();
    for (const std::int32_t n : step.TabNumsInts) {
      // Written for a tine offset of 0: number n is tine n - 1. Others address no tine.
      if (n < 1 || static_cast<std::size_t>(n) > tines.size())
        continue;
      if (NoteBehaviour* tine = tines[static_cast<std::size_t>(n - 1)].get())
        tine->PlayNote(true);
    }
  }
  if (tabs)
    tabs->tabs.push_back(std::move(step));
  // Counted from tabsInt because the step may have been moved from.
  Log::info("Added notes: " + std::to_string(tabsInt.size()));
}

void NoteRecorder::registerType() {
  ComponentTypes::add<NoteRecorder>("NoteRecorder")
      .field("tabs", &NoteRecorder::tabs)
      .field("Clear", &NoteRecorder::Clear)
      .field("parse", &NoteRecorder::parse);
}

} // namespace kalimba
