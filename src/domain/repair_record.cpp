#include "domain/repair_record.h"

#include "crypto/primitives.h"
#include "domain/device_details.h"
#include "domain/money.h"

namespace norvane::domain {
namespace {

void putText(json::Object& o, const char* key, const std::string& v, bool omitEmpty) {
  if (omitEmpty && v.empty()) return;
  o[key] = v;
}

std::string textOf(const json::Reader& r, const char* name) { return r.text(name).value_or(""); }

template <class T, class F>
std::vector<T> listOf(const json::Reader& r, const char* name, F decode) {
  std::vector<T> out;
  const json::Value* v = r.find(name);
  if (!v || !v->is_array()) return out;
  for (const json::Value& e : *v) out.push_back(decode(json::Reader(&e)));
  return out;
}

}  // namespace

json::Object costToJson(const Cost& c) {
  json::Object o;
  o["id"] = c.ID;
  o["type"] = c.Type;
  putText(o, "label", c.Label, true);
  o["amount"] = c.Amount;
  o["createdAt"] = c.CreatedAt;
  return o;
}

json::Object paymentToJson(const Payment& p) {
  json::Object o;
  o["id"] = p.ID;
  o["amount"] = p.Amount;
  o["method"] = p.Method;
  putText(o, "note", p.Note, true);
  o["receivedAt"] = p.ReceivedAt;
  return o;
}

json::Object eventToJson(const StatusEvent& e) {
  json::Object o;
  o["id"] = e.ID;
  putText(o, "fromStatus", e.FromStatus, true);
  o["toStatus"] = e.ToStatus;
  putText(o, "note", e.Note, true);
  o["createdAt"] = e.CreatedAt;
  return o;
}

namespace {
template <class T, class F>
json::Object arrayOf(const std::vector<T>& lines, F toJson) {
  json::Object a = json::Object::array();
  for (const T& line : lines) a.push_back(toJson(line));
  return a;
}
}  // namespace

json::Object costsJson(const std::vector<Cost>& costs) { return arrayOf(costs, costToJson); }
json::Object paymentsJson(const std::vector<Payment>& payments) { return arrayOf(payments, paymentToJson); }
json::Object historyJson(const std::vector<StatusEvent>& history) { return arrayOf(history, eventToJson); }

json::Object repairToJson(const Repair& r) {
  json::Object o;
  o["id"] = r.ID;
  o["reference"] = r.Reference;
  putText(o, "trackingCode", r.TrackingCode, true);
  putText(o, "customerName", r.CustomerName, true);
  putText(o, "customerPhone", r.CustomerPhone, true);
  putText(o, "customerLanguage", r.CustomerLanguage, true);
  o["deviceModel"] = r.DeviceModel;
  o["issue"] = r.Issue;
  putText(o, "issue2", r.Issue2, true);
  putText(o, "issue3", r.Issue3, true);
  putText(o, "notes", r.Notes, true);
  o["status"] = r.Status;
  putText(o, "notRepairedReason", r.NotRepairedReason, true);
  putText(o, "technicianName", r.TechnicianName, true);
  putText(o, "imei", r.Imei, true);
  if (!r.Condition.empty()) o["condition"] = r.Condition;
  putText(o, "conditionNote", r.ConditionNote, true);
  if (r.WarrantyDays) o["warrantyDays"] = *r.WarrantyDays;
  o["price"] = r.Price ? json::Object(*r.Price) : json::Object(nullptr);
  o["amountPaid"] = r.AmountPaid;
  o["paymentStatus"] = r.PaymentStatus;
  o["costs"] = costsJson(r.Costs);
  o["payments"] = paymentsJson(r.Payments);
  o["history"] = historyJson(r.History);
  putText(o, "completedAt", r.CompletedAt, true);
  putText(o, "notifiedAt", r.NotifiedAt, true);
  putText(o, "pickedUpAt", r.PickedUpAt, true);
  o["statusChangedAt"] = r.StatusChangedAt;
  o["createdAt"] = r.CreatedAt;
  o["updatedAt"] = r.UpdatedAt;
  if (r.Deleted) o["deleted"] = true;
  return o;
}

Repair scanRepair(std::string_view text) {
  auto doc = json::parseWhole(text);
  if (!doc) return Repair{};
  return repairFromValue(*doc);
}

Repair repairFromValue(const json::Value& v) {
  Repair r;
  json::Reader in(&v);
  r.ID = textOf(in, "id");
  r.Reference = textOf(in, "reference");
  r.TrackingCode = textOf(in, "trackingCode");
  r.CustomerName = textOf(in, "customerName");
  r.CustomerPhone = textOf(in, "customerPhone");
  r.CustomerLanguage = textOf(in, "customerLanguage");
  r.DeviceModel = textOf(in, "deviceModel");
  r.Issue = textOf(in, "issue");
  r.Issue2 = textOf(in, "issue2");
  r.Issue3 = textOf(in, "issue3");
  r.Notes = textOf(in, "notes");
  r.Status = textOf(in, "status");
  r.NotRepairedReason = textOf(in, "notRepairedReason");
  r.TechnicianName = textOf(in, "technicianName");
  r.Imei = textOf(in, "imei");
  if (auto codes = in.textList("condition")) r.Condition = cleanCondition(*codes);
  r.ConditionNote = textOf(in, "conditionNote");
  if (auto days = in.integer("warrantyDays"); days && warrantyInRange(*days)) r.WarrantyDays = days;
  r.Price = in.integer("price");
  r.AmountPaid = in.integer("amountPaid").value_or(0);
  r.PaymentStatus = textOf(in, "paymentStatus");
  r.Costs = listOf<Cost>(in, "costs", [](const json::Reader& c) {
    return Cost{textOf(c, "id"), textOf(c, "type"), textOf(c, "label"), c.integer("amount").value_or(0),
                textOf(c, "createdAt")};
  });
  r.Payments = listOf<Payment>(in, "payments", [](const json::Reader& p) {
    return Payment{textOf(p, "id"), p.integer("amount").value_or(0), textOf(p, "method"),
                   textOf(p, "note"), textOf(p, "receivedAt")};
  });
  r.History = listOf<StatusEvent>(in, "history", [](const json::Reader& e) {
    return StatusEvent{textOf(e, "id"), textOf(e, "fromStatus"), textOf(e, "toStatus"), textOf(e, "note"),
                       textOf(e, "createdAt")};
  });
  r.CompletedAt = textOf(in, "completedAt");
  r.NotifiedAt = textOf(in, "notifiedAt");
  r.PickedUpAt = textOf(in, "pickedUpAt");
  r.StatusChangedAt = textOf(in, "statusChangedAt");
  r.CreatedAt = textOf(in, "createdAt");
  r.UpdatedAt = textOf(in, "updatedAt");
  r.Deleted = in.boolean("deleted").value_or(false);
  return r;
}

std::optional<Repair> restorableRepair(const json::Value& v) {
  // The decoder takes anything and leaves what it cannot read empty; a
  // record without an id is no repair a restore could put back.
  if (!v.is_object()) return std::nullopt;
  Repair r = repairFromValue(v);
  if (r.ID.empty()) return std::nullopt;
  return r;
}

std::optional<std::int64_t> sumPayments(const std::vector<Payment>& payments) {
  ExactSum sum;
  for (const Payment& p : payments) sum.add(p.Amount);
  return sum.value();
}

std::string paymentStatusOf(std::int64_t amountPaid, const std::optional<std::int64_t>& price) {
  if (amountPaid <= 0) return "UNPAID";
  if (price && amountPaid >= *price) return "PAID";
  return "PARTIAL";
}

bool paymentLocked(const Repair& r) { return r.Price && *r.Price > 0 && r.AmountPaid >= *r.Price; }

Result<std::string> newID() {
  crypto::Bytes raw(12);
  if (!crypto::randomBytes(raw)) return err("RANDOM_SOURCE_FAILED");
  return crypto::toHex(raw);
}

}  // namespace norvane::domain
