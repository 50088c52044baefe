#pragma once

namespace kalimba {

// Registers the tab-song player, its marker, its instrument entry record and its state-machine
// actions (with the song asset, render, instrument and state-machine types they use) so scenes and
// graphs can name them. Safe to call more than once.
void registerTabsPlayerTypes();

} // namespace kalimba
