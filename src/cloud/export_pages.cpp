/*
 * Answers one page of a shop's records as JSON text and ends it with a cursor that the next
 * request hands back as "after". The request passes through the body checks, then admission, which
 * names the shop, and only then is the cursor read, because it must belong to that shop. A count
 * and a query for the rows beyond the cursor follow. Nothing is kept here between pages: the
 * cursor alone carries the position. Refusals travel as ordinary answers, database failures as the
 * unexpected side of the outcome.
 */
#include "cloud/export_pages.h"

#include <sodium.h>

#include "cloud/answers.h"
#include "cloud/devices.h"
#include "cloud/push.h"
#include "json/codec.h"

namespace norvane::cloud {
namespace {

// The first line of a cursor. readCursor refuses another value, so changing it turns cursors
// already handed out into CURSOR_INVALID.
constexpr std::string_view kCursorVersion = "1";

// One page and one row more, to know whether another page follows. The
// time comes as UTC text with microseconds, written here as the push
// reads it.
constexpr pg::Statement kPage{
    "export_page",
    "SELECT kind, local_id, data::text, deleted, to_char(at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US') "
    "FROM records WHERE shop_id = $1 AND (kind, local_id) > ($2, $3) ORDER BY kind, local_id LIMIT $4"};
// Takes no position, so the total is the whole export, deleted records included, not what remains
// after a page.
constexpr pg::Statement kTotal{"export_total", "SELECT count(*) FROM records WHERE shop_id = $1"};

std::string base64url(std::string_view bytes) {
  // The macro counts the NUL that libsodium writes at the end: 4 bytes need 6 characters and the
  // NUL, so 7.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.pop_back();  // the terminating NUL
  return out;
}

std::optional<std::string> fromBase64url(std::string_view text) {
  // Decoded bytes are never more than the characters they came from, so this size is enough until
  // len is known.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  // With no characters to ignore and no end pointer, libsodium fails on a stray character or "="
  // instead of stopping there with success.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// JSON text of a string.
std::string jsonText(std::string_view s) { return json::dump(json::Value(std::string(s))); }

// The database's JSON text of a record, with "<", ">" and "&" escaped as
// the codec writes every reply (outside strings JSON has none of them).
void appendData(std::string& out, std::string_view data) {
  for (char c : data) {
    // Looking at single bytes is enough: in UTF-8 the bytes of longer characters are all 0x80 or
    // above and match no case.
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
}

}  // namespace

// Shop "s1", kind "k" and id "42" give "1\ns1\nk\n42" before encoding. The id goes last because
// readCursor takes everything after the third newline as the id; a newline in the shop or kind
// would shift the parts.
std::string cursorAfter(std::string_view shop, const Position& p) {
  std::string raw(kCursorVersion);
  raw += '\n';
  raw += shop;
  raw += '\n';
  raw += p.kind;
  raw += '\n';
  raw += p.localId;
  return base64url(raw);
}

std::optional<Position> readCursor(std::string_view cursor, std::string_view shop) {
  if (cursor.size() > 512) return std::nullopt;
  auto raw = fromBase64url(cursor);
  if (!raw) return std::nullopt;
  std::string_view rest = *raw;
  std::string_view parts[4];
  for (int i = 0; i < 3; ++i) {
    const auto nl = rest.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    parts[i] = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
  }
  // The parts are views into raw, so the Position returned below has to copy them.
  parts[3] = rest;
  if (parts[0] != kCursorVersion || parts[1] != shop || !validLocalId(parts[2], parts[3])) return std::nullopt;
  return Position{std::string(parts[2]), std::string(parts[3])};
}

pg::Outcome<Answer> exportPage(pg::Connection& c, std::string_view body, std::string_view address, Micros now) {
  auto v = json::parseWhole(body);
  if (!v || !v->is_object()) return refusal("BAD_REQUEST");
  const json::Reader r(&*v);
  const std::string token = r.text("token").value_or("");
  if (token.empty()) return refusal("TOKEN_MISSING");
  if (const json::Value* f = r.find("fingerprint"); f && !f->is_null() && !f->is_string()) return refusal("BAD_REQUEST");
  const json::Value* after = r.find("after");
  if (after && !after->is_null() && !after->is_string()) return refusal("CURSOR_INVALID");
  const std::string cursor = r.text("after").value_or("");

  auto admitted = admitDevice(c, token, r.text("fingerprint").value_or(""), address, now);
  if (!admitted) return std::unexpected(admitted.error());
  // Two layers: the outer error above is a failed database, this inner one a refusal that is
  // already a finished answer.
  if (!*admitted) return admitted->error();
  const std::string& shop = (*admitted)->shopId;
  // Both texts start empty, which sorts before any non-empty kind, so a request without a cursor
  // begins at the first record.
  Position from;
  if (!cursor.empty()) {
    auto p = readCursor(cursor, shop);
    if (!p) return refusal("CURSOR_INVALID");
    from = *p;
  }

  auto total = c.run(kTotal, {shop});
  if (!total) return std::unexpected(total.error());
  auto rows = c.run(kPage, {shop, from.kind, from.localId, std::to_string(kExportPage + 1)});
  if (!rows) return std::unexpected(rows.error());
  // Were a page 2 records, 3 would be asked for: with 3 back, 2 are written and the third only
  // proves that another page follows.
  const int shown = std::min(rows->count(), kExportPage);
  std::string out = "{\"ok\":true,\"records\":[";
  for (int i = 0; i < shown; ++i) {
    if (i) out += ',';
    out += "{\"kind\":";
    out += jsonText(rows->text(i, 0));
    out += ",\"localId\":";
    out += jsonText(rows->text(i, 1));
    out += ",\"data\":";
    appendData(out, rows->text(i, 2));
    out += ",\"deleted\":";
    out += rows->text(i, 3) == "t" ? "true" : "false";
    out += ",\"at\":";
    // The query's text carries no zone, so the "Z" is added for parseUtc; text it cannot read goes
    // out as the database gave it.
    const auto at = parseUtc(std::string(rows->text(i, 4)) + "Z");
    out += jsonText(at ? formatUtc(*at) : std::string(rows->text(i, 4)));
    out += '}';
  }
  out += "],\"next\":";
  // The cursor names the last record written, not the extra one: the query takes rows strictly
  // after it, so naming the extra one would skip it. An empty "next" ends the export.
  out += rows->count() > kExportPage
             ? jsonText(cursorAfter(shop, {std::string(rows->text(shown - 1, 0)), std::string(rows->text(shown - 1, 1))}))
             : "\"\"";
  out += ",\"total\":";
  out += total->text(0, 0);
  out += "}\n";
  return Answer{200, std::move(out)};
}

}  // namespace norvane::cloud
