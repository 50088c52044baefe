#pragma once

#include <string>
#include <vector>

#include "platform/scene/handle.h"

namespace kalimba {

class UiDrawList;
class UiInput;
class World;

// The page's text entry: a transparent DOM input lies over each text field the frame drew, so a
// tap on a field lands on a real input and the phone's keyboard, input methods, paste and
// password managers work (type=password for password fields, autocomplete named after the
// field). The engine's field shows and owns the text: what the DOM input holds is copied into
// it, and the field's own changes back into the DOM input. A DOM input taking the focus selects
// its field; the engine selecting a field focuses its DOM input. Main thread.
class WebTextEntry {
public:
  WebTextEntry();
  ~WebTextEntry();
  WebTextEntry(const WebTextEntry&) = delete;
  WebTextEntry& operator=(const WebTextEntry&) = delete;

  // Before the frame's step: hands the engine what the DOM inputs took since the last frame.
  void apply(World& world);
  // After the step: lays the DOM inputs over the fields the frame drew (`drawn`), in CSS pixels
  // (`pixelRatio` drawing-buffer pixels each, the buffer `pixelHeight` high).
  void place(World& world, const UiDrawList& drawn, double pixelRatio, int pixelHeight);
  // True while a DOM input has the keys: the page's key handler then leaves them to it.
  bool typing() const { return focused_ >= 0; }

  // From the page's script.
  enum class Event { Focus, Blur, Input, Submit };
  void event(int index, Event kind, std::string value);

private:
  struct Field {
    Handle<UiInput> input;
    std::string shown; // the text the DOM input was last given or gave
  };
  struct Pending {
    int index;
    Event kind;
    std::string value;
  };
  std::vector<Field> fields_;
  std::vector<Pending> pending_;
  int focused_ = -1;
};

} // namespace kalimba
