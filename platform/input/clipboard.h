#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kalimba {

// The text copied from and pasted into text inputs. The desktop host gives it the system
// clipboard's driver; without one (headless, tests) it keeps the text itself, for this process
// only. World state: world.state<Clipboard>(). Main thread only.
class Clipboard {
public:
  // Where the text lives outside the process.
  class Driver {
  public:
    virtual ~Driver() = default;
    // Called on the main thread when an input pastes; empty when the clipboard holds no text.
    virtual std::string text() = 0;
    // Called on the main thread when an input copies or cuts.
    virtual void setText(std::string_view text) = 0;
  };

  void setDriver(std::unique_ptr<Driver> driver) { driver_ = std::move(driver); }

  std::string text() const { return driver_ ? driver_->text() : own_; }
  void setText(std::string_view text) {
    if (driver_)
      driver_->setText(text);
    else
      own_.assign(text);
  }

private:
  std::unique_ptr<Driver> driver_;
  std::string own_;
};

} // namespace kalimba
