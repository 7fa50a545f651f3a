#include "cloud/pg_pool.h"

#include <algorithm>

namespace norvane::cloud::pg {

Lease::~Lease() {
  if (pool_ && c_) pool_->giveBack(std::move(c_));
}

Pool::Pool(std::string conninfo, int size, std::chrono::milliseconds wait)
    : conninfo_(std::move(conninfo)), size_(std::max(size, 1)), wait_(wait) {}

Pool::~Pool() = default;

Outcome<Lease> Pool::acquire() {
  std::unique_lock lock(mu_);
  const auto deadline = std::chrono::steady_clock::now() + wait_;
  for (;;) {
    while (!idle_.empty()) {
      std::unique_ptr<Connection> c = std::move(idle_.back());
      idle_.pop_back();
      if (c->usable()) return Lease(this, std::move(c));
      --open_;
      lock.unlock();
      c.reset();  // closing talks to the server: not under the lock
      lock.lock();
    }
    if (open_ < size_) break;
    if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() && open_ >= size_)
      return std::unexpected(Failure{true, "", "no database connection came free in time"});
  }
  // Connecting can take long: the slot is held, the lock is not.
  ++open_;
  lock.unlock();
  auto c = Connection::open(conninfo_);
  // Between its statements a transaction of ours waits only on this
  // program. One left open by an instance that froze, or lost its way to
  // the server without the connection's end reaching it, would hold its
  // rows from every other instance for ever: the server ends it instead.
  Outcome<Rows> limited = c ? (*c)->exec("SET idle_in_transaction_session_timeout = '5s'") : Outcome<Rows>();
  if (!c || !limited) {
    lock.lock();
    --open_;
    freed_.notify_one();
    return std::unexpected(c ? limited.error() : c.error());
  }
  return Lease(this, std::move(*c));
}

void Pool::giveBack(std::unique_ptr<Connection> c) {
  const bool keep = c->usable();
  if (!keep) c.reset();
  std::lock_guard lock(mu_);
  if (keep) idle_.push_back(std::move(c));
  else --open_;
  freed_.notify_one();
}

}  // namespace norvane::cloud::pg
