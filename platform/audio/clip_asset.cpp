/*
 * Registers the clip asset's three fields with a callback that turns them into samples through
 * TineSynth.
 */
#include "platform/audio/clip_asset.h"

#include <stdexcept>

#include "platform/audio/tine_synth.h"
#include "platform/data/asset_types.h"
#include "platform/data/data_error.h"

namespace kalimba {

void ClipAsset::registerType() {
  AssetTypes::add<ClipAsset>("Clip",
                             [](ClipAsset& a) {
                               TineNote tine{a.note, a.brightness, {}};
                               // Zero or a negative decay leaves the tine's decay as initialised
                               // above.
                               if (a.decay > 0)
                                 tine.decay = a.decay;
                               try {
                                 a.clip = TineSynth::MakeClip(tine);
                               } catch (const std::invalid_argument& e) {
                                 // Only invalid_argument becomes a DataError, tagged with the note
                                 // field; other exceptions pass through unchanged.
                                 throw DataError({"", "", "note"}, e.what());
                               }
                             })
      .field("note", &ClipAsset::note)
      .field("brightness", &ClipAsset::brightness)
      .field("decay", &ClipAsset::decay);
}

} // namespace kalimba
