// The cloud service's work, apart from HTTP and the command line: pairing a
// PC with a shop, taking its pushes, answering the export that brings a shop
// back on a new PC, and the operator's accounts, shops and pairing codes.
// Everything lives in PostgreSQL, so any instance answers any request.
//
// Secrets (passwords, tokens, pairing codes) are never logged, never stored
// as given (Argon2id strings and SHA-256 hashes), and never reach the
// database's own messages.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include "base/error.h"

namespace norvane::cloud {

// A reply to send as it is: status and a JSON body (one value and a line break).
struct Answer {
  int status = 200;
  std::string body;
};

// The largest body the routes take (the HTTP layer answers 413 above it).
inline constexpr std::size_t kMaxBodyBytes = 8u << 20;
// The most items one push may carry.
inline constexpr std::size_t kMaxItems = 200;
// Records in one page of the export.
inline constexpr int kExportPage = 500;
// Pairing codes: their characters (no 0/O, 1/I/L), length and life.
inline constexpr std::string_view kPairingCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kPairingCodeLength = 8;
inline constexpr std::chrono::minutes kPairingCodeLife{15};
// Per-address limits, in fixed windows shared by every instance: pairing
// attempts, and pushes or exports with a token that is not known.
inline constexpr std::chrono::minutes kRateWindow{15};
inline constexpr int kPairAttempts = 10;
inline constexpr int kUnknownTokens = 20;

// What the program (or a test) may set when opening the service.
struct ServiceOptions {
  // The current time (pairing codes' lives, rate-limit windows); the
  // system's clock when empty. Tests move it.
  std::function<std::chrono::system_clock::time_point()> now;
  // One line for each database failure that is not the server being out of
  // reach (a fault of ours to look into): the database's message, never a
  // secret or a value sent by a client. Nothing is logged when empty.
  std::function<void(std::string_view)> log;
};

// The service's state shared by every request of this instance: a pool of libpq connections.
// Safe for concurrent use by any number of request threads.
class Service {
 public:
  // Connects (lazily: a database that is down now is not an error here) with up to poolSize
  // connections to the libpq connection string.
  static std::unique_ptr<Service> Open(std::string conninfo, int poolSize);
  static std::unique_ptr<Service> Open(std::string conninfo, int poolSize, ServiceOptions options);
  // Applies the numbered migrations not yet applied, each in its own transaction, under an
  // advisory lock so that instances starting together never race. Error: the database's text.
  Status Migrate();

  // The routes' work. body: the request body as received. address: the client's address as the
  // reverse proxy or the socket gives it (for the per-address limits). Every refusal is
  // {"ok":false,"error":CODE} with status 200 (the desktop's worker shows "error"; any other
  // status reads as offline), 429 {"ok":false,"error":"RATE_LIMITED"} for a throttled address,
  // 503 {"ok":false,"error":"DATABASE_UNAVAILABLE"} when PostgreSQL cannot be reached (never a
  // partial write).
  //
  // Pair: {"code","fingerprint","deviceName","os","appVersion"} gives
  // {"ok":true,"token":"…","shop":{"id":"…","name":"…"}}. The code is read in
  // upper case without spaces or dashes; it is used once, even by two pairs at
  // the same moment, and its shop's earlier tokens are retired (their next
  // push gets TOKEN_REPLACED). Refusals: BAD_REQUEST (not the body above, or
  // no fingerprint), PAIRING_CODE_INVALID (unknown or used),
  // PAIRING_CODE_EXPIRED. Every attempt counts towards the address's limit
  // (kPairAttempts a window), which answers 429.
  Answer Pair(std::string_view body, std::string_view address);
  // Sync: the desktop's push envelope {"fingerprint","deviceName","os",
  // "appVersion","token","items":[{"kind","localId","data","deleted","at"}]}
  // gives {"ok":true,"accepted":N,"rejected":M,"error":""}. Each item is kept
  // by (shop, kind, local id), the newest "at" winning; an item that is not
  // newer than the one kept is acknowledged and left. An item that can never
  // be stored (its "data" not an object, "at" not an RFC 3339 UTC time, a
  // local id that is not 24 lowercase hexadecimal digits for a "repair" or
  // "main" for the "settings", another kind, ...) is kept aside with its
  // reason and counted in M; N + M is the number of items. The batch is
  // written in one transaction: all of it, or nothing and 503. Refusals of
  // the whole envelope: BAD_REQUEST, TOKEN_MISSING, TOKEN_UNKNOWN,
  // TOKEN_REPLACED, TOKEN_REVOKED, FINGERPRINT_MISMATCH, TOO_MANY_ITEMS (more
  // than 200). Unknown tokens count towards the address's limit (429).
  Answer Sync(std::string_view body, std::string_view address);
  // Export: {"token","fingerprint","after"} gives the token's shop's records,
  // deleted ones and the settings included, 500 a page in (kind, local id)
  // order: {"ok":true,"records":[{"kind","localId","data","deleted","at"}],
  // "next":"CURSOR or empty","total":N} (total: the shop's records in all).
  // "after" is empty (or absent) for the first page, else the "next" of the
  // page before. A cursor names a position in its own shop only: another
  // shop's cursor, or a text that is no cursor, is CURSOR_INVALID. Refusals
  // of the body and the token as for Sync (BAD_REQUEST, TOKEN_*,
  // FINGERPRINT_MISMATCH, 429).
  Answer Export(std::string_view body, std::string_view address);

  // The command line's work (ISSUE-32 "The command line, exactly"). Errors: a short reason.
  // CreateAccount: the e-mail is kept in lower case; errors EMAIL_INVALID,
  // PASSWORD_TOO_SHORT (under 8 characters), PASSWORD_TOO_LONG (over 1024
  // bytes), ACCOUNT_EXISTS. CreateShop: a name of 1 to 200 characters;
  // errors ACCOUNT_UNKNOWN, SHOP_NAME_INVALID. MakePairingCode: 8 characters
  // of kPairingCodeAlphabet, valid kPairingCodeLife, which replaces the
  // shop's earlier codes not yet used; error SHOP_UNKNOWN. All three:
  // DATABASE_UNAVAILABLE followed by ": " and the reason, when PostgreSQL
  // cannot be reached, or the database's own message.
  Result<std::string> CreateAccount(std::string_view email, std::string_view password);  // account id
  Result<std::string> CreateShop(std::string_view email, std::string_view name);         // shop id
  Result<std::string> MakePairingCode(std::string_view shopId);                          // the code

  ~Service();
 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace norvane::cloud
