/*
 * Rebuilds a whole shop from the export route, one page at a time. fetchShopExport sends the
 * cursor, sorts out cancellation, transport failures and refusals, then passes the reply to
 * PageReader, which checks it, stores its records and returns the cursor for the next request. The
 * reader carries the announced total, the running count and the last key from page to page, so
 * pages must reach it in order, numbered from 1. On an error the reader is dropped with what it
 * gathered.
 */
#include "sync/cloud_export.h"

#include <algorithm>
#include <utility>

namespace norvane::sync {
namespace {

constexpr char kSettingsKind[] = "settings";
constexpr char kRepairKind[] = "repair";
constexpr char kSettingsId[] = "main";

std::unexpected<Error> invalid(const std::string& why) { return err(ErrorCode::kEXPORT_INVALID, why); }

// Members in ascending order, as every envelope the service reads.
json::Object pageRequest(const CloudClient& client, const std::string& token, const std::string& fingerprint,
                         const std::string& after) {
  json::Object o;
  o["after"] = after;
  const json::Object base = client.baseBody(fingerprint);
  for (auto it = base.begin(); it != base.end(); ++it) o[it.key()] = it.value();
  o["token"] = token;
  return o;
}

// The defaulted comparison goes by member order, kind first and then localId, so "repair" records
// come before "settings"; swapping the fields would change which order is accepted.
struct Key {
  std::string kind, localId;
  auto operator<=>(const Key&) const = default;
};

class PageReader {
 public:
  PageReader(const ExportLimits& limits, ExportProgress* progress) : limits_(limits), progress_(progress) {}

  // One page's reply; the cursor of the next page, or empty after the last.
  Result<std::string> take(const json::Value& page, int number) {
    const std::string where = "page " + std::to_string(number);
    if (!page.is_object()) return invalid(where + " is not a JSON object");
    const json::Reader r(&page);
    const auto total = r.integer("total");
    if (!total || *total < 0) return invalid(where + ": total is not a count");
    // Page 1 fixes total_ for the whole reading. With a limit of 500, a total of 500 passes and
    // 501 is refused before a record is looked at.
    if (number == 1) {
      if (*total > limits_.maxRecords)
        return invalid("the shop counts " + std::to_string(*total) + " records, more than the " +
                       std::to_string(limits_.maxRecords) + " a restore takes");
      total_ = *total;
      if (progress_) progress_->total.store(total_);
    } else if (*total != total_) {
      return invalid(where + " counts " + std::to_string(*total) + " records, the first " +
                     std::to_string(total_));
    }
    const json::Value* records = r.find("records");
    if (!records || !records->is_array()) return invalid(where + ": records is not a list");
    const json::Value* next = r.find("next");
    if (!next || !next->is_string()) return invalid(where + ": next is not a text");
    for (const json::Value& record : *records)
      if (Status st = takeRecord(record); !st) return std::unexpected(st.error());
    std::string cursor = next->get<std::string>();
    // A total of 0 is met by a first page with no records and an empty cursor. Since a page that
    // names a successor must add a record and the total cannot be passed, the reading ends after
    // at most total_ + 1 pages.
    if (cursor.empty()) {
      if (received_ != total_)
        return invalid("the last page ends with " + std::to_string(received_) + " records of " +
                       std::to_string(total_));
    } else if (records->empty()) {
      // It would be asked for again and again.
      return invalid(where + " holds no record but names a next page");
    }
    return cursor;
  }

  ShopExport done() && { return std::move(out_); }

 private:
  Status takeRecord(const json::Value& v) {
    const std::string which = "record " + std::to_string(received_ + 1);
    if (received_ == total_) return invalid(which + " is beyond the total of " + std::to_string(total_));
    const json::Reader r(&v);
    const auto kind = r.text("kind");
    const auto localId = r.text("localId");
    const json::Value* data = r.find("data");
    if (!v.is_object() || !kind || !localId) return invalid(which + " is not a record");
    if (!data || !data->is_object()) return invalid(which + ": data is not an object");
    Key key{*kind, *localId};
    // Strictly less, so a repeat is refused: after (repair, b), another (repair, b) or a (repair,
    // a) fails while (repair, c) passes. As settings must be under "main", this also allows at
    // most one settings record.
    if (last_ && !(*last_ < key)) return invalid(which + " (" + *kind + " " + *localId + ") does not follow " +
                                                 last_->kind + " " + last_->localId);
    if (*kind == kRepairKind) {
      std::optional<domain::Repair> rep = domain::restorableRepair(*data);
      if (!rep) return invalid(which + " is not a repair");
      if (rep->ID != *localId) return invalid(which + " holds the repair " + rep->ID + " under " + *localId);
      out_.repairs.push_back(std::move(*rep));
    } else if (*kind == kSettingsKind) {
      if (*localId != kSettingsId) return invalid(which + ": settings under " + *localId);
      out_.settings = domain::settingsFromValue(*data);
    } else {
      return invalid(which + " is of kind " + *kind);
    }
    last_ = std::move(key);
    ++received_;
    if (progress_) progress_->received.store(received_);
    return {};
  }

  const ExportLimits limits_;
  ExportProgress* progress_;
  std::int64_t total_ = 0, received_ = 0;
  std::optional<Key> last_;
  ShopExport out_;
};

}  // namespace

Result<ShopExport> fetchShopExport(const CloudClient& client, const std::string& token,
                                   const std::string& fingerprint, const ExportLimits& limits,
                                   ExportProgress* progress, std::stop_token cancel) {
  PageReader reader(limits, progress);
  std::string after;
  for (int number = 1;; ++number) {
    const CloudClient::Exchange e =
        client.exchange("export", pageRequest(client, token, fingerprint, after), cancel, limits.maxPageBytes);
    // Tested before the status, because a request cut short has status 0 and would be reported as
    // unreachable. A stop that comes after a good reply discards that page too.
    if (cancel.stop_requested()) return err(ErrorCode::kRECOVERY_CANCELLED);
    if (e.status == 0) return err(ErrorCode::kCLOUD_UNREACHABLE);
    if (e.status != 200) return err(ErrorCode::kCLOUD_REFUSED);
    // A refusal is an answer, not a page (TOKEN_REPLACED, a throttled address...).
    if (const json::Value* ok = json::Reader(&e.reply).find("ok"); ok && ok->is_boolean() && !ok->get<bool>())
      return err(ErrorCode::kCLOUD_REFUSED);
    // A null reply, left by a 200 without a JSON object, skips this test and is reported by take.
    if (e.reply.is_object() && json::Reader(&e.reply).boolean("ok") != true)
      return invalid("page " + std::to_string(number) + " does not say ok");
    auto next = reader.take(e.reply, number);
    if (!next) return std::unexpected(next.error());
    if (next->empty()) break;
    after = std::move(*next);
  }
  return std::move(reader).done();
}

}  // namespace norvane::sync
