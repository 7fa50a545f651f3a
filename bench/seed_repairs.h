// Realistic shop data for the benchmarks: repairs spread over ten years, two
// technicians, a few thousand customers with French and Arabic names,
// payments and cost lines, written as intake and the workflow write them.
#pragma once

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

#include "domain/repair_record.h"
#include "domain/repairs.h"
#include "store/sql.h"
#include "store/store.h"
#include "base/times.h"

namespace norvane::bench {

// Draws every repair from these tables with one generator, writes it under the store's lock, and
// commits all the rows together with the repair counter. The tables are indexed with literal sizes
// (20 first and 14 last names, 10 devices, 10 issues, 7 statuses), so a table shortened without
// its modulus would be read past its end. The random draws repeat from run to run, while the dates
// are counted back from the current time.
inline const char* kFirst[] = {"Amine", "Karim", "Yacine", "Sofiane", "Nadia", "Sarah", "Lina", "Mehdi", "Rachid", "Samira",
                        "محمد", "فاطمة", "أمين", "ياسين", "خديجة", "عبد القادر", "سارة", "نور", "Élodie", "Zoé"};
inline const char* kLast[] = {"Benali", "Bouzid", "Haddad", "Mansouri", "Cherif", "Khelifi", "Saidi", "Rahmani",
                       "بن علي", "حداد", "منصوري", "شريف", "Lefèvre", "Moreau"};
inline const char* kDevices[] = {"Samsung Galaxy A52", "iPhone 12", "Redmi Note 12", "Oppo A57", "Huawei Y9", "iPhone 14 Pro",
                          "Galaxy S21", "Realme C35", "Infinix Hot 30", "Nokia G21"};
inline const char* kIssues[] = {"Écran cassé", "Batterie", "Connecteur de charge", "Flash", "FRP", "Caméra", "شاشة مكسورة",
                         "Haut-parleur", "Micro", "Bouton power"};
inline const char* kStatuses[] = {"DEPOSITED", "QUEUED", "IN_PROGRESS", "WAITING_PART", "COMPLETED", "PICKED_UP", "NOT_REPAIRED"};

// Writes n repairs in one transaction; one in `deletedEvery` is deleted
// (0: none).
inline void seedRepairs(store::Store& s, int n, int deletedEvery = 0) {
  std::mt19937 rng(2026);
  const Seconds now = nowSeconds();
  store::Store::Held held = s.lock();
  store::Transaction tx(held.db());
  for (int i = 0; i < n; ++i) {
    domain::Repair r;
    r.ID = domain::newID().value();
    r.Reference = "TR-" + std::to_string(1000 + i);
    const int customer = static_cast<int>(rng() % 3000);
    r.CustomerName = std::string(kFirst[customer % 20]) + " " + kLast[customer % 14];
    r.CustomerPhone = "05" + std::to_string(50000000 + customer * 7919 % 49999999);
    r.DeviceModel = kDevices[rng() % 10];
    r.Issue = kIssues[rng() % 10];
    r.TechnicianName = rng() % 2 ? "Karim" : "Yacine";
    // Ten years back, older repairs more often closed.
    const auto age = std::chrono::seconds{static_cast<std::int64_t>(rng() % (3650LL * 86400))};
    const Seconds created = now - age;
    r.CreatedAt = formatISO(created);
    r.Status = age > std::chrono::days{30} ? (rng() % 10 ? "PICKED_UP" : "NOT_REPAIRED") : kStatuses[rng() % 7];
    r.StatusChangedAt = formatISO(created + std::chrono::hours{rng() % 72});
    if (r.Status == "COMPLETED" || r.Status == "PICKED_UP") r.CompletedAt = r.StatusChangedAt;
    if (r.Status == "PICKED_UP") r.PickedUpAt = r.StatusChangedAt;
    r.Price = 1000 + static_cast<std::int64_t>(rng() % 20) * 500;
    for (int k = 0, m = 1 + static_cast<int>(rng() % 3); k < m; ++k)
      r.Payments.push_back({domain::newID().value(), *r.Price / m, "CASH", k ? "Versement" : "Acompte au dépôt", r.CreatedAt});
    for (int k = 0, m = static_cast<int>(rng() % 3); k < m; ++k)
      r.Costs.push_back({domain::newID().value(), k ? "OTHER" : "PART", "Pièce", 200 + static_cast<std::int64_t>(rng() % 2000), r.CreatedAt});
    r.AmountPaid = domain::sumPayments(r.Payments).value_or(0);  // small amounts: always a value
    r.PaymentStatus = domain::paymentStatusOf(r.AmountPaid, r.Price);
    r.History.push_back({domain::newID().value(), "", "DEPOSITED", "", r.CreatedAt});
    r.History.push_back({domain::newID().value(), "DEPOSITED", r.Status, "", r.StatusChangedAt});
    r.Deleted = deletedEvery > 0 && i % deletedEvery == 0;
    domain::writeRepair(held, r);
  }
  store::execScript(held.db(), ("INSERT INTO seq(name,n) VALUES('repair'," + std::to_string(n) +
                               ") ON CONFLICT(name) DO UPDATE SET n=excluded.n").c_str());
  tx.commit();
}

// A shop's data closer to a real one's than seedRepairs: `live` repairs over
// `customers` customers (some known by name only), most of them with status
// changes, payments and cost lines (about 1.75 of each per repair), notes,
// IMEIs and conditions; two thirds still in the workshop (the oldest open
// for months), the rest handed back or not repaired; and `deleted` repairs
// besides, deleted as the program deletes them. Written as intake and the
// workflow write them, outbox rows included, in one transaction.
struct ShopShape {
  int live = 100000;
  int customers = 30000;
  int deleted = 2000;
};

inline void seedShop(store::Store& s, const ShopShape& shape) {
  std::mt19937 rng(2027);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const Seconds now = nowSeconds();
  static const char* kNotes[] = {"", "", "", "", "Client pressé", "Déjà ouvert", "يرجى الاتصال", "Sous garantie"};
  static const char* kCostLabels[] = {"Écran", "Batterie", "Connecteur", "Nappe", "", "Vitre", "", "Transport"};
  static const char* kPayNotes[] = {"", "", "", "Acompte", "Solde"};
  static const char* kMethods[] = {"CASH", "CASH", "CASH", "CARD", "TRANSFER"};
  static const char* kReasons[] = {"Pièce introuvable", "Client a refusé le devis", "Carte mère HS"};
  static const char* kTechs[] = {"Karim", "Yacine", "Sofiane"};
  // The workshop's path; a repair stops somewhere along it.
  static const char* kPath[] = {"DEPOSITED", "QUEUED", "IN_PROGRESS", "WAITING_PART", "COMPLETED", "PICKED_UP"};
  store::Store::Held held = s.lock();
  store::Transaction tx(held.db());
  const int total = shape.live + shape.deleted;
  for (int i = 0; i < total; ++i) {
    domain::Repair r;
    r.ID = domain::newID().value();
    r.Reference = "TR-" + std::to_string(1000 + i);
    const int customer = pick(shape.customers);
    r.CustomerName = std::string(kFirst[customer % 20]) + " " + kLast[(customer / 20) % 14];
    // One customer in ten left no phone: known by name only (the name then
    // carries the number, so names stay apart).
    if (customer % 10 == 9) r.CustomerName += " " + std::to_string(customer);
    else r.CustomerPhone = (customer % 2 ? "05" : "06") + std::to_string(50000000 + customer * 7919 % 49999999);
    r.CustomerLanguage = customer % 3 ? "fr" : "ar";
    r.DeviceModel = kDevices[pick(10)];
    r.Issue = kIssues[pick(10)];
    if (pick(4) == 0) r.Issue2 = kIssues[pick(10)];
    r.Notes = kNotes[pick(8)];
    r.TechnicianName = kTechs[pick(3)];
    if (pick(2)) r.Imei = "35" + std::to_string(100000000 + pick(899999999)) + std::to_string(1000 + pick(8999));
    if (pick(4) == 0) r.Condition = {"SCREEN_SCRATCHED", pick(2) ? "BACK_CRACKED" : "FRAME_DENTED"};
    if (pick(10) == 0) r.ConditionNote = "Coin abîmé";
    // Three years back; two thirds still in the workshop, at any age.
    const auto age = std::chrono::seconds{static_cast<std::int64_t>(rng() % (3 * 365LL * 86400))};
    Seconds at = now - age;
    r.CreatedAt = formatISO(at);
    const bool workshop = pick(3) != 0;
    const int last = workshop ? pick(5) : (pick(10) ? 5 : -1);  // -1: not repaired
    r.Price = 1500 + static_cast<std::int64_t>(pick(40)) * 250;
    r.History.push_back({domain::newID().value(), "", "DEPOSITED", "", r.CreatedAt});
    std::string status = "DEPOSITED";
    auto move = [&](const std::string& to, const std::string& note) {
      at += std::chrono::hours{1 + pick(48)};
      r.History.push_back({domain::newID().value(), status, to, note, formatISO(at)});
      status = to;
    };
    if (last < 0) {
      move("IN_PROGRESS", "");
      r.NotRepairedReason = kReasons[pick(3)];
      move("NOT_REPAIRED", r.NotRepairedReason);
    } else {
      // QUEUED and WAITING_PART only where the repair stands now.
      for (int k = 1; k <= last; ++k)
        if ((k != 1 && k != 3) || k == last) move(kPath[k], k == 3 ? "Pièce commandée" : "");
    }
    r.Status = status;
    r.StatusChangedAt = r.History.back().CreatedAt;
    if (status == "COMPLETED" || status == "PICKED_UP") {
      for (const auto& e : r.History)
        if (e.ToStatus == "COMPLETED") r.CompletedAt = e.CreatedAt;
    }
    if (status == "PICKED_UP") r.PickedUpAt = r.StatusChangedAt;
    if (pick(8) == 0) r.NotifiedAt = r.StatusChangedAt;
    for (int k = 0, m = pick(8) ? 1 + pick(3) : 0; k < m; ++k)
      r.Costs.push_back({domain::newID().value(), k == 2 ? "OTHER" : "PART", kCostLabels[pick(8)],
                         300 + static_cast<std::int64_t>(pick(60)) * 50, formatISO(at)});
    const int payments = status == "PICKED_UP" ? 1 + pick(3) : pick(4);
    for (int k = 0; k < payments; ++k) {
      const std::int64_t amount = k + 1 == payments && status == "PICKED_UP" ? *r.Price - domain::sumPayments(r.Payments).value_or(0)
                                                                               : *r.Price / 4;
      r.Payments.push_back({domain::newID().value(), amount, kMethods[pick(5)], kPayNotes[pick(5)],
                            formatISO(k ? at : Seconds{now - age})});
    }
    r.AmountPaid = domain::sumPayments(r.Payments).value_or(0);
    r.PaymentStatus = domain::paymentStatusOf(r.AmountPaid, r.Price);
    r.Deleted = i % (total / std::max(1, shape.deleted)) == 0 && shape.deleted > 0;
    domain::writeRepair(held, r);
  }
  store::execScript(held.db(), ("INSERT INTO seq(name,n) VALUES('repair'," + std::to_string(total) +
                               ") ON CONFLICT(name) DO UPDATE SET n=excluded.n").c_str());
  tx.commit();
}

}  // namespace norvane::bench
