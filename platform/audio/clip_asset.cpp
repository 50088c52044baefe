#include "platform/audio/clip_asset.h"

#include <stdexcept>

#include "platform/audio/tine_synth.h"
#include "platform/data/asset_types.h"
#include "platform/data/data_error.h"

namespace kalimba {

void registerAudioAssetTypes() {
  static const bool registered = [] {
    AssetTypes::add<ClipAsset>("Clip",
                               [](ClipAsset& a) {
                                 TineNote note{a.note, a.brightness, {}};
                                 if (a.decay > 0)
                                   note.decay = a.decay;
                                 try {
                                   a.clip = TineSynth::MakeClip(note);
                                 } catch (const std::invalid_argument& e) {
                                   throw DataError({"", "", "note"}, e.what());
                                 }
                               })
        .field("note", &ClipAsset::note)
        .field("brightness", &ClipAsset::brightness)
        .field("decay", &ClipAsset::decay);
    return true;
  }();
  (void)registered;
}

} // namespace kalimba
