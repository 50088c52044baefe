#include "hosts/app/song_sync_runner.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/core/log.h"
#include "platform/data/settings_store.h"

namespace kalimba::app {

SongSyncRunner::SongSyncRunner(std::shared_ptr<auth::AuthService> service,
                               auth::SongSync::Options options, SettingsStore* settings,
                               std::filesystem::path settingsJournal)
    : service_(service), songsFolder_(options.songs), sync_(service, std::move(options)),
      settings_(settings), settingsSync_(std::move(service), std::move(settingsJournal)) {}

SongSyncRunner::~SongSyncRunner() {
  if (pass_.valid())
    pass_.wait();
}

void SongSyncRunner::frame(double time) {
  if (pass_.valid()) {
    if (pass_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return;
    const auto pass = pass_.get();
    const auto& report = pass.songs;
    ++passes_;
    if (pass.settings) {
      for (const auto& line : pass.settings->lines)
        Log::info("Settings: " + line);
      if (pass.settings->state == auth::SongSync::State::Synced && settings_)
        for (const auto& [key, value] : pass.settings->values)
          if (!settings_->has(key) || settings_->get(key) != value)
            settings_->set(key, value);
    }
    for (const auto& line : report.lines)
      Log::info("Songs: " + line);
    const bool conflict =
        std::any_of(report.lines.begin(), report.lines.end(),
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
    songsStamp_ = songsStamp();
    settingsSeen_ = accountSettings();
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
  if (!signedInNow && next_ && time < *next_) {
    if (time < nextLook_)
      return;
    nextLook_ = time + kLookForChanges;
    if (songsStamp() == songsStamp_ && accountSettings() == settingsSeen_)
      return;
  }
  next_ = time + kInterval;
  nextLook_ = time + kLookForChanges;
  std::optional<auth::SettingsSync::Values> local = accountSettings();
  pass_ = std::async(std::launch::async, [this, local = std::move(local)] {
    Pass pass{sync_.run(), std::nullopt};
    if (local)
      pass.settings = settingsSync_.run(*local);
    return pass;
  });
}

std::optional<std::filesystem::file_time_type> SongSyncRunner::songsStamp() const {
  // A song is written whole through a rename, which the folder's time shows.
  std::error_code error;
  const auto stamp = std::filesystem::last_write_time(songsFolder_, error);
  return error ? std::nullopt : std::optional(stamp);
}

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
