#pragma once

namespace kalimba {

// Declares the engine's own components (Camera, BoxVolume, Voice, Listener) and assets (Clip) to
// the scene-file and clone tables, so scenes can name them. Safe to call more than once.
void registerPlatformTypes();

} // namespace kalimba
