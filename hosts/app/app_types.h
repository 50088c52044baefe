#pragma once

namespace kalimba::app {

// Registers the app's own screen actions and components, after every library a shipped scene
// may name. Safe to call more than once.
void registerAppTypes();

} // namespace kalimba::app
