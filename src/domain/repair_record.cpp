/*
 * Turns repair records into JSON and back through the field tables, so writing and reading follow
 * one description of the format. It also derives payment figures from a record's lines and draws
 * identifiers for new ones. Nothing here touches the store: callers load and save the records
 * themselves.
 */
#include "domain/repair_record.h"

#include "crypto/primitives.h"
#include "domain/money.h"

namespace norvane::domain {

json::Object costToJson(const Cost& c) { return json::encode(c, kCostFields); }
json::Object paymentToJson(const Payment& p) { return json::encode(p, kPaymentFields); }
json::Object eventToJson(const StatusEvent& e) { return json::encode(e, kStatusEventFields); }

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

json::Object repairToJson(const Repair& r) { return json::encode(r, kRepairFields); }

Repair scanRepair(std::string_view text) { return json::decodeText<Repair>(text, kRepairFields); }

Repair repairFromValue(const json::Value& v) { return json::decode<Repair>(v, kRepairFields); }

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
  // Tested before the price, so a free repair with nothing paid is UNPAID, not PAID. With a price
  // of 5000, 2000 paid gives PARTIAL and 5000 gives PAID.
  if (amountPaid <= 0) return "UNPAID";
  if (price && amountPaid >= *price) return "PAID";
  return "PARTIAL";
}

// A price of 0 does not lock: 0 paid already reaches it, so the repair would refuse its first
// payment.
bool paymentLocked(const Repair& r) { return r.Price && *r.Price > 0 && r.AmountPaid >= *r.Price; }

Result<std::string> newID() {
  crypto::Bytes raw(12);
  if (!crypto::randomBytes(raw)) return err("RANDOM_SOURCE_FAILED");
  return crypto::toHex(raw);
}

}  // namespace norvane::domain
