#pragma once

namespace kalimba {

// The "gem" mesh of a tappable ornament, registered by registerInstrumentTypes(): an
// eight-faced lacquered stone filling its object's box volume (a unit box without one), in the
// renderer's colour.
void registerGemMesh();

} // namespace kalimba
