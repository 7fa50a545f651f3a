#include "views/dashboard.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "domain/finance.h"
#include "domain/money.h"
#include "domain/repair_record.h"
#include "views/json_writer.h"

namespace norvane::views {
namespace {

using domain::saturatingAdd;
using domain::saturatingSub;

// The eight members under their keys, in declaration order.
const std::pair<const char*, std::int64_t Totals::*> kMembers[] = {
    {"deposited", &Totals::Deposited}, {"completed", &Totals::Completed}, {"notRepaired", &Totals::NotRepaired},
    {"revenue", &Totals::Revenue},     {"collected", &Totals::Collected}, {"partsCost", &Totals::PartsCost},
    {"otherCost", &Totals::OtherCost}, {"margin", &Totals::Margin},
};

void putTotals(json::Object& o, const Totals& t) {
  for (const auto& [key, member] : kMembers) o[key] = t.*member;
}

json::Object totalsJson(const Totals& t) {
  json::Object o;
  putTotals(o, t);
  return o;
}

// An absent value becomes null. The 9e15 bound stays under 2^53, where a double still holds each
// whole number exactly, so the cast to an integer loses nothing and cannot overflow.
json::Object number(const std::optional<double>& v) {
  if (!v) return nullptr;
  // Whole numbers go out as integers ("50", not "50.0").
  if (*v == std::floor(*v) && std::fabs(*v) < 9e15) return static_cast<std::int64_t>(*v);
  return *v;
}

std::int64_t secs(Seconds t) { return t.time_since_epoch().count(); }

}  // namespace

std::optional<double> pct(std::int64_t current, std::int64_t previous) {
  if (previous == 0) return current == 0 ? std::optional<double>(0.0) : std::nullopt;
  const double change = static_cast<double>(saturatingSub(current, previous)) /
                        std::fabs(static_cast<double>(previous)) * 1000.0;
  return std::floor(change + 0.5) / 10.0;
}

// firstDay_ and dayStart_ name the same shop day, one as a number and one as a time; dayOf indexes
// from the first and days() labels from the second, so they must stay in step.
Series::Series(Seconds from, Seconds to, bool withDays)
    : from_(secs(from)), to_(secs(to)), firstDay_(localDayNumber(secs(startOfLocalDay(from)))),
      withDays_(withDays), dayStart_(startOfLocalDay(from)) {
  if (!withDays_) return;
  // Every shop day has 24 hours, so the days of the window are numbered.
  const std::int64_t lastDay = localDayNumber(to_ - 1);
  // The end is excluded, hence the day of to_ - 1: seven days from midnight to midnight give seven
  // entries. An empty or reversed window must fail this test, since a negative difference would
  // turn into a huge size; days_ then stays empty.
  if (to_ > secs(dayStart_) && lastDay >= firstDay_) days_.resize(static_cast<std::size_t>(lastDay - firstDay_ + 1));
}

// Gives null when no days are kept or the time falls outside them, so callers test the pointer
// before counting.
Totals* Series::dayOf(std::int64_t t) {
  if (!withDays_) return nullptr;
  const std::int64_t i = localDayNumber(t) - firstDay_;
  if (i < 0 || i >= static_cast<std::int64_t>(days_.size())) return nullptr;
  return &days_[static_cast<std::size_t>(i)];
}

void Series::add(const LiveRepair& lr) {
  const domain::Repair& r = lr.repair;
  const views::RepairFacts& f = lr.facts;
  auto inWindow = [&](const std::optional<std::int64_t>& t) { return t && *t >= from_ && *t < to_; };
  if (inWindow(f.created)) {
    ++totals_.Deposited;
    if (Totals* d = dayOf(*f.created)) ++d->Deposited;
  }
  const bool done = f.done, notRepaired = f.stage == domain::Stage::NOT_REPAIRED;
  const std::optional<std::int64_t> event = done ? f.completed : notRepaired ? f.statusChanged : std::nullopt;
  if (inWindow(event)) {
    const std::int64_t income = done ? r.Price.value_or(0) : 0;
    for (Totals* t : {&totals_, dayOf(*event)}) {
      if (!t) continue;
      ++(done ? t->Completed : t->NotRepaired);
      t->Revenue = saturatingAdd(t->Revenue, income);
      t->PartsCost = saturatingAdd(t->PartsCost, f.partsCost);
      t->OtherCost = saturatingAdd(t->OtherCost, f.otherCost);
      t->Margin = saturatingAdd(t->Margin, saturatingSub(income, f.totalCost));
    }
  }
  for (std::size_t i = 0; i < f.paymentTimes.size() && i < f.paymentAmounts.size(); ++i) {
    if (!inWindow(f.paymentTimes[i])) continue;
    totals_.Collected = saturatingAdd(totals_.Collected, f.paymentAmounts[i]);
    if (Totals* d = dayOf(*f.paymentTimes[i])) d->Collected = saturatingAdd(d->Collected, f.paymentAmounts[i]);
  }
}

std::vector<std::pair<std::string, Totals>> Series::days() const {
  std::vector<std::pair<std::string, Totals>> out;
  // Moves one shop day per entry, so entry i gets the key of day firstDay_ + i, days without
  // activity included.
  Seconds d = dayStart_;
  for (const Totals& t : days_) {
    out.emplace_back(localDateKey(d), t);
    d = startOfLocalDay(d + std::chrono::days{1});
  }
  return out;
}

namespace {
// Canonical stamps are compared by their seconds, which order as their
// texts do; anything else by the text itself. Either way this is the order
// of the texts.
bool changedLater(const LiveRepair* a, const LiveRepair* b) {
  if (a->facts.statusChangedCanonical && b->facts.statusChangedCanonical)
    return *a->facts.statusChanged > *b->facts.statusChanged;
  return a->repair.StatusChangedAt > b->repair.StatusChangedAt;
}
}  // namespace

std::vector<const LiveRepair*> latestSix(std::vector<const LiveRepair*> v) {
  // The first six positions of the exchange procedure depend only on its
  // first six passes, so running those alone gives the same six, ties and
  // all, in linear time.
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n && i < 6; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (changedLater(v[j], v[i])) std::swap(v[i], v[j]);
  if (v.size() > 6) v.resize(6);
  return v;
}

namespace {

// Keeps, in the order given, every repair not below the sixth greatest
// statusChanged seen so far: the others can never be among the six. The
// exchange procedure run on those alone gives what it gives on all of
// them: a repair below every one kept never takes a place from one of
// them, and the order of the kept ones among themselves is the same.
class LatestPicker {
 public:
  void add(const LiveRepair* x) {
    if (top_.size() == 6 && changedLater(top_.back(), x)) return;
    kept_.push_back(x);
    top_.insert(std::upper_bound(top_.begin(), top_.end(), x, changedLater), x);
    if (top_.size() > 6) top_.pop_back();
    if (kept_.size() > bound_) {
      prune();
      bound_ = std::max(bound_, 2 * kept_.size());  // many ties: prune less often
    }
  }
  std::vector<const LiveRepair*> six() {
    prune();
    return latestSix(std::move(kept_));
  }

