#include "hosts/app/song_sync_runner.h"

#include <chrono>
#include <utility>

#include "platform/core/log.h"

namespace kalimba::app {

SongSyncRunner::SongSyncRunner(std::shared_ptr<auth::AuthService> service,
                               auth::SongSync::Options options)
    : service_(service), sync_(std::move(service), std::move(options)) {}

SongSyncRunner::~SongSyncRunner() {
  if (pass_.valid())
    pass_.wait();
}

void SongSyncRunner::frame(double time) {
  if (pass_.valid()) {
    if (pass_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return;
    const auto report = pass_.get();
    ++passes_;
    for (const auto& line : report.lines)
      Log::info("Songs: " + line);
    switch (report.state) {
    case auth::SongSync::State::Synced:
      status_ = "synced";
      break;
    case auth::SongSync::State::Pending:
      status_ = "pending: " + std::to_string(report.pending) + " changes wait for the service";
      break;
    case auth::SongSync::State::SignInNeeded:
      status_ = "sign in again: " + std::to_string(report.pending) + " changes wait";
      break;
    }
    Log::info("Songs: " + status_);
  }
  const bool signedIn = service_->currentUser().has_value();
  const bool signedInNow = signedIn && !signedIn_;
  signedIn_ = signedIn;
  if (!signedIn)
    return;
  if (!signedInNow && next_ && time < *next_)
    return;
  next_ = time + kInterval;
  pass_ = std::async(std::launch::async, [this] { return sync_.run(); });
}

} // namespace kalimba::app
