/*
 * Edits one UiInput through setValue, Type, Paste, Backspace and setCaret, and checks what comes
 * out in the value, the caret, the label and the draw list. Caret and selection positions are byte
 * offsets into UTF-8, while limits and deletions work on whole characters, so the strings mix
 * characters of one to four bytes. The fixture's onChange listener counts the changes, and the
 * table tests reuse one field, so each row first puts back the state it depends on. Caret and
 * selection reach the draw list only while the field is the selected object, which the last tests
 * arrange through UiSelection.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/input/clipboard.h"
#include "platform/ui/ui_draw_list.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_selection.h"
#include "platform/ui/ui_sprite.h"
#include "tests/platform/ui/ui_fixture.h"

namespace kalimba {
namespace {

const std::string kE = "\xC3\xA9";            // é, two bytes
const std::string kEuro = "\xE2\x82\xAC";     // €, three bytes
const std::string kNote = "\xF0\x9D\x84\x9E"; // a musical symbol, four bytes

// One empty field with its label as a child, wired as the tests need it: the label shows the
// value, and each onChange adds one to `changes`.
class UiTextInput : public testing::UiFixture {
protected:
  UiTextInput() {
    UiRoot& root = makeRoot();
    auto& box = add<UiSprite>(root.object(), "field", {100, 100, 400, 60});
    label = &add<UiLabel>(box.object(), "text", {0, 0, 400, 60});
    field = &box.object().addComponent<UiInput>();
    field->label = label;
    field->onChange.add([this] { ++changes; });
  }

  UiLabel* label = nullptr;
  UiInput* field = nullptr;
  int changes = 0;
};

TEST_F(UiTextInput, EditsWorkOnWholeCharacters) {
  using Edit = std::function<void(UiInput&)>;
  // Carets are in bytes: "a", é and € end at 1 + 2 + 3 = 6. In the caret row, 2 falls inside the
  // three-byte €, so the caret moves back to 0 and "y" lands in front. In the paste row the typed
  // tab is dropped, but each pasted \n and \r becomes a space, so "\r\n" gives two. In the limit
  // row é twice is two characters, leaving room for just "x" of "xyz": 5 bytes.
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    std::string value;
    int caret;
  } cases[] = {
      {"typing appends",
       {[](UiInput& f) { f.Type("ab"); }, [](UiInput& f) { f.Type("c"); }},
       "abc",
       3},
      {"backspace takes a four-byte character",
       {[](UiInput& f) { f.Type("a" + kE + kEuro + kNote); }, [](UiInput& f) { f.Backspace(); }},
       "a" + kE + kEuro,
       6},
      {"then a three-byte and a two-byte one",
       {[](UiInput& f) { f.Type("a" + kE + kEuro + "\b\b"); }},
       "a",
       1},
      {"backspace at the start does nothing",
       {[](UiInput& f) { f.Type("x"); }, [](UiInput& f) { f.setCaret(0); },
        [](UiInput& f) { f.Backspace(); }},
       "x",
       0},
      {"typing goes in at the caret, which never splits a character",
       {[](UiInput& f) { f.setValue(kEuro + "z"); }, [](UiInput& f) { f.setCaret(2); },
        [](UiInput& f) { f.Type("y"); }},
       "y" + kEuro + "z",
       1},
      {"paste inserts one line, control characters are not typed",
       {[](UiInput& f) { f.Type("a\tb"); }, [](UiInput& f) { f.Paste("c\nd\r\n"); }},
       "abc d  ",
       7},
      {"the character limit counts characters",
       {[](UiInput& f) { f.characterLimit = 3; }, [](UiInput& f) { f.Type(kE + kE); },
        [](UiInput& f) { f.Paste("xyz"); }},
       kE + kE + "x",
       5},
  };
  for (const Case& c : cases) {
    // Rows share the field, so text and limit are put back first. A limit of 0 means no limit, as
    // the rows that type freely show.
    field->setValue("");
    field->characterLimit = 0;
    for (const Edit& e : c.edits)
      e(*field);
    EXPECT_EQ(field->value(), c.value) << c.what;
    EXPECT_EQ(field->caret(), c.caret) << c.what;
    EXPECT_EQ(label->text, c.value) << c.what;
  }
}

// Each edit that alters the text counts by itself, even when a later one in the same Type call
// undoes it: "c\b" takes the count from 1 to 3. A newline submits and adds nothing to the text.
TEST_F(UiTextInput, ChangeFiresOnlyWhenTheTextReallyChanges) {
  field->setValue("ab");
  EXPECT_EQ(changes, 1);
  field->setValue("ab");
  EXPECT_EQ(changes, 1) << "the same text again";
  field->Type("");
  field->Paste("");
  EXPECT_EQ(changes, 1) << "nothing typed";
  field->Type("c\b");
  EXPECT_EQ(changes, 3) << "typed and removed: two changes";
  field->setValue("");
  field->Backspace();
  EXPECT_EQ(changes, 4) << "emptied from code, then a backspace on empty text";
  int submits = 0;
  field->onSubmit.add([&] { ++submits; });
  field->Type("\n");
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(changes, 4);
}

// Ctrl+A, C, X and V come in the typed text as their control codes, in order with the typing.
TEST_F(UiTextInput, SelectAllCopyCutAndPasteGoThroughTheClipboard) {
  const std::string all{UiInput::kSelectAll}, copy{UiInput::kCopy}, cut{UiInput::kCut},
      paste{UiInput::kPaste};
  // `changes` includes the one made by setting `start`. Replacing a selection is a single change,
  // so "abc" to "x" gives 2 in total; cut followed by two pastes gives 1 + 1 + 2 = 4.
  struct Case {
    const char* what;
    std::string start;
    std::string typed;
    std::string value;
    std::string clipboard; // after the keys; "old" was on it before
    int changes;
  } cases[] = {
      {"typing replaces the selected text", "abc", all + "x", "x", "old", 2},
      {"a backspace removes it", "abc", all + "\b", "", "old", 2},
      {"copy, then paste over the same text changes nothing", "a" + kEuro, all + copy + paste,
       "a" + kEuro, "a" + kEuro, 1},
      {"cut empties the field and keeps the text", "abc", all + cut, "", "abc", 2},
      {"cut, then paste puts it back", "abc", all + cut + paste + paste, "abcabc", "abc", 4},
      {"paste replaces the selection with the clipboard", "abc", all + paste, "old", "old", 2},
      {"with nothing selected copy and cut keep the clipboard", "abc", copy + cut, "abc", "old", 1},
      {"select all on empty text selects nothing", "", all + "z", "z", "old", 1},
  };
  for (const Case& c : cases) {
    // Put back for each row, so that finding "old" afterwards shows the keys wrote nothing to the
    // clipboard.
    world().state<Clipboard>().setText("old");
    field->setValue(c.start);
    // Overwrites whatever earlier rows counted with what setting `start` is worth: nothing for an
    // empty start, as the field was already empty.
    changes = c.start.empty() ? 0 : 1;
    field->Type(c.typed);
    EXPECT_EQ(field->value(), c.value) << c.what;
    EXPECT_EQ(world().state<Clipboard>().text(), c.clipboard) << c.what;
    EXPECT_EQ(changes, c.changes) << c.what;
    // Holds even for the row whose paste leaves the text as it was: the paste still drops the
    // selection.
    EXPECT_FALSE(field->hasSelection()) << c.what;
    field->setValue("");
  }

  // A password can be selected and replaced, never copied or cut.
  field->password = true;
  field->setValue("secret");
  world().state<Clipboard>().setText("old");
  field->Type(all + copy + cut);
  EXPECT_EQ(field->value(), "secret");
  EXPECT_EQ(world().state<Clipboard>().text(), "old");
  field->Type("new");
  EXPECT_EQ(field->value(), "new") << "still selected: typing replaced it";
}

// The draw list tells the renderer which part is selected, counted in bullets for a password.
TEST_F(UiTextInput, TheDrawListMarksTheSelection) {
  world().state<UiSelection>().change(&field->object());
  UiDrawList list;
  for (const bool password : {false, true}) {
    field->password = password;
    // The second pass finds the same text still there and selected. Emptying it first makes the
    // next setValue a real change, now shown as bullets.
    field->setValue("");
    field->setValue(kEuro + "ab");
    buildUiDrawList(world(), list);
    EXPECT_EQ(list.texts.at(0).selectionEnd, -1) << "nothing selected";
    field->SelectAll();
    buildUiDrawList(world(), list);
    EXPECT_EQ(list.texts.at(0).selectionEnd, 0);
    // The caret is at the end and selectionEnd at the start. "€ab" is 3 + 1 + 1 = 5 bytes; as a
    // password it is three bullets of three bytes, 9.
    EXPECT_EQ(list.texts.at(0).caret, password ? 9 : 5);
  }
}

TEST_F(UiTextInput, PasswordShowsABulletPerCharacterAndTheCaretAmongThem) {
  field->password = true;
  field->setValue("p" + kEuro + "s");
  const std::string bullets =
      std::string(UiInput::kBullet) + std::string(UiInput::kBullet) + std::string(UiInput::kBullet);
  EXPECT_EQ(field->value(), "p" + kEuro + "s");
  EXPECT_EQ(label->text, bullets);
  field->Backspace();
  EXPECT_EQ(label->text, bullets.substr(0, 6));

  // Selected, the draw list puts the caret after the second bullet.
  world().state<UiSelection>().change(&field->object());
  // Byte 4 of the value is just after "p€" (1 + 3). The draw list turns that into two characters,
  // so two bullets, byte 6 of the text it draws.
  field->setCaret(4);
  UiDrawList list;
  buildUiDrawList(world(), list);
  ASSERT_EQ(list.texts.size(), 1u);
  EXPECT_EQ(list.text(list.texts[0]), bullets.substr(0, 6));
  EXPECT_EQ(list.texts[0].caret, 6);

  world().state<UiSelection>().change(nullptr);
  buildUiDrawList(world(), list);
  EXPECT_EQ(list.texts[0].caret, -1) << "no caret once it lost the focus";
}

} // namespace
} // namespace kalimba
