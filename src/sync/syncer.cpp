#include "sync/syncer.h"

#include <map>
#include <vector>

#include "store/outbox.h"

namespace norvane::sync {
namespace {

// The base body plus "items" and "token", every key in ascending order as
// the cloud expects; the payloads keep their members' stored order.
json::Object envelope(const json::Object& base, json::Object items, const std::string& token) {
  std::map<std::string, json::Object> members;
  for (auto it = base.begin(); it != base.end(); ++it) members.emplace(it.key(), it.value());
  members["items"] = std::move(items);
  members["token"] = token;
  json::Object out;
  for (auto& [key, value] : members) out[key] = std::move(value);
  return out;
}

// The cloud's refusal text is shown to the user; a cloud that echoes the
// token back must not make it visible there.
std::string withoutSecret(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
    text.replace(at, secret.size(), "***");
  return text;
}

}  // namespace

json::Object syncStateToJson(const SyncState& s) {
  json::Object o;
  o["online"] = s.Online;
  o["pending"] = s.Pending;
  o["lastSync"] = s.LastSync;
  if (!s.Error.empty()) o["error"] = s.Error;
  o["cloud"] = s.Cloud;
  o["attempted"] = s.Attempted;
  return o;
}

std::shared_ptr<Syncer> Syncer::NewSyncer(std::shared_ptr<store::Store> store,
                                          std::shared_ptr<const CloudAccounts> accounts, std::string version,
                                          std::string fp, WakeQueue& wake, std::chrono::milliseconds period,
                                          std::chrono::milliseconds limit, SteadyNow now) {
  return std::shared_ptr<Syncer>(new Syncer(std::move(store), std::move(accounts), std::move(version),
                                            std::move(fp), wake, period, limit, std::move(now)));
}

Syncer::Syncer(std::shared_ptr<store::Store> store, std::shared_ptr<const CloudAccounts> accounts,
               std::string version, std::string fp, WakeQueue& wake, std::chrono::milliseconds period,
               std::chrono::milliseconds limit, SteadyNow now)
    : store_(std::move(store)), accounts_(std::move(accounts)), version_(std::move(version)), fp_(std::move(fp)),
      wake_(wake), period_(period), limit_(limit),
      now_(now ? std::move(now) : SteadyNow([] { return std::chrono::steady_clock::now(); })) {}

Syncer::~Syncer() { Stop(); }

void Syncer::Start() {
  {
    std::lock_guard lock(mu_);
    if (running_) return;
    running_ = true;
  }
  thread_ = std::jthread([this](std::stop_token stop) { loop(stop); });
}

void Syncer::Stop() {
  thread_.request_stop();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Syncer::setOnline(bool online) {
  std::lock_guard lock(mu_);
  online_ = online;
  attempted_ = true;
  if (online) lastErr_.clear();
}

void Syncer::setErr(std::string text) {
  std::lock_guard lock(mu_);
  lastErr_ = std::move(text);
  attempted_ = true;
}

SyncState Syncer::State() {
  SyncState s;
  {
    std::lock_guard lock(mu_);
    s.Online = online_;
    s.Error = lastErr_;
    s.Attempted = attempted_;
  }
  // mu_ is released before the store lock is taken.
  s.Pending = store::PendingCount(*store_);
  s.LastSync = store::LastSyncAt(*store_);
  s.Cloud = accounts_->current().connected();
  return s;
}

void Syncer::setIdle() {
  std::lock_guard lock(mu_);
  online_ = false;
  lastErr_.clear();
}

void Syncer::loop(std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point next = now_() + period_;
  pushAll(stop);
  cycles_.fetch_add(1);
  while (!stop.stop_requested()) {
    const Clock::time_point now = now_();
    if (now >= next) {
      // Ticks that fell due during a push count as one.
      while (next <= now) next += period_;
    } else {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
      // A timeout is not a tick by itself: the clock check above decides.
      if (!wake_.receive(stop, wait)) continue;
    }
    if (stop.stop_requested()) break;
    pushAll(stop);
    cycles_.fetch_add(1);
  }
}

void Syncer::pushAll(std::stop_token stop) {
  const CloudAccount account = accounts_->current();
  if (!account.connected()) {
    // A refusal of the account just forgotten is no news any more.
    setIdle();
    return;
  }
  const std::string& token = account.token;
  const CloudClient client(version_, account.address, limit_);
  // A refused address is a setting to fix, not a network outage: say so.
  if (const Status& address = client.address(); !address) {
    setOnline(false);
    setErr(address.error().text);
    return;
  }
  while (!stop.stop_requested()) {
    const std::vector<store::OutboxEntry> batch = store::takeBatch(*store_, kBatchSize);
    if (batch.empty()) {
      setOnline(true);
      return;
    }
    json::Object items = json::Object::array();
    for (const store::OutboxEntry& e : batch)
      if (auto v = json::parseWhole(e.payload)) items.push_back(std::move(*v));
    const std::size_t sent = items.size();
    auto reply = client.post("sync", envelope(client.baseBody(fp_), std::move(items), token), stop);
    if (!reply) {
      setOnline(false);
      return;
    }
    const json::Reader answer(&*reply);
    if (!answer.boolean("ok").value_or(false)) {
      setErr(withoutSecret(answer.text("error").value_or(""), token));
      return;
    }
    const Status cleared = store::clearBatch(*store_, batch);
    (void)store::setLastSync(*store_);
    setOnline(true);
    // Rows that could not be cleared would come straight back; they go
    // with the next cycle instead. A batch that sent nothing cannot shrink
    // the outbox either.
    if (!cleared || sent == 0 || batch.size() < static_cast<std::size_t>(kBatchSize)) return;
  }
}

}  // namespace norvane::sync
