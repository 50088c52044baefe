#pragma once

namespace kalimba {

// Declares the tab songs, the tab-song player, its marker, its state-machine actions and the tab
// recorder, with the instrument and platform types they use, to the scene-file and clone tables.
// The one call for the tabs library: call it before loading; calling it again does nothing.
void registerTabsTypes();

} // namespace kalimba
