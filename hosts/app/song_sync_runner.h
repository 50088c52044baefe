#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/task.h"
#include "platform/auth/settings_sync.h"
#include "platform/auth/song_sync.h"

namespace kalimba {
class SettingsStore;
} // namespace kalimba

namespace kalimba::app {

// Syncs the user's songs, and the settings of kAccountSettings, with the account in the
// background: a pass starts when a user signs
// in and then every kInterval of game time while one is signed in (so changes made meanwhile,
// and ones that waited offline, follow), each on a thread of its own. The frame never waits on
// the network: `frame` only looks whether the pass has ended. Each pass's outcome goes to the
// log ("Songs: synced", "Songs: pending ...", "Songs: sign in again ...", and what it did, such
// as a conflict and the name the other version is kept as).
//
// Where there are no threads (options.waiting is CallWaiting::Suspend) a pass is a task of the
// main thread instead, resumed as each service call completes, between frames; the runner then
// lives as long as the page, as its pass may be waiting still.
class SongSyncRunner {
public:
  static constexpr double kInterval = 30.0;
  // A change made on this device (a song file written into the folder, an account setting
  // changed) is looked for this often and sent at once, not at the interval.
  static constexpr double kLookForChanges = 1.0;
  // The settings that are the user's, not the device's (which keeps its window, sound card and
  // folders to itself).
  static constexpr const char* kAccountSettings[] = {"Gesture", "NotesHints", "Tuning", "WaitUser"};

  // `settings` (may be null: songs only) is read and changed on the main thread only, in
  // `frame`; its journal is `settingsJournal`.
  SongSyncRunner(std::shared_ptr<auth::AuthService> service, auth::SongSync::Options options,
                 SettingsStore* settings = nullptr, std::filesystem::path settingsJournal = {});
  // Waits for a pass still running.
  ~SongSyncRunner();
  SongSyncRunner(const SongSyncRunner&) = delete;
  SongSyncRunner& operator=(const SongSyncRunner&) = delete;

  // Main thread, once a frame, with the frame's game time.
  void frame(double time);

  // The last pass's state in a few words ("synced", "pending", ...); empty before the first.
  const std::string& status() const { return status_; }
  // What the screen says of it, short enough for the account slot: "Syncing songs" while the
  // first pass runs, "Songs synced" ("Conflict: both kept" when a pass kept both versions of
  // a song), "Songs: N changes wait" or "Sign in again to sync"; empty while nobody is signed in.
  const std::string& screenText() const { return screenText_; }
  // Passes that have reported.
  int passes() const { return passes_; }

private:
  std::shared_ptr<auth::AuthService> service_;
  std::filesystem::path songsFolder_; // before sync_, which takes the options
  auth::CallWaiting waiting_;
  auth::SongSync sync_;
  struct Pass {
    auth::SongSync::Report songs;
    std::optional<auth::SettingsSync::Report> settings;
  };
  Task<Pass> suspendedPass(std::optional<auth::SettingsSync::Values> local);
  void reportPass(const Pass& pass);
  SettingsStore* settings_;
  auth::SettingsSync settingsSync_;
  std::future<Pass> pass_;
  Task<Pass> suspended_;
  bool signedIn_ = false;
  std::optional<double> next_;
  double nextLook_ = 0;
  // The folder's and the settings' state when the last pass ended, to tell a change since.
  std::optional<std::string> songsStamp_;
  std::optional<auth::SettingsSync::Values> settingsSeen_;
  std::optional<std::string> songsStamp() const;
  std::optional<auth::SettingsSync::Values> accountSettings() const;
  std::string status_;
  std::string screenText_;
  int passes_ = 0;
};

} // namespace kalimba::app
