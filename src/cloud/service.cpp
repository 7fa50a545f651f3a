#include "cloud/service.h"

#include "cloud/answers.h"
#include "cloud/migrations.h"
#include "cloud/pg_pool.h"

namespace norvane::cloud {

struct Service::Impl {
  Impl(std::string conninfo, int poolSize, ServiceOptions o) : pool(std::move(conninfo), poolSize), options(std::move(o)) {
    if (!options.now) options.now = [] { return std::chrono::system_clock::now(); };
  }
  pg::Pool pool;
  ServiceOptions options;
};

namespace {

Error asError(const pg::Failure& f) {
  if (f.unavailable) return Error{"DATABASE_UNAVAILABLE: " + f.text};
  return Error{f.text};
}

}  // namespace

std::unique_ptr<Service> Service::Open(std::string conninfo, int poolSize) {
  return Open(std::move(conninfo), poolSize, ServiceOptions{});
}

std::unique_ptr<Service> Service::Open(std::string conninfo, int poolSize, ServiceOptions options) {
  std::unique_ptr<Service> s(new Service);
  s->impl_ = std::make_unique<Impl>(std::move(conninfo), poolSize, std::move(options));
  return s;
}

Service::~Service() = default;

Status Service::Migrate() {
  auto c = impl_->pool.acquire();
  if (!c) return std::unexpected(asError(c.error()));
  if (auto d = migrate(**c); !d) return std::unexpected(asError(d.error()));
  return {};
}

Answer Service::Pair(std::string_view, std::string_view) { return refusal("NOT_IMPLEMENTED", 501); }
Answer Service::Sync(std::string_view, std::string_view) { return refusal("NOT_IMPLEMENTED", 501); }
Answer Service::Export(std::string_view, std::string_view) { return refusal("NOT_IMPLEMENTED", 501); }
Result<std::string> Service::CreateAccount(std::string_view, std::string_view) { return err("NOT_IMPLEMENTED"); }
Result<std::string> Service::CreateShop(std::string_view, std::string_view) { return err("NOT_IMPLEMENTED"); }
Result<std::string> Service::MakePairingCode(std::string_view) { return err("NOT_IMPLEMENTED"); }

}  // namespace norvane::cloud
