/*
 * Edits one line of UTF-8 text and mirrors it into a label. The caret and the anchor are byte
 * offsets into the value, and the bytes between them are the selection; when they are equal,
 * nothing is selected. Typed keys are split into printable runs and editing commands, and pasted
 * text is flattened to one line; both end in the same insertion, which replaces the selection and
 * applies the character limit. An edit that alters the value refreshes the label first and then
 * raises onChange, so listeners find the label up to date.
 */
#include "platform/ui/ui_input.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/data/component_types.h"
#include "platform/input/clipboard.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_selection.h"

namespace kalimba {

namespace {
// UTF-8 bytes after the first of a character have the form 10xxxxxx, so counting the other bytes
// counts characters.
bool continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

int characterCount(std::string_view s) {
  return static_cast<int>(
      std::count_if(s.begin(), s.end(), [](char c) { return !continuation(c); }));
}

// The bytes of `text` that hold its first `characters` characters.
std::size_t prefixBytes(std::string_view text, int characters) {
  std::size_t at = 0;
  for (int seen = 0; at < text.size(); ++at) {
    // Stops at the first byte of the character after the last one wanted, so no character is cut
    // in half: for "aéb" and 2 characters it returns 3, as é takes two bytes.
    if (!continuation(text[at]) && seen++ == characters)
      break;
  }
  return at;
}

bool control(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}
} // namespace

void UiInput::registerType() {
  ComponentTypes::add<UiInput>("UiInput")
      .field("label", &UiInput::label)
      .field("password", &UiInput::password)
      .field("characterLimit", &UiInput::characterLimit)
      .property("value", &UiInput::value, &UiInput::setValue);
}

void UiInput::setValue(std::string text) {
  if (characterLimit > 0)
    text.resize(prefixBytes(text, characterLimit));
  caret_ = static_cast<int>(text.size());
  anchor_ = caret_;
  // The caret has already moved to the end, but setting an equal value raises no onChange.
  if (text == value_)
    return;
  value_ = std::move(text);
  changed();
}

void UiInput::Insert(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text)
    if (!control(static_cast<unsigned char>(c)))
      kept += c;
  if (kept.empty())
    return;
  // Inserting exactly what is selected leaves the value as it is, so this only drops the selection
  // and puts the caret after it.
  if (hasSelection() && selectedText() == kept) {
    caret_ = anchor_ = std::max(caret_, anchor_);
    return;
  }
  // Erased before the room is counted, so the replaced characters free their places. With a limit
  // of 5 and "ell" selected in "hello", inserting "abcd" leaves "ho", has room for 3, and gives
  // "habco" with the caret at 4.
  const bool erased = eraseSelection();
  if (characterLimit > 0) {
    const int room = std::max(0, characterLimit - characterCount(value_));
    kept.resize(prefixBytes(kept, room));
  }
  if (kept.empty()) {
    // Nothing fitted, but the erased selection still altered the value.
    if (erased)
      changed();
    return;
  }
  value_.insert(static_cast<std::size_t>(caret_), kept);
  caret_ += static_cast<int>(kept.size());
  anchor_ = caret_;
  changed();
}

bool UiInput::eraseSelection() {
  if (!hasSelection())
    return false;
  const int from = std::min(anchor_, caret_);
  value_.erase(static_cast<std::size_t>(from),
               static_cast<std::size_t>(std::abs(anchor_ - caret_)));
  caret_ = anchor_ = from;
  return true;
}

void UiInput::SelectAll() {
  anchor_ = 0;
  caret_ = static_cast<int>(value_.size());
}

std::string_view UiInput::selectedText() const {
  const int from = std::min(anchor_, caret_);
  return std::string_view(value_).substr(static_cast<std::size_t>(from),
                                         static_cast<std::size_t>(std::abs(anchor_ - caret_)));
}

void UiInput::Copy() {
  if (!password && hasSelection())
    world().state<Clipboard>().setText(selectedText());
}

