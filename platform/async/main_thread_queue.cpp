/*
 * Collects posted work under a lock and runs it in batches on the draining thread. A drain swaps
 * the whole waiting list out first, then runs it unlocked, so items may post more work without
 * deadlocking.
 */
#include "platform/async/main_thread_queue.h"

#include <exception>
#include <utility>

#include "platform/core/log.h"

namespace kalimba {

void MainThreadQueue::post(std::coroutine_handle<> continuation) {
  push(Item(continuation));
}

void MainThreadQueue::post(std::function<void()> work) {
  push(Item(std::move(work)));
}

void MainThreadQueue::push(Item item) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
  }
  posted_.notify_one();
}

std::size_t MainThreadQueue::drain() {
  // A nested drain (a drained item draining again) finds spare_ empty and works on its own batch.
  std::vector<Item> batch = std::move(spare_);
  // A moved-from vector has no promised content, so it is emptied explicitly.
  spare_.clear();
  {
    std::lock_guard lock(mutex_);
    batch.swap(items_);
  }
  for (Item& item : batch) {
    try {
      if (auto* continuation = std::get_if<std::coroutine_handle<>>(&item))
        continuation->resume();
      else
        std::get<std::function<void()>>(item)();
    } catch (const std::exception& e) {
      Log::error(e.what());
    } catch (...) {
      Log::error("unknown failure in main-thread work");
    }
  }
  const std::size_t ran = batch.size();
  // Destroys the functions and what they captured before the storage is kept.
  batch.clear();
  // A nested drain may have left a spare_ already; the roomier one stays.
  if (batch.capacity() > spare_.capacity())
    spare_ = std::move(batch);
  return ran;
}

void MainThreadQueue::waitForWork() {
  std::unique_lock lock(mutex_);
  posted_.wait(lock, [this] { return !items_.empty(); });
}

std::size_t MainThreadQueue::pending() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

} // namespace kalimba
