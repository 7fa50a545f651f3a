// Realistic shop data for the benchmarks: repairs spread over ten years, two
// technicians, a few thousand customers with French and Arabic names,
// payments and cost lines, written as intake and the workflow write them.
#pragma once

#include <chrono>
#include <random>
#include <string>

#include "store/repair_record.h"
#include "store/repairs.h"
#include "store/sql.h"
#include "store/store.h"
#include "store/times.h"

namespace norvane::bench {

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
  const store::Seconds now = store::nowSeconds();
  store::Store::Held held = s.lock();
  store::Transaction tx(held.db());
  for (int i = 0; i < n; ++i) {
    store::Repair r;
    r.ID = store::newID().value();
    r.Reference = "TR-" + std::to_string(1000 + i);
    const int customer = static_cast<int>(rng() % 3000);
    r.CustomerName = std::string(kFirst[customer % 20]) + " " + kLast[customer % 14];
    r.CustomerPhone = "05" + std::to_string(50000000 + customer * 7919 % 49999999);
    r.DeviceModel = kDevices[rng() % 10];
    r.Issue = kIssues[rng() % 10];
    r.TechnicianName = rng() % 2 ? "Karim" : "Yacine";
    // Ten years back, older repairs more often closed.
    const auto age = std::chrono::seconds{static_cast<std::int64_t>(rng() % (3650LL * 86400))};
    const store::Seconds created = now - age;
    r.CreatedAt = store::formatISO(created);
    r.Status = age > std::chrono::days{30} ? (rng() % 10 ? "PICKED_UP" : "NOT_REPAIRED") : kStatuses[rng() % 7];
    r.StatusChangedAt = store::formatISO(created + std::chrono::hours{rng() % 72});
    if (r.Status == "COMPLETED" || r.Status == "PICKED_UP") r.CompletedAt = r.StatusChangedAt;
    if (r.Status == "PICKED_UP") r.PickedUpAt = r.StatusChangedAt;
    r.Price = 1000 + static_cast<std::int64_t>(rng() % 20) * 500;
    for (int k = 0, m = 1 + static_cast<int>(rng() % 3); k < m; ++k)
      r.Payments.push_back({store::newID().value(), *r.Price / m, "CASH", k ? "Versement" : "Acompte au dépôt", r.CreatedAt});
    for (int k = 0, m = static_cast<int>(rng() % 3); k < m; ++k)
      r.Costs.push_back({store::newID().value(), k ? "OTHER" : "PART", "Pièce", 200 + static_cast<std::int64_t>(rng() % 2000), r.CreatedAt});
    r.AmountPaid = store::sumPayments(r.Payments).value_or(0);  // small amounts: always a value
    r.PaymentStatus = store::paymentStatusOf(r.AmountPaid, r.Price);
    r.History.push_back({store::newID().value(), "", "DEPOSITED", "", r.CreatedAt});
    r.History.push_back({store::newID().value(), "DEPOSITED", r.Status, "", r.StatusChangedAt});
    r.Deleted = deletedEvery > 0 && i % deletedEvery == 0;
    store::writeRepair(held, r);
  }
  store::execScript(held.db(), ("INSERT INTO seq(name,n) VALUES('repair'," + std::to_string(n) +
                               ") ON CONFLICT(name) DO UPDATE SET n=excluded.n").c_str());
  tx.commit();
}

}  // namespace norvane::bench
