#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/task.h"
#include "platform/auth/auth_service.h"
#include "platform/auth/call_awaiter.h"
#include "platform/auth/song_sync.h"

namespace kalimba::auth {

// Keeps the settings that belong to the user rather than the device (the caller chooses which)
// alike on the account and here, as SongSync does songs. The journal (a file in the data folder)
// holds the revision and the values this device last had in common with the account, so each
// side's changes since are known: both sides' changes are merged key by key, and where both
// changed one key this device's value is kept (and the account's named in a line), so no change
// is lost unseen.
class SettingsSync {
public:
  using Values = std::map<std::string, int>;
  struct Report {
    SongSync::State state = SongSync::State::Synced;
    // The values to have here now (when Synced): the merge of both sides.
    Values values;
    std::vector<std::string> lines;
  };

  // `waiting`: as SongSync::Options::waiting.
  SettingsSync(std::shared_ptr<AuthService> service, std::filesystem::path journal,
               CallWaiting waiting = CallWaiting::Block);

  // One pass with this device's values; blocks on the service, so never on the main thread.
  Report run(const Values& local);
  // The same pass as a task, as SongSync::pass.
  Task<Report> pass(Values local);

  // "key=value" lines in key order, and back (lines that are not are skipped).
  static std::string textOf(const Values& values);
  static Values valuesOf(std::string_view text);

private:
  std::shared_ptr<AuthService> service_;
  std::filesystem::path journal_;
  CallWaiting waiting_;
};

} // namespace kalimba::auth
