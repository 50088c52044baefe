#pragma once

#include <string>
#include <string_view>

#include "platform/core/event.h"
#include "platform/scene/handle.h"
#include "platform/ui/ui_interactive.h"
#include "platform/ui/ui_label.h"

namespace kalimba {

// A one-line text field. Its object's rectangle takes the pointer; a pointer-down on it selects
// it, and while it is selected the keys typed go to it (see UiEvents). A part of its text may be
// selected, from an anchor to the caret: typing, pasting and a backspace replace it, and the
// copy and cut commands put it on the world's Clipboard (never from a password field). `label`
// shows the text (one bullet per character in password mode) with the caret while selected. Text is
// UTF-8; the caret is a byte offset into `value()` that always sits between characters. The input
// writes what the label shows into the label's text when it is enabled and whenever its text
// changes.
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
  // Handles one frame's typed text: '\b' is a backspace, '\n' or '\r' a submit, the editing
  // commands below (the control codes Ctrl and the letter give) do as they say, anything else
  // goes through Insert.
  void Type(std::string_view keys);
  static constexpr char kSelectAll = '\x01'; // Ctrl+A
  static constexpr char kCopy = '\x03';      // Ctrl+C
  static constexpr char kPaste = '\x16';     // Ctrl+V: the Clipboard's text, as Paste does
  static constexpr char kCut = '\x18';       // Ctrl+X

  // Selects the whole text, the caret at its end.
  void SelectAll();
  // Puts the selected text on the clipboard; Cut then removes it. A password field keeps its
  // text to itself: both do nothing there.
  void Copy();
  void Cut();
  bool hasSelection() const { return anchor_ != caret_; }
  std::string_view selectedText() const;

  int caret() const { return caret_; }
  // Moves the caret to `offset` (clamped, and moved back to the start of its character), with
  // nothing selected.
  void setCaret(int offset);
  // The selection's other end, a byte offset into `value()`; the caret's when none.
  int anchor() const { return anchor_; }

  // What the label shows: the text, or a bullet per character in password mode.
  std::string_view displayText() const;
  // The caret and the selection's anchor as byte offsets into displayText().
  int displayCaret() const;
  int displayAnchor() const;
  bool isSelected() const;
  // Writes displayText() into the label's text (done on enabling and on every change).
  void refreshLabel();

  void onSelect() override;

protected:
  void onEnabled() override;

private:
  void changed();
  // Removes the selected text, without raising onChange; false when nothing was selected.
  bool eraseSelection();
  int displayOffset(int offset) const;

  std::string value_;
  int caret_ = 0;
  int anchor_ = 0;
  mutable std::string display_; // bullets, remade when the text changes
};

} // namespace kalimba
