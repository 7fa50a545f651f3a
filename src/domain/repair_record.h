// The repair ticket: one Repair record with its cost, payment and status
// lines, stored whole as JSON (the same JSON goes to the outbox and to
// backups). Plain values; pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/codec.h"
#include "json/record_fields.h"
#include "domain/device_details.h"

namespace norvane::domain {

struct Cost {
  std::string ID;
  std::string Type;  // "PART" or "OTHER"
  std::string Label;
  std::int64_t Amount = 0;
  std::string CreatedAt;
};

struct Payment {
  std::string ID;
  std::int64_t Amount = 0;  // negative for a correction
  std::string Method;
  std::string Note;
  std::string ReceivedAt;
};

struct StatusEvent {
  std::string ID;
  std::string FromStatus;
  std::string ToStatus;
  std::string Note;
  std::string CreatedAt;
};

struct Repair {
  std::string ID;
  std::string Reference;
  // The customer's code for following the repair (domain/tracking_code.h);
  // empty for repairs taken in before codes were given.
  std::string TrackingCode;
  std::string CustomerName;
  std::string CustomerPhone;
  std::string CustomerLanguage;  // "fr" or "ar": the language messages to the customer are written in
  std::string DeviceModel;
  std::string Issue;
  std::string Issue2;
  std::string Issue3;
  std::string Notes;
  std::string Status;
  std::string NotRepairedReason;
  std::string TechnicianName;
  // The device as it came in (domain/device_details.h). The unlock code is
  // not a member: it never travels with the record (domain/unlock_codes.h).
  std::string Imei;                           // IMEI or serial number
  std::vector<std::string> Condition;         // codes of kConditionCodes, in that order
  std::string ConditionNote;
  std::optional<std::int64_t> WarrantyDays;   // nullopt: the shop's warranty
  std::optional<std::int64_t> Price;
  std::int64_t AmountPaid = 0;
  std::string PaymentStatus;
  std::vector<Cost> Costs;
  std::vector<Payment> Payments;
  std::vector<StatusEvent> History;
  std::string CompletedAt;
  std::string NotifiedAt;  // when the customer was last told (WhatsApp or SMS)
  std::string PickedUpAt;
  std::string StatusChangedAt;
  std::string CreatedAt;
  std::string UpdatedAt;
  bool Deleted = false;
};

// The stored JSON of each record, member by member in the order written:
// the one place a member is added. Texts optional in the format are left
// out when empty ("trackingCode" too, so records written before codes
// existed keep their bytes), "condition" when empty, "warrantyDays" when
// the repair follows the shop's, "deleted" when false; "price" is null
// without a price and never left out. Reading drops unknown condition codes
// and a warranty outside 0 to 365 days.
inline constexpr std::tuple kCostFields{
    json::Text{"id", &Cost::ID},
    json::Text{"type", &Cost::Type},
    json::Text{"label", &Cost::Label, json::Write::kUnlessEmpty},
    json::Integer{"amount", &Cost::Amount},
    json::Text{"createdAt", &Cost::CreatedAt},
};

inline constexpr std::tuple kPaymentFields{
    json::Text{"id", &Payment::ID},
    json::Integer{"amount", &Payment::Amount},
    json::Text{"method", &Payment::Method},
    json::Text{"note", &Payment::Note, json::Write::kUnlessEmpty},
    json::Text{"receivedAt", &Payment::ReceivedAt},
};

inline constexpr std::tuple kStatusEventFields{
    json::Text{"id", &StatusEvent::ID},
    json::Text{"fromStatus", &StatusEvent::FromStatus, json::Write::kUnlessEmpty},
    json::Text{"toStatus", &StatusEvent::ToStatus},
    json::Text{"note", &StatusEvent::Note, json::Write::kUnlessEmpty},
    json::Text{"createdAt", &StatusEvent::CreatedAt},
};

inline constexpr std::tuple kRepairFields{
    json::Text{"id", &Repair::ID},
    json::Text{"reference", &Repair::Reference},
    json::Text{"trackingCode", &Repair::TrackingCode, json::Write::kUnlessEmpty},
    json::Text{"customerName", &Repair::CustomerName, json::Write::kUnlessEmpty},
    json::Text{"customerPhone", &Repair::CustomerPhone, json::Write::kUnlessEmpty},
    json::Text{"customerLanguage", &Repair::CustomerLanguage, json::Write::kUnlessEmpty},
    json::Text{"deviceModel", &Repair::DeviceModel},
    json::Text{"issue", &Repair::Issue},
    json::Text{"issue2", &Repair::Issue2, json::Write::kUnlessEmpty},
    json::Text{"issue3", &Repair::Issue3, json::Write::kUnlessEmpty},
    json::Text{"notes", &Repair::Notes, json::Write::kUnlessEmpty},
    json::Text{"status", &Repair::Status},
    json::Text{"notRepairedReason", &Repair::NotRepairedReason, json::Write::kUnlessEmpty},
    json::Text{"technicianName", &Repair::TechnicianName, json::Write::kUnlessEmpty},
    json::Text{"imei", &Repair::Imei, json::Write::kUnlessEmpty},
    json::TextList{"condition", &Repair::Condition, json::Write::kUnlessEmpty, cleanCondition},
    json::Text{"conditionNote", &Repair::ConditionNote, json::Write::kUnlessEmpty},
    json::OptionalInteger{"warrantyDays", &Repair::WarrantyDays, json::Absent::kLeftOut, warrantyInRange},
    json::OptionalInteger{"price", &Repair::Price, json::Absent::kNull},
    json::Integer{"amountPaid", &Repair::AmountPaid},
    json::Text{"paymentStatus", &Repair::PaymentStatus},
    json::Lines{"costs", &Repair::Costs, kCostFields},
    json::Lines{"payments", &Repair::Payments, kPaymentFields},
    json::Lines{"history", &Repair::History, kStatusEventFields},
    json::Text{"completedAt", &Repair::CompletedAt, json::Write::kUnlessEmpty},
    json::Text{"notifiedAt", &Repair::NotifiedAt, json::Write::kUnlessEmpty},
    json::Text{"pickedUpAt", &Repair::PickedUpAt, json::Write::kUnlessEmpty},
    json::Text{"statusChangedAt", &Repair::StatusChangedAt},
    json::Text{"createdAt", &Repair::CreatedAt},
    json::Text{"updatedAt", &Repair::UpdatedAt},
    json::Flag{"deleted", &Repair::Deleted, json::Write::kUnlessEmpty},
};

// The stored JSON, as the tables above write it.
json::Object repairToJson(const Repair& r);
json::Object costToJson(const Cost& c);
json::Object paymentToJson(const Payment& p);
json::Object eventToJson(const StatusEvent& e);
// The three line lists as JSON arrays (empty arrays, never null).
json::Object costsJson(const std::vector<Cost>& costs);
json::Object paymentsJson(const std::vector<Payment>& payments);
json::Object historyJson(const std::vector<StatusEvent>& history);

// Decodes a stored record: members of the wrong type stay empty, missing or
// null cost and payment lists are empty; unknown condition codes are
// dropped and a warranty outside 0 to 365 days reads as absent (the
// tables' reading rules). A text that is not one well-formed value gives an
// empty record.
Repair scanRepair(std::string_view text);
// The same decoding of a value already parsed (an element of a backup's
// list); a value that is not an object gives an empty record.
Repair repairFromValue(const json::Value& v);
// A record a restore may put back (a backup's, or the cloud's export of
// the shop): an object whose decoding has an id; nullopt otherwise.
std::optional<Repair> restorableRepair(const json::Value& v);

// "UNPAID" when nothing (or less) is paid, "PAID" when a price is set and
// reached, else "PARTIAL".
std::string paymentStatusOf(std::int64_t amountPaid, const std::optional<std::int64_t>& price);

// A price above 0 that the amount paid has reached takes no more payments.
bool paymentLocked(const Repair& r);

// The sum of the payment lines, or nullopt when it does not fit 64 bits
// (only lines stored before amounts were bounded can get there).
std::optional<std::int64_t> sumPayments(const std::vector<Payment>& payments);

// 24 lowercase hex digits from 12 random bytes, or "RANDOM_SOURCE_FAILED"
// when the system's random source fails: a made-up identifier could repeat
// and overwrite another line or repair, so callers refuse the operation.
Result<std::string> newID();

}  // namespace norvane::domain
