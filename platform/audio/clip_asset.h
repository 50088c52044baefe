#pragma once

#include <memory>
#include <string>

#include "platform/audio/clip.h"

namespace kalimba {

// A clip asset file names its note; the samples are synthesised when the asset loads, so no
// audio is shipped and any tuning is possible:
//   {"type": "Clip", "fields": {"note": "E4", "brightness": 0.5}}
// A decay of 0 leaves the ring time to the pitch.
struct ClipAsset {
  std::string note;
  float brightness = 0.5f;
  float decay = 0.0f;
  std::shared_ptr<const Clip> clip;

  // Declares the type and its fields to the asset tables; registerPlatformTypes() calls it once.
  static void registerType();
};

} // namespace kalimba
