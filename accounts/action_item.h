#pragma once

#include <functional>
#include <utility>

namespace kalimba {

// The two outcomes of one connectivity check; either may be empty.
class ActionItem {
public:
  ActionItem(std::function<void()> onSuccess, std::function<void()> onFailure)
      : action(std::move(onSuccess)), onFail(std::move(onFailure)) {}

  std::function<void()> action; // when the network is usable
  std::function<void()> onFail; // when it is not
};

} // namespace kalimba
