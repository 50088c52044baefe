#include "platform/web/web_text_entry.h"

#include <emscripten.h>

#include <algorithm>
#include <utility>

#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_draw_list.h"
#include "platform/ui/ui_input.h"
#include "platform/ui/ui_selection.h"

namespace kalimba {

namespace {

WebTextEntry* current = nullptr;
// What the page's script hands over: a field's text, copied in before its event.
std::string incoming;

// The DOM inputs, one per field drawn, kept in Module.kalimbaTextEntries. Their text is
// transparent: the engine draws the field. 16 CSS pixels keep a phone from zooming in on focus.
// clang-format off
EM_JS(void, kalimbaTextEntryShow, (int index, double x, double y, double width, double height,
                                   int password, const char* autocomplete, int limit), {
  const boxes = (Module.kalimbaTextEntries = Module.kalimbaTextEntries || []);
  const tell = (box, kind) => {
    const text = kind === 2 ? box.value : "";
    const bytes = lengthBytesUTF8(text);
    stringToUTF8(text, Module._kalimbaTextEntryBuffer(bytes), bytes + 1);
    Module._kalimbaTextEntryEvent(box.kalimbaIndex, kind);
  };
  let box = boxes[index];
  if (!box) {
    box = boxes[index] = document.createElement("input");
    box.kalimbaIndex = index;
    box.className = "kalimba-text-entry";
    box.spellcheck = false;
    box.setAttribute("autocapitalize", "off");
    box.style.cssText = "position:fixed;box-sizing:border-box;margin:0;padding:0 8px;border:0;" +
                        "opacity:0;background:transparent;color:transparent;" +
                        "caret-color:transparent;outline:none;font-size:16px;z-index:1;";
    box.addEventListener("focus", () => tell(box, 0));
    box.addEventListener("blur", () => tell(box, 1));
    box.addEventListener("input", () => tell(box, 2));
    box.addEventListener("keydown", (e) => {
      if (e.key === "Enter") {
        e.preventDefault();
        tell(box, 3);
      }
    });
    document.body.appendChild(box);
  }
  const type = password ? "password" : "text";
  if (box.type !== type)
    box.type = type;
  box.autocomplete = UTF8ToString(autocomplete);
  box.maxLength = limit > 0 ? limit : 524288;
  box.style.left = x + "px";
  box.style.top = y + "px";
  box.style.width = width + "px";
  box.style.height = height + "px";
  box.style.display = "block";
});

// A hidden DOM input keeps no text (a password least of all): its field gives it again when it
// shows.
EM_JS(void, kalimbaTextEntryHideFrom, (int count), {
  (Module.kalimbaTextEntries || []).forEach((box, i) => {
    if (i >= count && box.style.display !== "none") {
      box.style.display = "none";
      box.value = "";
    }
  });
});

EM_JS(void, kalimbaTextEntrySet, (int index, const char* text), {
  const box = (Module.kalimbaTextEntries || [])[index];
  if (box)
    box.value = UTF8ToString(text);
});

// -1: none has the focus, the canvas takes it back. Returns the DOM input that has the focus
// now, -1 for none.
EM_JS(int, kalimbaTextEntryFocus, (int index), {
  const box = (Module.kalimbaTextEntries || [])[index];
  if (box) {
    if (document.activeElement !== box)
      box.focus({preventScroll : true});
  } else if (document.activeElement && document.activeElement.kalimbaIndex !== undefined) {
    document.activeElement.blur();
    Module.canvas.focus({preventScroll : true});
  }
  const active = document.activeElement;
  return active && active.kalimbaIndex !== undefined ? active.kalimbaIndex : -1;
});
// clang-format on

// What the browser and a password manager may fill a field with, by the field's name and its
// page's: a new password where one is chosen, the account's own where one signs in.
const char* autocompleteOf(const SceneObject& field, bool password) {
  const std::string& name = field.name();
  const std::string page = field.parent() ? field.parent()->name() : std::string();
  const bool choosing = page == "Registration" || page == "Reset";
  if (password)
    return choosing ? "new-password" : "current-password";
  if (name == "Email")
    return choosing ? "email" : "username";
  if (name == "Name")
    return "name";
  if (name == "Code")
    return "one-time-code";
  return "off";
}

} // namespace

WebTextEntry::WebTextEntry() {
  current = this;
}

WebTextEntry::~WebTextEntry() {
  if (current == this)
    current = nullptr;
}

void WebTextEntry::event(int index, Event kind, std::string value) {
  pending_.push_back({index, kind, std::move(value)});
}

void WebTextEntry::apply(World& world) {
  UiSelection& selection = world.state<UiSelection>();
  for (Pending& p : pending_) {
    UiInput* input = p.index >= 0 && p.index < static_cast<int>(fields_.size())
                         ? fields_[static_cast<std::size_t>(p.index)].input.get()
                         : nullptr;
    switch (p.kind) {
    case Event::Focus:
      focused_ = p.index;
      if (input && selection.selected() != &input->object())
        selection.change(&input->object());
      break;
    case Event::Blur:
      if (focused_ == p.index)
        focused_ = -1;
      // Left for the canvas: the field gives up the keys too.
      if (input && selection.selected() == &input->object())
        selection.change(nullptr);
      break;
    case Event::Input:
      if (input) {
        input->setValue(p.value);
        fields_[static_cast<std::size_t>(p.index)].shown = p.value;
      }
      break;
    case Event::Submit:
      if (input)
        input->Type("\n");
      break;
    }
  }
  pending_.clear();
}

void WebTextEntry::place(World& world, const UiDrawList& drawn, double pixelRatio,
                         int pixelHeight) {
  const SceneObject* selected = world.state<UiSelection>().selected();
  std::vector<Field> fields;
  int selectedIndex = -1;
  // A field is the quad its own object draws (its box), in draw order.
  for (const UiDrawQuad& quad : drawn.quads) {
    UiInput* input = quad.owner && quad.color.a > 0 ? quad.owner->getComponent<UiInput>() : nullptr;
    if (!input || std::any_of(fields.begin(), fields.end(),
                              [input](const Field& f) { return f.input.get() == input; }))
      continue;
    const int index = static_cast<int>(fields.size());
    const Rect& r = quad.rect;
    kalimbaTextEntryShow(index, r.x / pixelRatio,
                         (static_cast<double>(pixelHeight) - r.yMax()) / pixelRatio,
                         r.width / pixelRatio, r.height / pixelRatio, input->password ? 1 : 0,
                         autocompleteOf(*quad.owner, input->password), input->characterLimit);
    Field field{input, {}};
    // The same field as last frame keeps what its DOM input holds; any other is given its text.
    const bool same = index < static_cast<int>(fields_.size()) &&
                      fields_[static_cast<std::size_t>(index)].input.get() == input;
    if (same)
      field.shown = fields_[static_cast<std::size_t>(index)].shown;
    if (!same || field.shown != input->value()) {
      kalimbaTextEntrySet(index, input->value().c_str());
      field.shown = input->value();
    }
    if (selected == quad.owner)
      selectedIndex = index;
    fields.push_back(std::move(field));
  }
  kalimbaTextEntryHideFrom(static_cast<int>(fields.size()));
  fields_ = std::move(fields);
  // A DOM input hidden with its screen may lose the focus without a word: what has it is asked.
  if (selectedIndex != focused_ && kalimbaTextEntryFocus(selectedIndex) < 0 && selectedIndex < 0)
    focused_ = -1;
}

} // namespace kalimba

extern "C" EMSCRIPTEN_KEEPALIVE char* kalimbaTextEntryBuffer(int bytes) {
  kalimba::incoming.assign(static_cast<std::size_t>(bytes) + 1, '\0');
  return kalimba::incoming.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE void kalimbaTextEntryEvent(int index, int kind) {
  if (!kalimba::current)
    return;
  std::string value = kalimba::incoming.substr(0, kalimba::incoming.find('\0'));
  kalimba::current->event(index, static_cast<kalimba::WebTextEntry::Event>(kind), std::move(value));
}