 private:
  void prune() {
    if (top_.size() == 6) std::erase_if(kept_, [&](const LiveRepair* x) { return changedLater(top_.back(), x); });
  }
  std::vector<const LiveRepair*> top_;  // the six greatest so far, greatest first
  std::vector<const LiveRepair*> kept_;
  std::size_t bound_ = 64;
};

}  // namespace

Result<std::string> Dashboard(store::Store& store, const std::string& period, const std::string& from,
                              const std::string& to) {
  return Dashboard(store, period, from, to, nowSeconds());
}

namespace {

// What the document is made of, gathered from one state of the store.
struct Gathered {
  Series current, before, chart;
  std::map<std::string, std::int64_t> distribution;  // statuses deposited in the period
  std::int64_t open = 0, ready = 0, inProgress = 0;
  std::vector<domain::Repair> latest;
};

Gathered gather(store::Store& store, const Period& p, const Period& q, Seconds chartFrom) {
  Gathered g{Series(p.From, p.To, false), Series(q.From, q.To, false), Series(chartFrom, p.To, true), {}, 0, 0, 0, {}};
  for (const char* st : {"DEPOSITED", "QUEUED", "IN_PROGRESS", "WAITING_PART", "COMPLETED", "PICKED_UP", "NOT_REPAIRED"})
    g.distribution[st] = 0;
  // Everything is gathered under the lock from one state of the store;
  // the document is written from these copies after it is released.
  store::Store::Held held = store.lock();
  const auto& repairs = views::allRepairs(store, held);
  const std::int64_t pFrom = secs(p.From), pTo = secs(p.To);
  std::int64_t byStage[8] = {};  // deposited in the period, by domain::Stage
  LatestPicker latest;
  // One walk over the repairs feeds every part of the document. The walk
  // is bound by fetching scattered entries, so it asks for those a few
  // steps ahead before it needs them.
  const std::size_t n = repairs.size();
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) views::prefetchFacts(*repairs[i + kAhead]);
    if (i + kAhead / 2 < n) views::prefetchPayments(*repairs[i + kAhead / 2]);
    const LiveRepair* lr = repairs[i];
    g.current.add(*lr);
    g.before.add(*lr);
    g.chart.add(*lr);
    const views::RepairFacts& f = lr->facts;
    if (f.created && *f.created >= pFrom && *f.created < pTo) {
      if (f.stage == domain::Stage::Other) ++g.distribution[lr->repair.Status];
      else ++byStage[static_cast<std::size_t>(f.stage)];
    }
    if (f.open) ++g.open;
    if (f.stage == domain::Stage::COMPLETED) ++g.ready;
    if (f.stage == domain::Stage::IN_PROGRESS) ++g.inProgress;
    latest.add(lr);
  }
  for (auto& [status, count] : g.distribution)
    if (const domain::Stage stage = domain::stageOf(status); stage != domain::Stage::Other)
      count += byStage[static_cast<std::size_t>(stage)];
  for (const LiveRepair* lr : latest.six()) g.latest.push_back(lr->repair);
  return g;
}

