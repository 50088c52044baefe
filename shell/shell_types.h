#pragma once

namespace kalimba {

// Declares the shell's components (the message screens, the busy indicator, UI scaling, click
// analytics, the UI refresh switch) and the platform's types they use to the scene-file and clone
// tables. The one call for the shell library: call it before loading; calling it again does
// nothing.
void registerShellTypes();

} // namespace kalimba
