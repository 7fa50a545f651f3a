/*
 * Makes one-time pairing codes and trades a code for a device token. The two sides meet only in
 * the pairing_codes table, which holds a code's SHA-256 and not its text, so both must hash
 * exactly the same characters. An exchange reads the body, counts the attempt, checks the code's
 * form, and then in one transaction uses up the code, retires the shop's current devices and
 * records the new one. Refusals decided inside a transaction still commit it; only database
 * failures roll back.
 */
#include "cloud/pairing.h"

#include <optional>

#include "cloud/answers.h"
#include "cloud/rate_limits.h"
#include "cloud/secrets.h"
#include "cloud/text_rules.h"
#include "json/codec.h"

namespace norvane::cloud {
namespace {

// What a pairing PC says about itself.
struct PairRequest {
  std::string code, fingerprint, deviceName, os, appVersion;
};

// A member that must be text when present: absent reads as empty; another
// type, a control character or more than 256 bytes make the body wrong.
bool deviceText(const json::Reader& r, std::string_view name, std::string& out) {
  const json::Value* v = r.find(name);
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  // Written before the checks, so out means something only when the result is true.
  out = v->get<std::string>();
  return out.size() <= 256 && !hasControl(out);
}

std::optional<PairRequest> readPairRequest(std::string_view body) {
  const auto v = json::parseWhole(body);
  if (!v || !v->is_object()) return std::nullopt;
  const json::Reader r(&*v);
  PairRequest p;
  const json::Value* code = r.find("code");
  if (!code || !code->is_string()) return std::nullopt;
  p.code = code->get<std::string>();
  // The fingerprint is the one device text that must not be empty; the others may be left out.
  if (!deviceText(r, "fingerprint", p.fingerprint) || p.fingerprint.empty() ||
      !deviceText(r, "deviceName", p.deviceName) || !deviceText(r, "os", p.os) ||
      !deviceText(r, "appVersion", p.appVersion))
    return std::nullopt;
  return p;
}

// Expects the normalised code. A wrong length or character is refused without a database lookup.
bool wellFormedCode(std::string_view code) {
  if (code.size() != kPairingCodeLength) return false;
  for (char ch : code)
    if (kPairingCodeAlphabet.find(ch) == std::string_view::npos) return false;
  return true;
}

}  // namespace

pg::Outcome<Result<std::string>> makePairingCode(pg::Connection& c, std::string_view shopId, Micros now) {
  // Checked before the database sees it: PostgreSQL rejects invalid UTF-8 with an error, which
  // would read as a database failure instead of an unknown shop.
  if (shopId.empty() || shopId.size() > 64 || hasControl(shopId) || !validUtf8(shopId))
    return Result<std::string>(err("SHOP_UNKNOWN"));
  const std::string shop(shopId);
  const std::string at = formatUtc(now), until = formatUtc(now + kPairingCodeLife);
  // Stays so when the shop is not found and the work ends early; only a stored code replaces it.
  Result<std::string> made = err("SHOP_UNKNOWN");
  auto done = pg::transaction(c, [&](pg::Connection& t) -> pg::Done {
    auto known = t.exec("SELECT 1 FROM shops WHERE shop_id = $1", {shop});
    if (!known) return std::unexpected(known.error());
    if (known->count() == 0) return {};
    if (auto d = t.exec("DELETE FROM pairing_codes WHERE shop_id = $1 AND used_at IS NULL", {shop}); !d)
      return std::unexpected(d.error());
    // A code as another live one (one in 10^12 per live code) is drawn again;
    // a dead one with the same hash gives way.
    for (int attempt = 0; attempt < 8; ++attempt) {
      const std::string code = newPairingCode();
      const std::string hash = pg::byteaParam(sha256(code));
      // A code counts as dead from the very moment of expires_at, the same boundary that pair
      // keeps with "expires_at > $2".
      if (auto d = t.exec("DELETE FROM pairing_codes WHERE code_hash = $1 AND (used_at IS NOT NULL OR expires_at <= $2)",
                          {hash, at});
          !d)
        return std::unexpected(d.error());
      // On a clash DO NOTHING returns no row, and the loop draws again. A plain unique violation
      // would abort the whole transaction and end the retries.
      auto ins = t.exec(
          "INSERT INTO pairing_codes (shop_id, code_hash, expires_at, created_at) VALUES ($1, $2, $3, $4) "
          "ON CONFLICT (code_hash) DO NOTHING RETURNING 1",
          {shop, hash, until, at});
      if (!ins) return std::unexpected(ins.error());
      if (ins->count() == 1) {
        made = code;
        return {};
      }
    }
    // The failure rolls everything back, so the shop's earlier unused codes are still there.
    return std::unexpected(pg::Failure{false, "", "no free pairing code after 8 draws"});
  });
  if (!done) return std::unexpected(done.error());
  return made;
}

pg::Outcome<Answer> pair(pg::Connection& c, std::string_view body, std::string_view address, Micros now) {
  const auto request = readPairRequest(body);
  if (!request) return refusal("BAD_REQUEST");
  // Counted before the code is looked at and outside the transaction below, so a wrong code uses
  // up an attempt too. A body that cannot be read is not counted.
  auto hits = countHit(c, limitKey("pair", address), now, kRateWindow);
  if (!hits) return std::unexpected(hits.error());
  if (*hits > kPairAttempts) return refusal("RATE_LIMITED", 429);

  // makePairingCode hashes the code as drawn, so normalising must leave a drawn code unchanged or
  // its hash would not be found.
  const std::string code = normalisedCode(request->code);
  if (!wellFormedCode(code)) return refusal("PAIRING_CODE_INVALID");
  const std::string hash = pg::byteaParam(sha256(code));
  const std::string at = formatUtc(now);
  const std::string token = newToken();
  // Each way through the work that returns success sets this first, which the dereference at the
  // end relies on.
  std::optional<Answer> answer;
  auto done = pg::transaction(c, [&](pg::Connection& t) -> pg::Done {
    // Taking the code locks its row, so of two pairs at once one waits and
    // then finds it used.
    auto taken = t.exec(
        "UPDATE pairing_codes SET used_at = $2 WHERE code_hash = $1 AND used_at IS NULL AND expires_at > $2 "
        "RETURNING shop_id",
        {hash, at});
    if (!taken) return std::unexpected(taken.error());
    if (taken->count() == 0) {
      // Nothing was taken, so this finds out why: a row still unused can only have expired, while
      // a used or unknown code is invalid.
      auto old = t.exec("SELECT used_at IS NULL FROM pairing_codes WHERE code_hash = $1", {hash});
      if (!old) return std::unexpected(old.error());
      answer = refusal(old->count() == 1 && old->text(0, 0) == "t" ? "PAIRING_CODE_EXPIRED" : "PAIRING_CODE_INVALID");
      return {};
    }
    const std::string shop(taken->text(0, 0));
    // The shop's row is locked while its tokens change, so two pairs of one
    // shop with two codes leave one current token, not two.
    auto name = t.exec("SELECT name FROM shops WHERE shop_id = $1 FOR UPDATE", {shop});
    if (!name) return std::unexpected(name.error());
    // Must run before the insert, or it would retire the new device as well.
    if (auto d = t.exec("UPDATE devices SET retired_at = $2, retired_reason = 'REPLACED' "
                        "WHERE shop_id = $1 AND retired_at IS NULL",
                        {shop, at});
        !d)
      return std::unexpected(d.error());
    // Only the token's hash is stored. If this fails, the rollback also frees the code for another
    // try.
    if (auto d = t.exec("INSERT INTO devices (shop_id, token_hash, fingerprint, device_name, os, app_version, "
                        "paired_at) VALUES ($1, $2, $3, $4, $5, $6, $7)",
                        {shop, pg::byteaParam(sha256(token)), request->fingerprint, request->deviceName,
                         request->os, request->appVersion, at});
        !d)
      return std::unexpected(d.error());
    json::Object o;
    o["ok"] = true;
    o["token"] = token;
    json::Object s;
    s["id"] = shop;
    s["name"] = std::string(name->count() ? name->text(0, 0) : "");
    o["shop"] = std::move(s);
    answer = okAnswer(o);
    return {};
  });
  // The token leaves only after the commit succeeded, so a PC is not given one that was rolled
  // back.
  if (!done) return std::unexpected(done.error());
  return *answer;
}

}  // namespace norvane::cloud
