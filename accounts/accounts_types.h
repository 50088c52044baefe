#pragma once

namespace kalimba {

// Declares the accounts' components (the connectivity gate, the backend client, the account
// screen and its buttons) and the shell's types they build on to the scene-file and clone tables.
// Call it before loading; calling it again does nothing.
void registerAccountsTypes();

} // namespace kalimba
