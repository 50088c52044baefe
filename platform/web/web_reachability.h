#pragma once

#include <memory>
#include <string>

#include "platform/os/reachability.h"

namespace kalimba {

// A page cannot ping: the network counts as reachable while the origin that served the page
// answers. Before any request has finished it counts as reachable (the page just came from
// there); a ping asks the origin for "/" and is done at its answer, of any status.
class WebReachability final : public ReachabilityService {
public:
  NetworkReachability internetReachability() override;
  std::shared_ptr<ReachabilityPing> startPing(const std::string& address) override;
};

} // namespace kalimba
