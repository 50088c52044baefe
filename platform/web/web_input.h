#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/input/pointer_state.h"

namespace kalimba {

// The page's input: touches (several fingers), the mouse as the primary pointer and the keys,
// from the browser's events on the canvas (emscripten/html5.h), kept as the desktop keeps them
// (PointerState). Positions arrive in CSS pixels from the canvas's top left and are reported in
// drawing-buffer pixels from its bottom left. The browser calls the event handlers on the main
// thread between frames; read() runs in the frame's input phase.
class WebInput final : public InputSource {
public:
  // Listens on the canvas `selector` ("#canvas") and on the page for keys.
  explicit WebInput(const std::string& selector);
  ~WebInput() override;
  WebInput(const WebInput&) = delete;
  WebInput& operator=(const WebInput&) = delete;

  // Drawing-buffer pixels per CSS pixel and the buffer's height, for the positions.
  void setScale(double pixelRatio, int pixelHeight);
  // While it answers true, keys go to the focused text field rather than the tines.
  void setTextFocus(std::function<bool()> focused) { textFocus_ = std::move(focused); }
  // While it answers true, a DOM input has the keys and hands the field its text itself.
  void setTextEntry(std::function<bool()> typing) { textEntry_ = std::move(typing); }
  // Escape since the last call (not while a text field has the keys).
  bool takeEscape();
  // Browser time (ms, performance.now()) of the presses since the last read: touch-to-sound.
  const std::vector<double>& pressTimes() const { return pressTimes_; }

  void read(std::uint64_t frameCount, InputFrame& frame) override;

  // From the browser's event handlers.
  enum class Phase { Down, Move, Up };
  void finger(long id, Phase phase, double cssX, double cssY, double time);
  void mouse(Phase phase, double cssX, double cssY, double time);
  void key(const char* name, bool down, double time);
  // The wheel turned by `notches`, positive away from the user.
  void wheel(float notches) { state_.wheel(notches); }

private:
  Vector2 toPixels(double cssX, double cssY) const;

  std::string selector_;
  PointerState state_;
  std::function<bool()> textFocus_;
  std::function<bool()> textEntry_;
  bool escape_ = false;
  std::vector<double> pressTimes_;
  std::vector<double> pendingPresses_;
  double ratio_ = 1;
  int pixelHeight_ = 1;
};

} // namespace kalimba
