/*
 * Runs sync passes for songs and settings while a user is signed in, one at a time, without
 * holding up the frame. frame() first collects a finished pass, then starts the next on sign-in,
 * after kInterval, or earlier when the songs folder or the account settings have changed. A pass
 * runs on its own thread or as a coroutine, as waiting_ says. reportPass() takes the result back
 * on the frame's side and records the state that later changes are measured against.
 */
#include "hosts/app/song_sync_runner.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/core/log.h"
#include "platform/data/settings_store.h"

namespace kalimba::app {

// Members are initialised in the order the class declares them, so songsFolder_ and waiting_ must
// come before sync_, which moves `options` away, and settingsSync_ after it, as it moves
// `service`.
SongSyncRunner::SongSyncRunner(std::shared_ptr<auth::AuthService> service,
                               auth::SongSync::Options options, SettingsStore* settings,
                               std::filesystem::path settingsJournal)
    : service_(service), songsFolder_(options.songs), waiting_(options.waiting),
      sync_(service, std::move(options)), settings_(settings),
      settingsSync_(std::move(service), std::move(settingsJournal), waiting_) {}

SongSyncRunner::~SongSyncRunner() {
  // The worker uses sync_ and settingsSync_ through `this`, so they must outlive it.
  if (pass_.valid())
    pass_.wait();
}

void SongSyncRunner::frame(double time) {
  if (pass_.valid()) {
    // A wait of zero seconds only asks whether the pass is done.
    if (pass_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return;
    reportPass(pass_.get());
  } else if (suspended_.valid()) {
    if (!suspended_.done())
      return;
    // Leaves suspended_ empty, so valid() is false and the next pass can start.
    reportPass(std::exchange(suspended_, {}).result());
  }
  const bool signedIn = service_->currentUser().has_value();
  const bool signedInNow = signedIn && !signedIn_;
  signedIn_ = signedIn;
  if (!signedIn) {
    screenText_.clear();
    return;
  }
  if (signedInNow && screenText_.empty())
    screenText_ = "Syncing songs";
  // Signing in skips the wait. Otherwise, before next_ is due, the folder and settings are looked
  // at once per kLookForChanges, and a pass starts early only if either differs from what the last
  // one left.
  if (!signedInNow && next_ && time < *next_) {
    if (time < nextLook_)
      return;
    nextLook_ = time + kLookForChanges;
    if (songsStamp() == songsStamp_ && accountSettings() == settingsSeen_)
      return;
  }
  next_ = time + kInterval;
  nextLook_ = time + kLookForChanges;
  // Copied here, so the worker thread never reads settings_.
  std::optional<auth::SettingsSync::Values> local = accountSettings();
  if (waiting_ == auth::CallWaiting::Suspend) {
    suspended_ = suspendedPass(std::move(local));
    return;
  }
  pass_ = std::async(std::launch::async, [this, local = std::move(local)] {
    Pass pass{sync_.run(), std::nullopt};
    if (local)
      pass.settings = settingsSync_.run(*local);
    return pass;
  });
}

Task<SongSyncRunner::Pass>
SongSyncRunner::suspendedPass(std::optional<auth::SettingsSync::Values> local) {
  // `local` is taken by value, so it lives in the coroutine's frame while the song pass is
  // suspended.
  Pass pass{co_await sync_.pass(), std::nullopt};
  if (local)
    pass.settings = co_await settingsSync_.pass(std::move(*local));
  co_return pass;
}

void SongSyncRunner::reportPass(const Pass& pass) {
  const auto& report = pass.songs;
  ++passes_;
  if (pass.settings) {
    for (const auto& line : pass.settings->lines)
      Log::info("Settings: " + line);
    // Values are written back only after a full sync, and only where they differ.
    if (pass.settings->state == auth::SongSync::State::Synced && settings_)
      for (const auto& [key, value] : pass.settings->values)
        if (!settings_->has(key) || settings_->get(key) != value)
          settings_->set(key, value);
  }
  for (const auto& line : report.lines)
    Log::info("Songs: " + line);
  const bool conflict = std::any_of(report.lines.begin(), report.lines.end(),
                                    [](const std::string& l) { return l.starts_with("conflict"); });
  switch (report.state) {
  case auth::SongSync::State::Synced:
    status_ = "synced";
    screenText_ = conflict ? "Conflict: both kept" : "Songs synced";
    break;
  case auth::SongSync::State::Pending:
    status_ = "pending: " + std::to_string(report.pending) + " changes wait for the service";
    screenText_ = "Songs: " + std::to_string(report.pending) + " changes wait";
    break;
  case auth::SongSync::State::SignInNeeded:
    status_ = "sign in again: " + std::to_string(report.pending) + " changes wait";
    screenText_ = "Sign in again to sync";
    break;
  }
  Log::info("Songs: " + status_);
  // Taken after the write-back above, so the pass's own changes do not start another.
  songsStamp_ = songsStamp();
  settingsSeen_ = accountSettings();
}

std::optional<std::string> SongSyncRunner::songsStamp() const {
  // A song is written whole through a rename, which the folder's time shows; the names and
  // sizes too, where the time is kept in whole seconds (the page's) and a song written in the
  // second a pass ended would not show.
  std::error_code error;
  const auto stamp = std::filesystem::last_write_time(songsFolder_, error);
  // Two empty stamps compare equal, so a folder that stays unreadable starts no early pass.
  if (error)
    return std::nullopt;
  std::string text = std::to_string(
      std::chrono::duration_cast<std::chrono::nanoseconds>(stamp.time_since_epoch()).count());
  std::error_code sizeError;
  for (std::filesystem::directory_iterator it(songsFolder_, error), end; !error && it != end;
       it.increment(error)) {
    text += '\n';
    text += it->path().filename().string();
    text += ' ';
    // A separate error code, as a failed size must not end the loop, which stops on `error`.
    text += std::to_string(it->file_size(sizeError));
  }
  return text;
}

// Holds only the keys that are set. Without a store the result is empty and the pass leaves
// settings out.
std::optional<auth::SettingsSync::Values> SongSyncRunner::accountSettings() const {
  if (!settings_)
    return std::nullopt;
  auth::SettingsSync::Values values;
  for (const char* key : kAccountSettings)
    if (settings_->has(key))
      values[key] = settings_->get(key);
  return values;
}

} // namespace kalimba::app
