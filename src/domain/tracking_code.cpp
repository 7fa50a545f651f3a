/*
 * Draws tracking codes from random bytes, checks typed ones against the same alphabet and length,
 * and fills in codes for stored repairs that lack one. The filling runs in stages under one lock:
 * collect the repairs, draw all codes, write the rows, commit, then update the in-memory model. A
 * failure at any stage up to the commit returns before that model is touched.
 */
#include "domain/tracking_code.h"

#include <array>
#include <cstdint>
#include <vector>

#include "crypto/primitives.h"
#include "domain/repair_row.h"
#include "domain/repairs.h"
#include "domain/repair_cache.h"
#include "store/sql.h"

namespace norvane::domain {
namespace {

// The largest multiple of the alphabet's size within a byte: bytes at or
// above it are thrown away, so every character is equally likely.
constexpr unsigned kAcceptBelow = 256 / kTrackingAlphabet.size() * kTrackingAlphabet.size();

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

Result<std::string> newTrackingCode() {
  std::string code;
  code.reserve(kTrackingLength);
  // One draw nearly always suffices: a byte is kept 31 times in 32.
  std::array<std::uint8_t, 32> raw{};
  while (code.size() < kTrackingLength) {
    if (!crypto::randomBytes(raw)) return err("RANDOM_SOURCE_FAILED");
    for (std::uint8_t b : raw) {
      // With 31 characters the limit is 248: byte 247 gives index 30, "Z", while 248 to 255 would
      // give the first eight characters an extra chance.
      if (b >= kAcceptBelow) continue;
      code.push_back(kTrackingAlphabet[b % kTrackingAlphabet.size()]);
      if (code.size() == kTrackingLength) break;
    }
  }
  crypto::wipe(raw.data(), raw.size());
  return code;
}

std::optional<std::string> normalizeTrackingCode(std::string_view text) {
  // Nothing is trimmed, so a code with a space before or after it is refused by its length.
  if (text.size() != kTrackingLength) return std::nullopt;
  std::string code;
  code.reserve(kTrackingLength);
  for (char c : text) {
    const char u = upperAscii(c);
    if (kTrackingAlphabet.find(u) == std::string_view::npos) return std::nullopt;
    code.push_back(u);
  }
  return code;
}

Result<int> GiveTrackingCodes(store::Store& store) {
  store::Store::Held held = store.lock();
  sqlite3* db = store.db(held);
  if (!db) return err("database is closed");
  store::Transaction tx(db);
  if (!tx.begun()) return std::unexpected(tx.begun().error());

  std::vector<Repair> missing;
  {
    // The block ends this read before writeRepair changes the rows it walks over.
    store::Statement st(db, "SELECT data FROM repairs WHERE deleted=0 ORDER BY rowid");
    if (!st.ok()) return std::unexpected(st.error());
    while (st.step()) {
      Repair r = decodeStoredRow(st.text(0));
      // The decoded record is checked as well as the deleted column, and a row that yields no
      // identifier is passed over.
      if (r.ID.empty() || r.Deleted || r.Status == "PICKED_UP" || !r.TrackingCode.empty()) continue;
      missing.push_back(std::move(r));
    }
    if (st.failed()) return std::unexpected(st.error());
  }
  // Every code before the first write: a failing source leaves nothing half given.
  for (Repair& r : missing) {
    auto code = newTrackingCode();
    if (!code) return std::unexpected(code.error());
    r.TrackingCode = std::move(*code);
  }
  std::vector<std::int64_t> rows;
  rows.reserve(missing.size());
  for (Repair& r : missing) {
    auto row = writeRepair(held, r);
    if (!row) return std::unexpected(row.error());
    rows.push_back(*row);
  }
  if (auto done = tx.commit(); !done) return std::unexpected(done.error());
  // Only after the commit, so the model never holds a code that was rolled back; missing[i] and
  // rows[i] belong to the same repair.
  for (std::size_t i = 0; i < missing.size(); ++i) remember(store, held, missing[i], rows[i]);
  return static_cast<int>(missing.size());
}

}  // namespace norvane::domain
