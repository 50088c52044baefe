/*
 * Reachability comes from what WebFetch knows of the page's origin, and a ping is a timed HEAD
 * request whose callback fills in an object the caller polls.
 */
#include "platform/web/web_reachability.h"

#include <emscripten.h>

#include "platform/web/web_fetch.h"

namespace kalimba {

namespace {

class OriginPing final : public ReachabilityPing {
public:
  bool isDone() override { return time_ >= 0; }
  int time() const override { return time_; }
  void answered(double milliseconds) { time_ = static_cast<int>(milliseconds); }

private:
  int time_ = -1;
};

} // namespace

NetworkReachability WebReachability::internetReachability() {
  return WebFetch::originAnswered().value_or(true)
             ? NetworkReachability::ReachableViaLocalAreaNetwork
             : NetworkReachability::NotReachable;
}

std::shared_ptr<ReachabilityPing> WebReachability::startPing(const std::string&) {
  auto ping = std::make_shared<OriginPing>();
  const double began = emscripten_get_now();
  WebFetch::send({"HEAD", "/", "", "", 0},
                 [weak = std::weak_ptr(ping), began](const WebFetch::Answer& answer) {
                   if (auto p = weak.lock(); p && answer.status != 0)
                     p->answered(emscripten_get_now() - began);
                 });
  return ping;
}

} // namespace kalimba
