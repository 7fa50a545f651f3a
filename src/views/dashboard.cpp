#include "views/dashboard.h"

#include <cmath>
#include <map>

#include "store/finance.h"
#include "store/money.h"
#include "store/repair_record.h"

namespace norvane::views {
namespace {

using store::LiveRepair;
using store::saturatingAdd;
using store::saturatingSub;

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

Series::Series(Seconds from, Seconds to, bool withDays)
    : from_(secs(from)), to_(secs(to)), firstDay_(localDayNumber(secs(startOfLocalDay(from)))),
      withDays_(withDays), dayStart_(startOfLocalDay(from)) {
  if (!withDays_) return;
  // Every shop day has 24 hours, so the days of the window are numbered.
  const std::int64_t lastDay = localDayNumber(to_ - 1);
  if (to_ > secs(dayStart_) && lastDay >= firstDay_) days_.resize(static_cast<std::size_t>(lastDay - firstDay_ + 1));
}

Totals* Series::dayOf(std::int64_t t) {
  if (!withDays_) return nullptr;
  const std::int64_t i = localDayNumber(t) - firstDay_;
  if (i < 0 || i >= static_cast<std::int64_t>(days_.size())) return nullptr;
  return &days_[static_cast<std::size_t>(i)];
}

void Series::add(const LiveRepair& lr) {
  const store::Repair& r = lr.repair;
  const store::RepairFacts& f = lr.facts;
  auto inWindow = [&](const std::optional<std::int64_t>& t) { return t && *t >= from_ && *t < to_; };
  if (inWindow(f.created)) {
    ++totals_.Deposited;
    if (Totals* d = dayOf(*f.created)) ++d->Deposited;
  }
  const bool done = f.done, notRepaired = f.stage == store::Stage::NotRepaired;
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
  for (std::size_t i = 0; i < f.paymentTimes.size() && i < r.Payments.size(); ++i) {
    if (!inWindow(f.paymentTimes[i])) continue;
    totals_.Collected = saturatingAdd(totals_.Collected, r.Payments[i].Amount);
    if (Totals* d = dayOf(*f.paymentTimes[i])) d->Collected = saturatingAdd(d->Collected, r.Payments[i].Amount);
  }
}

std::vector<std::pair<std::string, Totals>> Series::days() const {
  std::vector<std::pair<std::string, Totals>> out;
  Seconds d = dayStart_;
  for (const Totals& t : days_) {
    out.emplace_back(localDateKey(d), t);
    d = startOfLocalDay(d + std::chrono::days{1});
  }
  return out;
}

std::vector<const LiveRepair*> latestSix(std::vector<const LiveRepair*> v) {
  // The first six positions of the exchange procedure depend only on its
  // first six passes, so running those alone gives the same six, ties and
  // all, in linear time.
  // Canonical stamps are compared by their seconds, which order as their
  // texts do; anything else by the text itself.
  auto greater = [](const LiveRepair* a, const LiveRepair* b) {
    if (a->facts.statusChangedCanonical && b->facts.statusChangedCanonical)
      return *a->facts.statusChanged > *b->facts.statusChanged;
    return a->repair.StatusChangedAt > b->repair.StatusChangedAt;
  };
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n && i < 6; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (greater(v[j], v[i])) std::swap(v[i], v[j]);
  if (v.size() > 6) v.resize(6);
  return v;
}

std::string Dashboard(store::Store& store, const std::string& period, const std::string& from,
                      const std::string& to) {
  return Dashboard(store, period, from, to, store::nowSeconds());
}

std::string Dashboard(store::Store& store, const std::string& period, const std::string& from,
                      const std::string& to, Seconds now) {
  const Period p = resolvePeriod(period, from, to, now);
  const Period q = previousRange(p);
  const Seconds chartFrom = p.Days >= 7 ? p.From : startOfLocalDay(p.To - std::chrono::days{1}) - std::chrono::days{6};

  Series current(p.From, p.To, false), before(q.From, q.To, false), chart(chartFrom, p.To, true);
  std::map<std::string, std::int64_t> distribution;
  for (const char* st : {"DEPOSITED", "QUEUED", "IN_PROGRESS", "WAITING_PART", "COMPLETED", "PICKED_UP", "NOT_REPAIRED"})
    distribution[st] = 0;
  std::int64_t open = 0, ready = 0, inProgress = 0;
  std::vector<store::Repair> latestRepairs;
  {
    // Everything is gathered under the lock from one state of the store;
    // the document is written after it is released.
    store::Store::Held held = store.lock();
    const auto& repairs = store.allRepairs(held);
    const std::int64_t pFrom = secs(p.From), pTo = secs(p.To);
    // One walk over the repairs feeds every part of the document.
    for (const LiveRepair* lr : repairs) {
      current.add(*lr);
      before.add(*lr);
      chart.add(*lr);
      const store::RepairFacts& f = lr->facts;
      if (f.created && *f.created >= pFrom && *f.created < pTo) ++distribution[lr->repair.Status];
      if (f.open) ++open;
      if (f.stage == store::Stage::Completed) ++ready;
      if (f.stage == store::Stage::InProgress) ++inProgress;
    }
    for (const LiveRepair* lr : latestSix(repairs)) latestRepairs.push_back(lr->repair);
  }
  const Totals& totals = current.totals();
  const Totals& previous = before.totals();

  // Keys of maps go out in ascending order; records keep theirs. "days"
  // comes first, written directly; the rest through the codec.
  json::Object rest;
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> byKey;
  for (const auto& [key, member] : kMembers) byKey[key] = {totals.*member, previous.*member};
  json::Object deltas, diffs;
  for (const auto& [key, v] : byKey) {
    deltas[key] = number(pct(v.first, v.second));
    diffs[key] = saturatingSub(v.first, v.second);
  }
  rest["deltas"] = std::move(deltas);
  rest["diffs"] = std::move(diffs);
  json::Object dist;
  for (const auto& [st, n] : distribution) dist[st] = n;
  rest["distribution"] = std::move(dist);

  json::Object latest = json::Object::array();
  for (const store::Repair& r : latestRepairs) {
    json::Object item;
    item["id"] = r.ID;
    item["reference"] = r.Reference;
    item["deviceModel"] = r.DeviceModel;
    item["status"] = r.Status;
    item["statusChangedAt"] = r.StatusChangedAt;
    json::Object customer;
    customer["name"] = r.CustomerName;
    customer["phone"] = r.CustomerPhone;
    item["customer"] = std::move(customer);
    latest.push_back(std::move(item));
  }
  rest["latest"] = std::move(latest);

  json::Object per;
  per["days"] = p.Days;
  per["from"] = formatShopTime(p.From);
  per["key"] = p.Key;
  per["to"] = formatShopTime(p.To);
  rest["period"] = std::move(per);
  rest["previous"] = totalsJson(previous);
  json::Object snapshot;
  snapshot["inProgress"] = inProgress;
  snapshot["open"] = open;
  snapshot["ready"] = ready;
  rest["snapshot"] = std::move(snapshot);
  rest["totals"] = totalsJson(totals);

  std::string out = "{\"days\":[";
  bool first = true;
  for (const auto& [date, t] : chart.days()) {
    if (!first) out += ',';
    first = false;
    out += "{\"date\":\"" + date + "\"";
    for (const auto& [key, member] : kMembers) {
      out += ",\"";
      out += key;
      out += "\":";
      out += std::to_string(t.*member);
    }
    out += '}';
  }
  out += "],";
  const std::string tail = json::dump(rest);
  out.append(tail, 1, std::string::npos);  // without its opening brace
  return out;
}

}  // namespace norvane::views
