// A pool of up to `size` libpq connections to one database, made when first
// needed, so a database that is down at start is no error until a request
// needs it. A connection found broken (the server restarted, went away, or
// a transaction was left open) is dropped and a new one made, so the pool
// reconnects by itself once the server is back. On every connection the
// server ends a transaction left idle for 5 s (so nothing of ours may wait
// on anything else in the middle of one).
//
// Safe for concurrent use by any number of threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/pg_connection.h"

namespace norvane::cloud::pg {

class Pool;

// A connection lent to one caller; it goes back to the pool (or is dropped
// when no longer usable) when the lease ends.
class Lease {
 public:
  Lease(Lease&& other) noexcept : pool_(other.pool_), c_(std::move(other.c_)) { other.pool_ = nullptr; }
  Lease& operator=(Lease&&) = delete;
  ~Lease();
  Connection& operator*() const { return *c_; }
  Connection* operator->() const { return c_.get(); }

 private:
  friend class Pool;
  Lease(Pool* pool, std::unique_ptr<Connection> c) : pool_(pool), c_(std::move(c)) {}
  Pool* pool_;
  std::unique_ptr<Connection> c_;
};

class Pool {
 public:
  // size at least 1. wait: how long acquire waits for a connection while
  // all are lent.
  Pool(std::string conninfo, int size, std::chrono::milliseconds wait = std::chrono::seconds(10));
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // An idle connection that is still usable, else a new one. Unavailable
  // when the server cannot be reached, or no connection came free in time.
  Outcome<Lease> acquire();

 private:
  friend class Lease;
  void giveBack(std::unique_ptr<Connection> c);

  const std::string conninfo_;
  const int size_;
  const std::chrono::milliseconds wait_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int open_ = 0;  // lent, idle, or being made
};

}  // namespace norvane::cloud::pg
