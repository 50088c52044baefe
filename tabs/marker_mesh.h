#pragma once

namespace kalimba {

// The "marker" mesh of the lesson's markers, registered by registerTabsTypes(): a round badge
// facing the camera at the marker's position, in the colour (and blink alpha) of its step, with
// a darker rim so it reads over the steel of a tine.
void registerMarkerMesh();

} // namespace kalimba
