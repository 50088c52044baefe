#pragma once

#include "platform/input/clipboard.h"

namespace kalimba {

// The desktop's clipboard through SDL (its video subsystem must be running: the window's).
class SdlClipboard final : public Clipboard::Driver {
public:
  std::string text() override;
  void setText(std::string_view text) override;
};

} // namespace kalimba
