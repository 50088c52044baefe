#pragma once

namespace kalimba {

// Declares the engine's own components (Camera, BoxVolume, Listener, Voice, MeshRenderer,
// StateMachineRunner, StateEventButton, the UI's kinds) and assets (Clip, StateGraph) to the
// scene-file and clone tables, so scenes and graphs can name them. The one call for the platform
// library: a host or a test calls it before loading; calling it again does nothing.
void registerPlatformTypes();

} // namespace kalimba
