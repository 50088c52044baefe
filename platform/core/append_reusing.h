#pragma once

#include <list>
#include <utility>

namespace kalimba {

// Appends `value` to `list`, taking a spare node from the front of `spares` when there is one, so
// a list whose removed nodes are spliced into `spares` allocates only to grow past its largest
// size so far.
template <class T> void appendReusing(std::list<T>& list, std::list<T>& spares, T value) {
  if (spares.empty()) {
    list.push_back(std::move(value));
    return;
  }
  list.splice(list.end(), spares, spares.begin());
  list.back() = std::move(value);
}

} // namespace kalimba
