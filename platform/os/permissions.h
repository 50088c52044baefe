#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kalimba {

class World;

// The storage permission the recorders ask for.
inline constexpr std::string_view kWriteExternalStorage =
    "android.permission.WRITE_EXTERNAL_STORAGE";

// The world's runtime permissions, as the host answers them: a request for the storage
// permission is granted unless refuseStorage is set; any other permission is refused. A
// permission reads as granted only once a request for it was answered yes. Main thread.
class Permissions {
public:
  // The world's permissions, made on first use.
  static Permissions& Of(World& world);

  bool isGranted(std::string_view name) const;
  // Returns at once, without the answer. The answer arrives in a later main-thread drain (the
  // frame's continuations phase); `answered`, if given, is then called with it.
  void request(std::string_view name, std::function<void(bool granted)> answered = {});

  // The host's setting: answer storage requests with a refusal. A permission already granted
  // stays granted.
  void refuseStorage(bool refuse) { refuseStorage_ = refuse; }
  // Names requested so far, in order.
  const std::vector<std::string>& requests() const { return requests_; }

private:
  World* world_ = nullptr;
  bool refuseStorage_ = false;
  std::set<std::string, std::less<>> granted_;
  std::vector<std::string> requests_;
};

} // namespace kalimba
