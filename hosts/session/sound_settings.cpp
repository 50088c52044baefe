// The master bus from the settings, apart from the rest of the session: the app's sound panel
// (and the browser's build, which has no headless session) needs only this.
#include <algorithm>

#include "hosts/session/session.h"
#include "platform/audio/audio_system.h"
#include "platform/data/settings_store.h"

namespace kalimba::host {

void Session::applySoundSettings(World& world, const SettingsStore& settings) {
  Mixer& mixer = AudioSystem::Of(world).mixer();
  const int volume = std::clamp(settings.get(kVolumeSetting, 100), 0, 100);
  const int room = std::clamp(settings.get(kRoomSetting, 0), 0, 100);
  mixer.setMasterVolume(static_cast<float>(volume) / 100.0f);
  mixer.setRoom(static_cast<float>(room) / 100.0f);
}

} // namespace kalimba::host
