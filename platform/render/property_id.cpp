#include "platform/render/property_id.h"

#include <map>
#include <mutex>
#include <string>

namespace kalimba {

std::int32_t PropertyId(std::string_view name) {
  // Ids are process-wide, like the names they stand for; a lock keeps a worker's lookup safe.
  static std::mutex mutex;
  static std::map<std::string, std::int32_t, std::less<>> ids;
  const std::lock_guard lock(mutex);
  if (const auto it = ids.find(name); it != ids.end())
    return it->second;
  const auto id = static_cast<std::int32_t>(ids.size() + 1);
  ids.emplace(std::string(name), id);
  return id;
}

} // namespace kalimba
