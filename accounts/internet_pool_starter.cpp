/*
 * Answers whether the network is usable by asking the OS for reachability and then waiting for one
 * ping. InternetCheckRunAction starts a routine of its own with a time limit, while
 * ExecuteWhenInternetOk gives its caller a routine without one. Both keep their ping in the same
 * member, so checks that overlap share it.
 */
#include "accounts/internet_pool_starter.h"

#include <utility>

#include "platform/core/log.h"
#include "platform/data/component_types.h"
#include "platform/os/reachability.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/world.h"
#include "shell/world_singleton.h"

namespace kalimba {

void InternetPoolStarter::registerType() {
  ComponentTypes::add<InternetPoolStarter>("InternetPoolStarter");
}

InternetPoolStarter::Statics& InternetPoolStarter::statics(World& world) {
  return world.state<Statics>();
}

InternetPoolStarter& InternetPoolStarter::Instance(World& world) {
  return WorldSingleton<InternetPoolStarter>::findOrMake(world, "InternetPoolStarter", true);
}

SceneObject* InternetPoolStarter::instanceGo(const World& world) {
  return WorldSingleton<InternetPoolStarter>::object(world);
}

void InternetPoolStarter::setPingAddress(World& world, std::string address) {
  statics(world).pingAddress = std::move(address);
}

const std::string& InternetPoolStarter::pingAddress(World& world) {
  return statics(world).pingAddress;
}

void InternetPoolStarter::onCreated() {
  if (WorldSingleton<InternetPoolStarter>::offer(*this) && object().parent() == nullptr)
    world().keepAcrossScenes(object());
}

// A carrier network counts only while allowCarrierDataNetwork is true; a value outside the three
// cases gives false.
bool InternetPoolStarter::reachable() {
  switch (Reachability::Of(world()).internetReachability()) {
  case NetworkReachability::ReachableViaLocalAreaNetwork:
    return true;
  case NetworkReachability::ReachableViaCarrierDataNetwork:
    return allowCarrierDataNetwork;
  case NetworkReachability::NotReachable:
    break;
  }
  return false;
}

void InternetPoolStarter::InternetCheckRunAction(std::function<void()> action,
                                                 std::function<void()> onFail) {
  startRoutine(ExecuteIfInternetOk(ActionItem(std::move(action), std::move(onFail))));
}

Routine InternetPoolStarter::ExecuteIfInternetOk(ActionItem actionItem) {
  if (!reachable()) {
    if (actionItem.onFail)
      actionItem.onFail();
    co_return;
  }
  // A second check started during the wait replaces this ping, and both then wait for the new one.
  // Each check keeps its own start time.
  ping = Reachability::Of(world()).startPing(pingAddress(world()));
  const double start = world().time().time;
  for (;;) {
    // Tested before the clock, so a ping that finishes in the very frame the time runs out still
    // counts as a success.
    if (ping && ping->isDone()) {
      if (actionItem.action)
        actionItem.action();
      co_return;
    }
    // Strictly more than waitingTime: with a start at 10.0 the check fails in the first frame
    // after 12.0, not at 12.0.
    if (world().time().time - start > waitingTime) {
      if (actionItem.onFail)
        actionItem.onFail();
      co_return;
    }
    co_await nextFrame();
  }
}

Routine InternetPoolStarter::ExecuteWhenInternetOk(std::function<void()> action) {
  // Taken now: a routine starts when its caller starts it, and the gate may be gone by then.
  return waitForInternet(Handle<InternetPoolStarter>(this), std::move(action));
}

// The routine may run on another component than the gate: it holds the gate weakly.
Routine InternetPoolStarter::waitForInternet(Handle<InternetPoolStarter> gate,
                                             std::function<void()> action) {
  for (;;) {
    if (!gate)
      co_return;
    const bool ok = gate->reachable();
    Log::info(std::string("ExecuteWhenInternetOk ") + (ok ? "True" : "False"));
    // A good answer waits one frame too before the ping starts. The gate may be destroyed during
    // any suspension, so it is tested again after each one.
    co_await nextFrame();
    if (ok)
      break;
  }
  if (!gate)
    co_return;
  gate->ping = Reachability::Of(gate->world()).startPing(pingAddress(gate->world()));
  // Reads the member afresh each frame, so it follows a ping that another check has put there.
  while (!(gate->ping && gate->ping->isDone())) {
    co_await nextFrame();
    if (!gate)
      co_return;
  }
  if (action)
    action();
}

} // namespace kalimba
