#include "shell/shell_types.h"

#include "platform/core/platform_types.h"

namespace kalimba {

void registerShellTypes() {
  static const bool registered = [] {
    registerPlatformTypes();
    return true;
  }();
  (void)registered;
}

} // namespace kalimba
