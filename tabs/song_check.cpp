/*
 * Registers the tabs types, then loads the text as a song and discards it.
 */
#include "tabs/song_check.h"

#include "platform/data/assets.h"
#include "tabs/tabs.h"
#include "tabs/tabs_types.h"

namespace kalimba {

void checkSongText(const std::string& name, const std::string& text) {
  registerTabsTypes();
  Assets::fromText<Tabs>(name, text);
}

} // namespace kalimba
