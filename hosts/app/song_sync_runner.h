#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/auth/song_sync.h"

namespace kalimba::app {

// Syncs the user's songs with the account in the background: a pass starts when a user signs
// in and then every kInterval of game time while one is signed in (so changes made meanwhile,
// and ones that waited offline, follow), each on a thread of its own. The frame never waits on
// the network: `frame` only looks whether the pass has ended. Each pass's outcome goes to the
// log ("Songs: synced", "Songs: pending ...", "Songs: sign in again ...", and what it did, such
// as a conflict and the name the other version is kept as).
class SongSyncRunner {
public:
  static constexpr double kInterval = 30.0;

  SongSyncRunner(std::shared_ptr<auth::AuthService> service, auth::SongSync::Options options);
  // Waits for a pass still running.
  ~SongSyncRunner();
  SongSyncRunner(const SongSyncRunner&) = delete;
  SongSyncRunner& operator=(const SongSyncRunner&) = delete;

  // Main thread, once a frame, with the frame's game time.
  void frame(double time);

  // The last pass's state in a few words ("synced", "pending", ...); empty before the first.
  const std::string& status() const { return status_; }
  // Passes that have reported.
  int passes() const { return passes_; }

private:
  std::shared_ptr<auth::AuthService> service_;
  auth::SongSync sync_;
  std::future<auth::SongSync::Report> pass_;
  bool signedIn_ = false;
  std::optional<double> next_;
  std::string status_;
  int passes_ = 0;
};

} // namespace kalimba::app
