#pragma once

#include <functional>
#include <memory>
#include <string>

#include "accounts/action_item.h"
#include "platform/scene/component.h"
#include "platform/scene/handle.h"
#include "platform/scene/routine.h"

namespace kalimba {

class ReachabilityPing;
class SceneObject;
class World;

// The connectivity gate: is the network usable right now? It decides from the reachability the
// OS reports and one ping, either once within a budget of game time (InternetCheckRunAction) or
// by waiting as long as it takes (ExecuteWhenInternetOk). It shows nothing; the caller decides
// what a failure looks like. One per world, kept across scenes.
class InternetPoolStarter : public Component {
public:
  static void registerType();

  static constexpr const char* kDefaultPingAddress = "8.8.8.8";
  static constexpr float waitingTime = 2.0f;
  static constexpr bool allowCarrierDataNetwork = true;

  struct Statics {
    // A setting of the host: an address literal, so no name lookup is involved. Headless runs
    // and tests point it at loopback.
    std::string pingAddress = kDefaultPingAddress;
  };

  // The registered gate; without one, a new object "InternetPoolStarter" with a new gate,
  // registered and kept across scenes.
  static InternetPoolStarter& Instance(World& world);
  static SceneObject* instanceGo(const World& world);
  static void setPingAddress(World& world, std::string address);
  static const std::string& pingAddress(World& world);

  // The ping in flight, shared by every check of this gate: a new check replaces it.
  std::shared_ptr<ReachabilityPing> ping;

  // Runs exactly one of `action` and `onFail` (an empty one is skipped): `onFail` at once when
  // the network is not reachable, `action` once the ping is done, `onFail` once more than
  // waitingTime seconds of game time have passed without it. The first step runs inside this
  // call, so an immediate outcome runs before it returns.
  void InternetCheckRunAction(std::function<void()> action, std::function<void()> onFail);

  // A routine, not started, that tests reachability once a frame (logging each test) until it
  // passes, then waits for a ping without limit and runs `action`. The caller starts it on a
  // component of its choice; it ends early if this gate is destroyed.
  Routine ExecuteWhenInternetOk(std::function<void()> action = nullptr);

protected:
  void onCreated() override;

private:
  static Statics& statics(World& world);
  bool reachable();
  Routine ExecuteIfInternetOk(ActionItem actionItem);
  static Routine waitForInternet(Handle<InternetPoolStarter> gate, std::function<void()> action);
};

} // namespace kalimba
