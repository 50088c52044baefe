#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/clip.h"
#include "platform/audio/clip_asset.h"
#include "platform/core/event.h"
#include "platform/math/curve.h"

namespace kalimba {

class NoteController;

// How a tine turns touches into notes.
enum class GestureType : std::int32_t {
  PRESS = 0,  // on the first frame a touch lands on the tine
  SWIPE = 1,  // on release, only after a short, mainly vertical stroke
  HYBRID = 2, // on every release
};

// How a sounding tine swings.
enum class VibrationType : std::int32_t {
  SHAKE = 0,     // random jitter with a shrinking amplitude factor
  SINUSIOUD = 1, // sine of the play position, scaled by the volume
  CURVE = 2,     // a curve of the play position
};

// Vibration and press settings of an instrument (angles in degrees about the bone's local x).
struct EulerNote {
  float Min = 0;
  float Max = 0; // in SHAKE the amplitude factor
  float Pressed = 0;
  VibrationType vibrationType = VibrationType::SHAKE;
  Curve vibrationCurve;
  float speed = 1;
};

// The note clips of an instrument: clip i sounds tine i.
struct NoteList {
  std::vector<std::shared_ptr<ClipAsset>> notes;
};

// A tine started a note: its IndexId.
using OnNotePlay = Event<int>;
// An instrument was enabled (true) or disabled (false).
using OnNotesActivate = Event<NoteController*, bool>;

// Declares the instrument's components, records and assets, and the platform's types they use,
// to the scene-file and clone tables. The one call for the instrument library: call it before
// loading; calling it again does nothing.
void registerInstrumentTypes();

} // namespace kalimba
