// Pushes as the desktop's worker sends them: repair records made by the
// desktop's own encoder, the settings record, and the envelope around them.
#pragma once

#include <string>
#include <vector>

#include "cloud/service_fixture.h"
#include "domain/repair_record.h"
#include "domain/settings.h"

namespace norvane::cloud::testing {

// 24 lowercase hexadecimal digits from n.
inline std::string localId(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%024x", n);
  return buf;
}

// A repair as the desktop stores it; notes tells versions apart.
inline domain::Repair repair(const std::string& id, const std::string& updatedAt, const std::string& notes = "") {
  domain::Repair r;
  r.ID = id;
  r.Reference = "TR-" + id.substr(20);
  r.CustomerName = "Yacine Belkacem";
  r.CustomerPhone = "0550123456";
  r.DeviceModel = "Galaxy A52";
  r.Issue = "Écran cassé";
  r.Notes = notes;
  r.Status = "IN_PROGRESS";
  r.TechnicianName = "Karim";
  r.Price = 8500;
  r.AmountPaid = 2000;
  r.PaymentStatus = "PARTIAL";
  r.Payments.push_back({"p" + id.substr(1), 2000, "CASH", "", "2026-02-27T10:00:00Z"});
  r.StatusChangedAt = updatedAt;
  r.CreatedAt = "2026-02-27T10:00:00Z";
  r.UpdatedAt = updatedAt;
  return r;
}

// The outbox item of a repair.
inline json::Object repairItem(const domain::Repair& r) {
  json::Object o;
  o["kind"] = "repair";
  o["localId"] = r.ID;
  o["data"] = domain::repairToJson(r);
  if (r.Deleted) o["deleted"] = true;
  o["at"] = r.UpdatedAt;
  return o;
}

inline json::Object settingsItem(const std::string& storeName, const std::string& at) {
  domain::Settings s;
  s.StoreName = storeName;
  json::Object o;
  o["kind"] = "settings";
  o["localId"] = "main";
  o["data"] = domain::settingsToJson(s);
  o["at"] = at;
  return o;
}

// The envelope of items for a paired PC, keys in the worker's order.
inline std::string envelope(const Paired& p, const std::vector<json::Object>& items) {
  json::Map m;
  m["fingerprint"] = p.fingerprint;
  m["deviceName"] = "CAISSE-1";
  m["os"] = "Windows 10 Pro";
  m["appVersion"] = "1.0.0";
  m["token"] = p.token;
  json::Map list = json::Map::array();
  for (const auto& i : items) list.push_back(json::Map::parse(json::dump(i)));
  m["items"] = list;
  return json::dump(m);
}

// {"ok":true,"accepted":N,"rejected":M,"error":""}
inline std::string acknowledged(std::size_t accepted, std::size_t rejected) {
  return "{\"ok\":true,\"accepted\":" + std::to_string(accepted) + ",\"rejected\":" + std::to_string(rejected) +
         ",\"error\":\"\"}\n";
}

}  // namespace norvane::cloud::testing
