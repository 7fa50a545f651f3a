/*
 * Turns the body of a push into a Push. readPush checks the envelope and stops at the first fault,
 * then hands the items one by one to checkItem, which gives back a PushItem or, through setAside,
 * a SetAside with its reason. Items fit to store are merged by (kind, local id) and sorted at the
 * end. readPush owns the parsed tree, and checkItem moves the data out of an item it accepts, so
 * an accepted item cannot be read a second time.
 */
#include "cloud/push.h"

#include <algorithm>
#include <map>
#include <variant>

#include "cloud/service.h"
#include "cloud/text_rules.h"

namespace norvane::cloud {
namespace {

// Whether any text of v, or any member name, holds U+0000.
bool holdsNul(const json::Value& v) {
  // The search covers the string's full size, so a NUL in the middle is found rather than taken as
  // the end.
  if (v.is_string()) return v.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (v.is_object()) {
    for (const auto& [key, member] : v.items())
      if (key.find('\0') != std::string::npos || holdsNul(member)) return true;
    return false;
  }
  if (v.is_array()) return std::any_of(v.begin(), v.end(), [](const json::Value& e) { return holdsNul(e); });
  return false;
}

// A member's text when it is one a database can hold, cut to max bytes.
std::optional<std::string> storableText(const json::Reader& r, std::string_view name, std::size_t max) {
  auto t = r.text(name);
  // The NUL test comes before the cut, so a NUL beyond max also makes the text absent.
  if (!t || t->find('\0') != std::string::npos) return std::nullopt;
  return std::string(cutUtf8(*t, max));
}

// Unlike storableText, a text that is too long is dropped whole, not cut: 256 bytes pass, 257 give
// nothing, and push_device then keeps the value the device already has.
std::optional<std::string> deviceText(const json::Reader& r, std::string_view name) {
  auto t = r.text(name);
  if (!t || t->size() > 256 || hasControl(*t)) return std::nullopt;
  return t;
}

// A missing member and a text that does not parse look the same to the caller. checkItem sets the
// item aside for that in "at", but merely leaves createdAt or updatedAt absent.
std::optional<Micros> timeOf(const json::Reader& r, std::string_view name) {
  auto t = r.text(name);
  return t ? parseUtc(*t) : std::nullopt;
}

// Must run while the item is still whole, since it is written out here as JSON text.
SetAside setAside(std::string_view reason, const json::Value& item) {
  SetAside s{std::string(reason), std::nullopt, std::nullopt, json::dump(item)};
  if (item.is_object()) {
    const json::Reader r(&item);
    s.kind = storableText(r, "kind", 64);
    s.localId = storableText(r, "localId", 64);
  }
  return s;
}

}  // namespace

bool validLocalId(std::string_view kind, std::string_view id) {
  if (kind == "settings") return id == "main";
  return kind == "repair" && id.size() == 24 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The checks run in a fixed order and the first to fail names the reason: an item with an unknown
// kind and a bad "at" is KIND_UNKNOWN. Every return of a SetAside comes before the data is moved
// out.
std::variant<PushItem, SetAside> checkItem(json::Value& item) {
  if (!item.is_object()) return setAside(kItemNotObject, item);
  const json::Reader r(&item);
  PushItem p;
  p.kind = r.text("kind").value_or("");
  if (p.kind != "repair" && p.kind != "settings") return setAside(kKindUnknown, item);
  p.localId = r.text("localId").value_or("");
  if (!validLocalId(p.kind, p.localId)) return setAside(kLocalIdInvalid, item);
  const json::Value* data = r.find("data");
  if (!data || !data->is_object()) return setAside(kDataNotObject, item);
  auto at = timeOf(r, "at");
  if (!at) return setAside(kAtInvalid, item);
  p.at = *at;
  // An absent or null "deleted" means false.
  if (const json::Value* deleted = r.find("deleted"); deleted && !deleted->is_null()) {
    if (!deleted->is_boolean()) return setAside(kDeletedInvalid, item);
    p.deleted = deleted->get<bool>();
  }
  // Found here, a NUL costs one item; left to PostgreSQL, it would make the upsert of the whole
  // batch fail.
  if (holdsNul(*data)) return setAside(kDataHoldsNul, item);
  if (p.kind == "repair") {
    // These values are read through the pointer into the item, so they must be taken before its
    // data moves away below.
    const json::Reader d(data);
    p.ref = storableText(d, "reference", 200);
    p.status = storableText(d, "status", 200);
    p.customerPhone = storableText(d, "customerPhone", 200);
    p.customerName = storableText(d, "customerName", 200);
    p.technician = storableText(d, "technicianName", 200);
    p.price = d.integer("price");
    p.paid = d.integer("amountPaid");
    p.createdAt = timeOf(d, "createdAt");
    p.updatedAt = timeOf(d, "updatedAt");
  }
  // The item is ours to take apart: its data moves rather than copies.
  p.data = std::move(*const_cast<json::Value*>(data));
  return p;
}

Result<Push> readPush(std::string_view body) {
  auto v = json::parseWhole(body);
  if (!v || !v->is_object()) return err("BAD_REQUEST");
  const json::Reader r(&*v);
  Push push;
  push.token = r.text("token").value_or("");
  if (push.token.empty()) return err("TOKEN_MISSING");
  const json::Value* items = r.find("items");
  if (!items || !items->is_array()) return err("BAD_REQUEST");
  if (items->size() > kMaxItems) return err("TOO_MANY_ITEMS");
  if (const json::Value* f = r.find("fingerprint"); f && !f->is_null() && !f->is_string()) return err("BAD_REQUEST");
  push.fingerprint = r.text("fingerprint").value_or("");
  push.deviceName = deviceText(r, "deviceName");
  push.os = deviceText(r, "os");
  push.appVersion = deviceText(r, "appVersion");

  // Holds positions in push.items, not pointers, because push_back may move the elements.
  std::map<std::pair<std::string, std::string>, std::size_t> newest;
  for (json::Value& item : *const_cast<json::Value*>(items)) {
    auto checked = checkItem(item);
    if (auto* aside = std::get_if<SetAside>(&checked)) {
      push.setAside.push_back(std::move(*aside));
      continue;
    }
    PushItem& p = std::get<PushItem>(checked);
    // Counted before repeats are merged, so accepted and setAside.size() add up to the number of
    // items sent.
    ++push.accepted;
    // For one key with "at" 10:00, 10:05, 10:05 and 10:01 in that order, the second and third each
    // replace the one before and the fourth is dropped: one item is kept, accepted grows by 4.
    auto [at, fresh] = newest.try_emplace({p.kind, p.localId}, push.items.size());
    if (fresh) push.items.push_back(std::move(p));
    else if (push.items[at->second].at <= p.at) push.items[at->second] = std::move(p);
  }
  // The positions in newest no longer hold after the sort, so nothing may look them up from here
  // on.
  std::sort(push.items.begin(), push.items.end(), [](const PushItem& a, const PushItem& b) {
    return std::tie(a.kind, a.localId) < std::tie(b.kind, b.localId);
  });
  return push;
}

}  // namespace norvane::cloud