// The day points, oldest first: the date, then the eight members.
void writeDays(JsonWriter& w, const Series& chart) {
  w.beginArray();
  for (const auto& [date, t] : chart.days()) {
    w.beginObject().key("date").value(date);
    for (const auto& [key, member] : kMembers) w.key(key).value(t.*member);
    w.endObject();
  }
  w.endArray();
}

// The eight members in ascending key order, each f(current, previous).
template <class F>
json::Object compared(const Totals& current, const Totals& previous, F f) {
  std::map<std::string, std::int64_t Totals::*> byKey;
  for (const auto& [key, member] : kMembers) byKey[key] = member;
  json::Object o;
  for (const auto& [key, member] : byKey) o[key] = f(current.*member, previous.*member);
  return o;
}

json::Object distributionJson(const std::map<std::string, std::int64_t>& distribution) {
  json::Object o;
  for (const auto& [st, n] : distribution) o[st] = n;
  return o;
}

json::Object latestJson(const std::vector<domain::Repair>& repairs) {
  json::Object latest = json::Object::array();
  for (const domain::Repair& r : repairs)
    latest.push_back({{"id", r.ID},
                      {"reference", r.Reference},
                      {"deviceModel", r.DeviceModel},
                      {"status", r.Status},
                      {"statusChangedAt", r.StatusChangedAt},
                      {"customer", {{"name", r.CustomerName}, {"phone", r.CustomerPhone}}},
                      // What the overdue mark needs: ready since when, told when.
                      {"completedAt", r.CompletedAt},
                      {"notifiedAt", r.NotifiedAt}});
  return latest;
}

json::Object periodJson(const Period& p) {
  return {{"days", p.Days}, {"from", formatShopTime(p.From)}, {"key", p.Key}, {"to", formatShopTime(p.To)}};
}

json::Object snapshotJson(const Gathered& g) {
  return {{"inProgress", g.inProgress}, {"open", g.open}, {"ready", g.ready}};
}

}  // namespace

Result<std::string> Dashboard(store::Store& store, const std::string& period, const std::string& from,
                              const std::string& to, Seconds now) {
  const auto bounded = resolveBoundedPeriod(period, from, to, now);
  if (!bounded) return std::unexpected(bounded.error());
  const Period& p = *bounded;
  const Period q = previousRange(p);
  const Seconds chartFrom = p.Days >= 7 ? p.From : startOfLocalDay(p.To - std::chrono::days{1}) - std::chrono::days{6};
  const Gathered g = gather(store, p, q, chartFrom);
  const Totals& totals = g.current.totals();
  const Totals& previous = g.before.totals();

  // The document's keys go out in ascending order, as a map's would; the
  // records inside keep theirs. The long day series is written point by
  // point, the other parts as trees through the codec.
  JsonWriter w;
  w.beginObject().key("days");
  writeDays(w, g.chart);
  w.key("deltas").value(compared(totals, previous, [](std::int64_t a, std::int64_t b) { return number(pct(a, b)); }));
  w.key("diffs").value(compared(totals, previous, [](std::int64_t a, std::int64_t b) { return saturatingSub(a, b); }));
  w.key("distribution").value(distributionJson(g.distribution));
  w.key("latest").value(latestJson(g.latest));
  w.key("period").value(periodJson(p));
  w.key("previous").value(totalsJson(previous));
  w.key("snapshot").value(snapshotJson(g));
  w.key("totals").value(totalsJson(totals));
  return w.endObject().take();
}

}  // namespace norvane::views
