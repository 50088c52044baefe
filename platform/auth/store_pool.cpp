#include "platform/auth/store_pool.h"

namespace kalimba::auth {

StorePool::StorePool(const std::string& location) : checker_(openStoreDatabase(location)) {
  // Connections are opened on first use, so making the pool reaches no database.
  std::size_t count = isPostgresLocation(location) ? kPostgresConnections : 1;
  for (std::size_t i = 0; i < count; ++i)
    free_.push_back(openStoreDatabase(location));
}

StorePool::Lease StorePool::lease() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return !free_.empty(); });
  auto db = std::move(free_.back());
  free_.pop_back();
  return Lease(*this, std::move(db));
}

void StorePool::giveBack(std::unique_ptr<StoreDatabase> db) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(db));
  }
  freed_.notify_one();
}

} // namespace kalimba::auth
