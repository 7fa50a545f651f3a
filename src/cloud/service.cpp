/*
 * Connects the routes and commands to the database work. A method first does what needs no
 * connection, then passes a lambda to Impl::route or Impl::command, which leases a connection,
 * runs the lambda once and lets the lease return it. route turns a database failure into a 503,
 * command into an Error; a refusal is an ordinary result and passes through both. Impl holds the
 * pool and options that all calls share.
 */
#include "cloud/service.h"

#include "cloud/accounts.h"
#include "cloud/answers.h"
#include "cloud/devices.h"
#include "cloud/export_pages.h"
#include "cloud/migrations.h"
#include "cloud/pairing.h"
#include "cloud/pg_pool.h"
#include "cloud/push.h"
#include "cloud/push_writer.h"
#include "cloud/secrets.h"

namespace norvane::cloud {

struct Service::Impl {
  Impl(std::string conninfo, int poolSize, ServiceOptions o)
      : pool(std::move(conninfo), poolSize), options(std::move(o)) {
    // now() calls this without a check, so it must never stay empty.
    if (!options.now) options.now = [] { return std::chrono::system_clock::now(); };
  }

  Micros now() const { return toMicros(options.now()); }

  // A failure the caller is told of: logged when it is not the server being
  // out of reach (that is said by the 503 or the error itself).
  void note(std::string_view what, const pg::Failure& f) const {
    if (f.unavailable || !options.log) return;
    options.log(std::string(what) + ": database error " + (f.sqlstate.empty() ? "" : f.sqlstate + " ") + f.text);
  }

  // A route's work on a leased connection; the database out of reach, or
  // failing, answers 503 so the PC keeps its rows and tries again later.
  template <class Work>
  Answer route(std::string_view what, Work&& work) {
    auto c = pool.acquire();
    // Also reached when all connections stayed lent for the pool's whole wait. Nothing is logged
    // here.
    if (!c) return unavailable();
    // The first star opens the Outcome, the second the Lease.
    pg::Outcome<Answer> a = work(**c);
    if (!a) {
      note(what, a.error());
      return unavailable();
    }
    return std::move(*a);
  }

  Error asError(std::string_view what, const pg::Failure& f) const {
    note(what, f);
    if (f.unavailable) return Error{"DATABASE_UNAVAILABLE: " + f.text};
    return Error{f.text};
  }

  // A command's work on a leased connection.
  template <class Work>
  Result<std::string> command(std::string_view what, Work&& work) {
    auto c = pool.acquire();
    if (!c) return std::unexpected(asError(what, c.error()));
    // Two layers: the outer error is a failure of the database, the inner one the command's own,
    // such as ACCOUNT_EXISTS, which is returned without being logged.
    pg::Outcome<Result<std::string>> r = work(**c);
    if (!r) return std::unexpected(asError(what, r.error()));
    return std::move(*r);
  }

  pg::Pool pool;
  ServiceOptions options;
};

std::unique_ptr<Service> Service::Open(std::string conninfo, int poolSize) {
  return Open(std::move(conninfo), poolSize, ServiceOptions{});
}

std::unique_ptr<Service> Service::Open(std::string conninfo, int poolSize, ServiceOptions options) {
  std::unique_ptr<Service> s(new Service);
  // No connection is made yet; the first acquire does that.
  s->impl_ = std::make_unique<Impl>(std::move(conninfo), poolSize, std::move(options));
  return s;
}

// Defined here because deleting impl_ needs the complete Impl, which the header only declares.
Service::~Service() = default;

Status Service::Migrate() {
  auto c = impl_->pool.acquire();
  if (!c) return std::unexpected(impl_->asError("migrate", c.error()));
  if (auto d = migrate(**c); !d) return std::unexpected(impl_->asError("migrate", d.error()));
  return {};
}

Answer Service::Pair(std::string_view body, std::string_view address) {
  if (!sodiumReady()) return unavailable();
  // Taken before the lease, so time spent waiting for a connection does not count against a code's
  // life.
  const Micros now = impl_->now();
  return impl_->route("pair", [&](pg::Connection& c) { return pair(c, body, address, now); });
}

Answer Service::Sync(std::string_view body, std::string_view address) {
  // Read before a connection is leased, so a malformed push costs the pool nothing. It also means
  // that a faulty envelope is refused before its token is looked up.
  auto push = readPush(body);
  if (!push) return refusal(push.error().text);
  const Micros now = impl_->now();
  return impl_->route("sync", [&](pg::Connection& c) -> pg::Outcome<Answer> {
    auto admitted = admitDevice(c, push->token, push->fingerprint, address, now);
    if (!admitted) return std::unexpected(admitted.error());
    // Three outcomes are told apart: a database failure above, a refusal here, whose error is the
    // finished Answer, and below an admitted device.
    if (!*admitted) return admitted->error();
    // The push may be moved because the lambda runs once and admitDevice has already used the
    // token and fingerprint. writePush checks again whether the device was retired in between.
    return writePush(c, **admitted, std::move(*push), now);
  });
}

Answer Service::Export(std::string_view body, std::string_view address) {
  const Micros now = impl_->now();
  return impl_->route("export", [&](pg::Connection& c) { return exportPage(c, body, address, now); });
}

Result<std::string> Service::CreateAccount(std::string_view email, std::string_view password) {
  auto address = normalisedEmail(email);
  if (!address) return std::unexpected(address.error());
  // The cheap checks come first, so a bad e-mail or password is refused without the cost of
  // hashing.
  if (auto p = checkPassword(password); !p) return std::unexpected(p.error());
  if (!sodiumReady()) return err("RANDOM_SOURCE_FAILED");
  // Hashing takes a while and 64 MiB: before a connection is taken.
  auto hash = hashPassword(password);
  if (!hash) return std::unexpected(hash.error());
  return impl_->command("create account", [&](pg::Connection& c) { return insertAccount(c, *address, *hash); });
}

Result<std::string> Service::CreateShop(std::string_view email, std::string_view name) {
  return impl_->command("create shop", [&](pg::Connection& c) { return insertShop(c, email, name); });
}

Result<std::string> Service::MakePairingCode(std::string_view shopId) {
  if (!sodiumReady()) return err("RANDOM_SOURCE_FAILED");
  // One moment serves the whole command, read before any wait for a connection.
  const Micros now = impl_->now();
  return impl_->command("pairing code", [&](pg::Connection& c) { return makePairingCode(c, shopId, now); });
}

}  // namespace norvane::cloud