void UiInput::Cut() {
  // Tested here as well as in Copy, so that a password is not erased without reaching the
  // clipboard.
  if (password || !hasSelection())
    return;
  Copy();
  eraseSelection();
  changed();
}

void UiInput::Backspace() {
  if (eraseSelection()) {
    changed();
    return;
  }
  if (caret_ <= 0)
    return;
  // Steps back from the last byte before the caret to the start of its character: in "aé" with the
  // caret at 3, start goes from 2 to 1 and both bytes of é are erased.
  auto start = static_cast<std::size_t>(caret_ - 1);
  while (start > 0 && continuation(value_[start]))
    --start;
  value_.erase(start, static_cast<std::size_t>(caret_) - start);
  caret_ = anchor_ = static_cast<int>(start);
  changed();
}

void UiInput::Paste(std::string_view text) {
  // Breaks and tabs become spaces here because Insert drops control characters, which would join
  // the words on either side.
  std::string line(text);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  Insert(line);
}

void UiInput::Type(std::string_view keys) {
  std::size_t run = 0; // start of the printable run being gathered
  // Runs one step past the end so the last run is inserted too. "ab", a backspace and "c" insert
  // "ab", erase the b, then insert "c", leaving "ac".
  for (std::size_t i = 0; i <= keys.size(); ++i) {
    const bool end = i == keys.size();
    const char c = end ? '\0' : keys[i];
    if (!end && c != '\b' && c != '\n' && c != '\r' && c != kSelectAll && c != kCopy &&
        c != kPaste && c != kCut)
      continue;
    if (i > run)
      Insert(keys.substr(run, i - run));
    run = i + 1;
    if (c == '\b')
      Backspace();
    else if (c == '\n' || c == '\r')
      onSubmit.raise();
    else if (c == kSelectAll)
      SelectAll();
    else if (c == kCopy)
      Copy();
    else if (c == kCut)
      Cut();
    else if (c == kPaste)
      Paste(world().state<Clipboard>().text());
  }
}

void UiInput::setCaret(int offset) {
  offset = std::clamp(offset, 0, static_cast<int>(value_.size()));
  // An offset inside a character moves back to its start.
  while (offset > 0 && offset < static_cast<int>(value_.size()) &&
         continuation(value_[static_cast<std::size_t>(offset)]))
    --offset;
  caret_ = anchor_ = offset;
}

std::string_view UiInput::displayText() const {
  if (!password)
    return value_;
  const std::size_t n = static_cast<std::size_t>(characterCount(value_)) * kBullet.size();
  // The bullets are all alike, so the cached string is rebuilt only when their number changes.
  if (display_.size() != n) {
    display_.clear();
    for (std::size_t i = 0; i < n; i += kBullet.size())
      display_ += kBullet;
  }
  return display_;
}

int UiInput::displayOffset(int offset) const {
  if (!password)
    return offset;
  // Counts the characters before the offset, since a bullet may differ in size from the character
  // it hides: offset 3 in "né" falls after two bullets.
  return characterCount(std::string_view(value_).substr(0, static_cast<std::size_t>(offset))) *
         static_cast<int>(kBullet.size());
}

int UiInput::displayCaret() const {
  return displayOffset(caret_);
}

int UiInput::displayAnchor() const {
  return displayOffset(anchor_);
}

bool UiInput::isSelected() const {
  const UiSelection* s = world().findState<UiSelection>();
  return s && s->selected() == &object();
}

void UiInput::onSelect() {
  caret_ = anchor_ = static_cast<int>(value_.size());
}

void UiInput::changed() {
  refreshLabel();
  onChange.raise();
}

void UiInput::refreshLabel() {
  if (UiLabel* l = label.get()) {
    const std::string_view shown = displayText();
    if (l->text != shown)
      l->text.assign(shown);
  }
}

void UiInput::onEnabled() {
  refreshLabel();
}

} // namespace kalimba
