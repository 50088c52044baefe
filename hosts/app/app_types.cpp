#include "hosts/app/app_types.h"

#include "accounts/accounts_types.h"
#include "hosts/app/account_actions.h"
#include "hosts/app/account_button.h"
#include "hosts/app/quit_app.h"
#include "hosts/app/recordings_button.h"
#include "hosts/app/recordings_screen.h"
#include "hosts/app/screen_button.h"
#include "hosts/app/show_screen.h"
#include "hosts/app/song_mark.h"
#include "hosts/app/tune_model.h"
#include "hosts/app/user_songs.h"
#include "instrument/instrument_types.h"
#include "shell/shell_types.h"
#include "tabs/tabs_types.h"

namespace kalimba::app {

void registerAppTypes() {
  static const bool registered = [] {
    registerInstrumentTypes();
    registerTabsTypes();
    registerShellTypes();
    registerAccountsTypes();
    ShowScreen::registerType();
    QuitApp::registerType();
    ScreenButton::registerType();
    TuneModel::registerType();
    SongMark::registerType();
    UserSongList::registerType();
    AddUserSongs::registerType();
    AccountButton::registerType();
    RefreshAccount::registerType();
    OpenAccountScreen::registerType();
    RecordingsScreen::registerType();
    RecordingsButton::registerType();
    return true;
  }();
  (void)registered;
}

} // namespace kalimba::app
