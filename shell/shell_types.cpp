/*
 * Registers the platform's types first, then the shell's components one by one, all in a single
 * pass.
 */
#include "shell/shell_types.h"

#include "platform/platform_types.h"
#include "shell/activity_pixel.h"
#include "shell/click_analytics.h"
#include "shell/close_screen_button.h"
#include "shell/no_internet_screen.h"
#include "shell/rect_refresher.h"
#include "shell/some_thing_wrong.h"
#include "shell/ui_root_adjustment.h"

namespace kalimba {

void registerShellTypes() {
  // The initialiser of a function-local static runs once, even when threads race to it, so
  // repeated calls register nothing twice.
  static const bool registered = [] {
    registerPlatformTypes();
    NoInternetScreen::registerType();
    SomeThingWrong::registerType();
    CloseScreenButton::registerType();
    ActivityPixel::registerType();
    UIRootAdjustment::registerType();
    ClickAnalytics::registerType();
    RectRefresher::registerType();
    return true;
  }();
  (void)registered;
}

} // namespace kalimba
