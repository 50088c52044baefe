#pragma once

// The store's connections to its database: one for a SQLite file (SQLite lets one writer in at a
// time anyway), a few for PostgreSQL, so the request threads of a server do not wait on each
// other's statements. A lease holds one connection for a whole operation, its transactions
// included; the next caller waits until one is free. Thread-safe.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/auth/store_database.h"

namespace kalimba::auth {

class StorePool {
public:
  // Connections to PostgreSQL a store holds at most.
  static constexpr std::size_t kPostgresConnections = 4;

  explicit StorePool(const std::string& location);

  class Lease {
  public:
    Lease(StorePool& pool, std::unique_ptr<StoreDatabase> db) : pool_(&pool), db_(std::move(db)) {}
    ~Lease() {
      if (db_)
        pool_->giveBack(std::move(db_));
    }
    Lease(Lease&& other) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    StoreDatabase* operator->() const { return db_.get(); }
    StoreDatabase& operator*() const { return *db_; }

  private:
    StorePool* pool_;
    std::unique_ptr<StoreDatabase> db_;
  };

  Lease lease();
  // Whether the store can be used as it is (a connection of its own where one is needed).
  DependencyStatus check() const { return checker_->check(); }

private:
  void giveBack(std::unique_ptr<StoreDatabase> db);

  std::unique_ptr<StoreDatabase> checker_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<StoreDatabase>> free_;
};

} // namespace kalimba::auth
