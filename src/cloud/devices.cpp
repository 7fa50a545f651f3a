/*
 * Finds the device behind a token and turns each reason against it into a ready Answer.
 * admitDevice reads the device and the address's count of unknown tokens together, and writes only
 * when the token is unknown. Database failures travel in the outer result, refusals in the inner
 * one.
 */
#include "cloud/devices.h"

#include "cloud/answers.h"
#include "cloud/rate_limits.h"
#include "cloud/secrets.h"

namespace norvane::cloud {
namespace {

// The device (if any) and the address's unknown tokens so far, in one trip.
constexpr pg::Statement kAdmit{
    "device_admit",
    "SELECT d.shop_id, d.fingerprint, d.retired_reason, "
    "(SELECT CASE WHEN l.window_start + $4::interval <= $3::timestamptz THEN 0 ELSE l.hits END "
    " FROM rate_limits l WHERE l.key = $2) "
    "FROM (SELECT 1) AS one LEFT JOIN devices d ON d.token_hash = $1"};

Answer retiredRefusal(std::string_view reason) {
  return refusal(reason == "REVOKED" ? "TOKEN_REVOKED" : "TOKEN_REPLACED");
}

}  // namespace

pg::Outcome<std::expected<Device, Answer>> admitDevice(pg::Connection& c, std::string_view token,
                                                      std::string_view fingerprint, std::string_view address,
                                                      Micros now) {
  using Admitted = std::expected<Device, Answer>;
  const std::string key = limitKey("token", address);
  const std::string hash = sha256(token);
  // The left join from a one-row table yields a row even for an unknown token, so its columns can
  // be read without checking the count.
  auto r = c.run(kAdmit, {pg::byteaParam(hash), key, formatUtc(now), intervalText(kRateWindow)});
  if (!r) return std::unexpected(r.error());
  const int hits = r->null(0, 3) ? 0 : std::stoi(std::string(r->text(0, 3)));
  // Tested before the device is looked at, so an address over the limit is refused even with a
  // valid token.
  if (hits >= kUnknownTokens) return Admitted(std::unexpected(refusal("RATE_LIMITED", 429)));
  if (r->null(0, 0)) {
    auto counted = countHit(c, key, now, kRateWindow);
    if (!counted) return std::unexpected(counted.error());
    // Guesses in flight together all passed the check above: the count
    // each one made decides, so no more than the limit are answered.
    if (*counted > kUnknownTokens) return Admitted(std::unexpected(refusal("RATE_LIMITED", 429)));
    return Admitted(std::unexpected(refusal("TOKEN_UNKNOWN")));
  }
  // A retired device gets its reason whatever fingerprint came with the token.
  if (!r->null(0, 2)) return Admitted(std::unexpected(retiredRefusal(r->text(0, 2))));
  if (r->text(0, 1) != fingerprint) return Admitted(std::unexpected(refusal("FINGERPRINT_MISMATCH")));
  return Admitted(Device{std::string(r->text(0, 0)), hash});
}

pg::Outcome<Answer> retiredAnswer(pg::Connection& c, const Device& d) {
  auto r = c.exec("SELECT retired_reason FROM devices WHERE shop_id = $1 AND token_hash = $2",
                  {d.shopId, pg::byteaParam(d.tokenHash)});
  if (!r) return std::unexpected(r.error());
  // A missing row or an empty reason is answered as TOKEN_REPLACED, so the caller gets a refusal
  // in each case.
  return retiredRefusal(r->count() && !r->null(0, 0) ? r->text(0, 0) : "REPLACED");
}

}  // namespace norvane::cloud
