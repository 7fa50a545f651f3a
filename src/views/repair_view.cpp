/*
 * Builds the JSON view of one repair from its record, the money figures computed from it, its
 * warranty state at the current time and the shop's details. An empty optional value is either
 * written as null or left out, depending on the member, so readers must allow for both. The
 * overload for a RepairAnswer starts from the same view and adds to it.
 */
#include "views/repair_view.h"

#include "domain/finance.h"
#include "base/times.h"
#include "views/warranty.h"

namespace norvane::views {
namespace {

json::Object textOrNull(const std::string& s) { return s.empty() ? json::Object(nullptr) : json::Object(s); }
// The same rule as textOrNull, for values nested inside a json::Map.
json::Map mapTextOrNull(const std::string& s) { return s.empty() ? json::Map(nullptr) : json::Map(s); }

}  // namespace

json::Object present(const domain::Repair& r, const domain::ShopIdentity& shop) {
  const domain::Finance f = domain::computeFinance(r);
  std::string parts;
  for (const domain::Cost& c : r.Costs) {
    // Only labelled costs of type "PART" are named: "Screen" and "Battery" give "Screen, Battery".
    // With none, the text stays empty and "parts" is null, though "partsCost" is still written.
    if (c.Type != "PART" || c.Label.empty()) continue;
    if (!parts.empty()) parts += ", ";
    parts += c.Label;
  }

  json::Object v;
  v["id"] = r.ID;
  v["storeId"] = "local";
  v["reference"] = r.Reference;
  v["trackingCode"] = r.TrackingCode;
  v["deviceModel"] = r.DeviceModel;
  v["issue"] = r.Issue;
  if (!r.Issue2.empty()) v["issue2"] = r.Issue2;
  if (!r.Issue3.empty()) v["issue3"] = r.Issue3;
  v["notes"] = textOrNull(r.Notes);
  v["status"] = r.Status;
  v["notRepairedReason"] = textOrNull(r.NotRepairedReason);
  v["technicianName"] = textOrNull(r.TechnicianName);
  // An unset price is null, which keeps it apart from a price of 0.
  v["price"] = r.Price ? json::Object(*r.Price) : json::Object(nullptr);
  v["amountPaid"] = r.AmountPaid;
  v["paymentStatus"] = r.PaymentStatus;
  v["createdAt"] = r.CreatedAt;
  v["statusChangedAt"] = r.StatusChangedAt;
  v["completedAt"] = textOrNull(r.CompletedAt);
  v["notifiedAt"] = textOrNull(r.NotifiedAt);
  if (!r.Imei.empty()) v["imei"] = r.Imei;
  if (!r.Condition.empty()) v["condition"] = r.Condition;
  if (!r.ConditionNote.empty()) v["conditionNote"] = r.ConditionNote;
  // Written only when the repair has its own value; the shop's warrantyDays goes to warrantyOf and
  // is not shown here.
  if (r.WarrantyDays) v["warrantyDays"] = *r.WarrantyDays;
  const Warranty w = warrantyOf(r, shop.warrantyDays, nowSeconds());
  // Both only with a warranty running from a pickup: the views of every
  // other repair keep their bytes, and an absent "underWarranty" reads as
  // false.
  if (w.until) {
    v["warrantyUntil"] = *w.until;
    v["underWarranty"] = w.under;
  }
  // The customer's "id" is the repair's own, so two repairs of one person carry different customer
  // ids.
  v["customer"] = json::Map{{"id", r.ID}, {"name", mapTextOrNull(r.CustomerName)},
                            {"phone", mapTextOrNull(r.CustomerPhone)}};
  v["customerLanguage"] = textOrNull(r.CustomerLanguage);
  v["store"] = json::Map{{"id", "local"}, {"name", shop.name}, {"phone", shop.phone}};
  v["costs"] = domain::costsJson(r.Costs);
  v["parts"] = textOrNull(parts);
  v["partsCost"] = f.PartsCost;
  v["otherCost"] = f.OtherCost;
  v["totalCost"] = f.TotalCost;
  v["margin"] = f.Margin ? json::Object(*f.Margin) : json::Object(nullptr);
  v["balance"] = f.Balance;
  v["payments"] = domain::paymentsJson(r.Payments);
  v["history"] = domain::historyJson(r.History);
  return v;
}

}  // namespace norvane::views

namespace norvane::views {

json::Object present(const domain::RepairAnswer& a) {
  json::Object v = present(a.repair, a.shop);
  // Added only in this overload; the repair list calls the other one, so its items carry no
  // "unlockCode".
  if (a.unlockCode) v["unlockCode"] = *a.unlockCode;
  return v;
}

}  // namespace norvane::views
