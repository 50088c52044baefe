#pragma once

namespace kalimba {

// The procedural meshes of a model, registered by registerInstrumentTypes():
//   "tine"      on a tine: a steel bar of segments that follows the bone's bend and swing, with
//               its soft shadow on the board;
//   "board"     on a child of the controller: the wooden sound board behind all its tines;
//   "bridge"    on a child of the controller: the rod the tines rest on and the saddle over
//               their roots;
//   "numbers*"  on a child of the controller: each tine's tab number below its tip;
//   "labels*"   the same with the note's letter.
void registerInstrumentMeshes();

} // namespace kalimba
