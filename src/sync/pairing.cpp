/*
 * Cleans up and checks what the user typed, then trades the pairing code for a token with one
 * request. addressProblem and checkServiceAddress trim the address the same way, so the text that
 * was checked is the text returned. pairWithCloud sends its code as given, so the caller must run
 * it through normalizePairingCode first.
 */
#include "sync/pairing.h"

#include <algorithm>
#include <cctype>

#include "platform/url_target.h"
#include "sync/cloud_address.h"

namespace norvane::sync {
namespace {

std::string_view trimmed(std::string_view s) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// The slashes go because the client appends a path that begins with one; "abc// " becomes "abc".
std::string withoutTrailingSlashes(std::string_view typed) {
  std::string s(trimmed(typed));
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::optional<std::string> normalizePairingCode(std::string_view typed) {
  std::string code;
  for (unsigned char c : typed) {
    // "abcd-2345" becomes "ABCD2345" and passes. Other characters stay in, so a stray line break
    // or a 0 makes the code fail instead of being dropped or replaced.
    if (c == ' ' || c == '\t' || c == '-') continue;
    code.push_back(static_cast<char>(std::toupper(c)));
  }
  if (code.size() != kPairingLength) return std::nullopt;
  if (!std::all_of(code.begin(), code.end(), [](char c) { return kPairingAlphabet.find(c) != std::string_view::npos; }))
    return std::nullopt;
  return code;
}

std::string addressProblem(std::string_view typed) {
  const std::string address = withoutTrailingSlashes(typed);
  auto target = platform::parseTarget(address);
  if (!target) return "the address must start with https:// and name a server";
  if (!target->https && !isLoopbackHost(target->host))
    return "http:// is allowed only to this computer; use https://";
  // A route appended after a "?" would become part of the query instead of the path.
  if (target->path.find('?') != std::string::npos) return "the address may not hold a query";
  // The target drops a fragment, but the address is kept as typed and the
  // route's path appended to it would land inside that fragment.
  if (address.find('#') != std::string::npos) return "the address may not hold a fragment (#)";
  return {};
}

Result<std::string> checkServiceAddress(std::string_view typed) {
  if (!addressProblem(typed).empty()) return err(ErrorCode::kADDRESS_INVALID);
  return withoutTrailingSlashes(typed);
}

Result<PairedShop> pairWithCloud(const CloudClient& client, const std::string& fingerprint,
                                 const std::string& code, std::stop_token cancel) {
  json::Object body = client.baseBody(fingerprint);
  body["code"] = code;
  const CloudClient::Exchange e = client.exchange("pair", body, cancel);
  if (e.status == 0) return err(ErrorCode::kCLOUD_UNREACHABLE);
  if (e.status != 200) return err(ErrorCode::kCLOUD_REFUSED);
  const json::Reader reply(&e.reply);
  if (reply.boolean("ok").value_or(false)) {
    PairedShop shop;
    shop.token = reply.text("token").value_or("");
    shop.shopId = reply.object("shop").text("id").value_or("");
    shop.shopName = reply.object("shop").text("name").value_or("");
    // The token is the one field pairing cannot do without; a missing shop id or name is passed on
    // as empty text.
    if (shop.token.empty()) return err(ErrorCode::kCLOUD_REFUSED);
    return shop;
  }
  const std::string error = reply.text("error").value_or("");
  if (error == "PAIRING_CODE_INVALID" || error == "PAIRING_CODE_EXPIRED") return err(error);
  return err(ErrorCode::kCLOUD_REFUSED);
}

}  // namespace norvane::sync
