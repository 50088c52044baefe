#pragma once

#include <string>
#include <string_view>

#include "platform/core/event.h"
#include "platform/scene/handle.h"
#include "platform/ui/ui_interactive.h"
#include "platform/ui/ui_label.h"

namespace kalimba {

// A one-line text field. Its object's rectangle takes the pointer; a pointer-down on it selects
// it, and while it is selected the keys typed go to it (see UiEvents). `label` shows the text
// (one bullet per character in password mode) with the caret while selected. Text is UTF-8; the
// caret is a byte offset into `value()` that always sits between characters. The input writes
// what the label shows into the label's text when it is enabled and whenever its text changes.
//
// onChange is raised whenever the text really changes, by typing or from code; writing the same
// text again raises nothing.
class UiInput : public UiInteractive {
public:
  static void registerType();

  // The bullet shown for each character in password mode (U+2022, three bytes).
  static constexpr std::string_view kBullet = "\xE2\x80\xA2";

  Handle<UiLabel> label;
  bool password = false;
  int characterLimit = 0; // characters; 0: no limit

  Event<> onChange;
  // Return typed while selected.
  Event<> onSubmit;

  const std::string& value() const { return value_; }
  // Sets the text (cut to the character limit) and puts the caret at its end.
  void setValue(std::string text);

  // Typing: inserts at the caret what fits under the character limit. Line breaks and other
  // control characters are dropped.
  void Insert(std::string_view text);
  // Removes the whole UTF-8 character before the caret.
  void Backspace();
  // Inserts text from the clipboard as typing does, line breaks turned into spaces.
  void Paste(std::string_view text);
  // Handles one frame's typed text: '\b' is a backspace, '\n' or '\r' a submit, anything else
  // goes through Insert.
  void Type(std::string_view keys);

  int caret() const { return caret_; }
  // Moves the caret to `offset` (clamped, and moved back to the start of its character).
  void setCaret(int offset);

  // What the label shows: the text, or a bullet per character in password mode.
  std::string_view displayText() const;
  // The caret as a byte offset into displayText().
  int displayCaret() const;
  bool isSelected() const;
  // Writes displayText() into the label's text (done on enabling and on every change).
  void refreshLabel();

  void onSelect() override;

protected:
  void onEnabled() override;

private:
  void changed();

  std::string value_;
  int caret_ = 0;
  mutable std::string display_; // bullets, remade when the text changes
};

} // namespace kalimba
