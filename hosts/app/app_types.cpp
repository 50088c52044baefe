/*
 * Runs the registration step of every component and action type the app uses, in one pass on the
 * first call. The four library functions go first, then the app's own types one by one. Later
 * calls find the work done and return at once.
 */
#include "hosts/app/app_types.h"

#include "accounts/accounts_types.h"
#include "hosts/app/account_actions.h"
#include "hosts/app/account_button.h"
#include "hosts/app/lesson_score_board.h"
#include "hosts/app/lesson_status.h"
#include "hosts/app/midi_import_button.h"
#include "hosts/app/midi_import_screen.h"
#include "hosts/app/quit_app.h"
#include "hosts/app/recordings_button.h"
#include "hosts/app/recordings_screen.h"
#include "hosts/app/screen_button.h"
#include "hosts/app/show_screen.h"
#include "hosts/app/song_mark.h"
#include "hosts/app/sound_panel.h"
#include "hosts/app/speed_button.h"
#include "hosts/app/tune_model.h"
#include "hosts/app/tuning_button.h"
#include "hosts/app/tuning_screen.h"
#include "hosts/app/user_songs.h"
#include "hosts/app/verify_link.h"
#include "hosts/app/voice_button.h"
#include "hosts/app/voice_file_button.h"
#include "instrument/instrument_types.h"
#include "shell/shell_types.h"
#include "tabs/tabs_types.h"

namespace kalimba::app {

void registerAppTypes() {
  // The lambda is the initializer of a local static, so the language runs it once, and a thread
  // that calls meanwhile waits for it to end. If a registration throws, the static stays unset and
  // the next call begins again from the first line.
  static const bool registered = [] {
    registerInstrumentTypes();
    registerTabsTypes();
    registerShellTypes();
    registerAccountsTypes();
    // LessonStatus, for one, reaches ComponentTypes only through its registerType(), so a new type
    // of the app needs its own line here.
    ShowScreen::registerType();
    QuitApp::registerType();
    ScreenButton::registerType();
    TuneModel::registerType();
    SongMark::registerType();
    LessonStatus::registerType();
    LessonScoreBoard::registerType();
    SpeedButton::registerType();
    UserSongList::registerType();
    AddUserSongs::registerType();
    VoiceButton::registerType();
    VoiceFileButton::registerType();
    SoundPanel::registerType();
    AccountButton::registerType();
    RefreshAccount::registerType();
    OpenAccountScreen::registerType();
    RecordingsScreen::registerType();
    RecordingsButton::registerType();
    MidiImportScreen::registerType();
    MidiImportButton::registerType();
    TuningScreen::registerType();
    TuningButton::registerType();
    VerifyLink::registerType();
    return true;
  }();
  (void)registered;
}

} // namespace kalimba::app
