/*
 * Checks account and shop input, then writes it with single INSERT statements whose RETURNING row
 * tells the outcome: a row carries the new id, no row means a refusal. The outer result fails when
 * the database does; the inner one holds the refusal code.
 */
#include "cloud/accounts.h"

#include "cloud/text_rules.h"

namespace norvane::cloud {

Result<std::string> normalisedEmail(std::string_view email) {
  const std::string_view e = trimmed(email);
  const auto at = e.find('@');
  if (e.size() > 254 || at == std::string_view::npos || at == 0 || at + 1 == e.size() ||
      e.find('@', at + 1) != std::string_view::npos || !validUtf8(e) || hasControl(e))
    return err("EMAIL_INVALID");
  std::string out;
  for (char ch : e) {
    if (ch == ' ') return err("EMAIL_INVALID");
    out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  }
  return out;
}

Status checkPassword(std::string_view password) {
  // The upper limit counts bytes and is tested first, so an overlong password is refused before
  // its characters are counted.
  if (password.size() > 1024) return err("PASSWORD_TOO_LONG");
  if (codePoints(password) < 8) return err("PASSWORD_TOO_SHORT");
  return {};
}

pg::Outcome<Result<std::string>> insertAccount(pg::Connection& c, const std::string& email,
                                               const std::string& passwordHash) {
  auto r = c.exec(
      "INSERT INTO accounts (email, password_hash) VALUES ($1, $2) ON CONFLICT (email) DO NOTHING "
      "RETURNING account_id",
      {email, passwordHash});
  if (!r) return std::unexpected(r.error());
  // On a conflict DO NOTHING returns no row, so a duplicate is an ordinary answer and not a
  // database error.
  if (r->count() == 0) return Result<std::string>(err("ACCOUNT_EXISTS"));
  return Result<std::string>(std::string(r->text(0, 0)));
}

pg::Outcome<Result<std::string>> insertShop(pg::Connection& c, std::string_view email, std::string_view name) {
  const std::string_view n = trimmed(name);
  if (n.empty() || !validUtf8(n) || codePoints(n) > 200 || hasControl(n))
    return Result<std::string>(err("SHOP_NAME_INVALID"));
  auto address = normalisedEmail(email);
  // An address that cannot be normalised is answered like one without an account.
  if (!address) return Result<std::string>(err("ACCOUNT_UNKNOWN"));
  // Lookup and insert are one statement: with no matching account the SELECT is empty and nothing
  // is inserted.
  auto r = c.exec(
      "INSERT INTO shops (account_id, name) SELECT account_id, $2 FROM accounts WHERE email = $1 "
      "RETURNING shop_id",
      {*address, std::string(n)});
  if (!r) return std::unexpected(r.error());
  if (r->count() == 0) return Result<std::string>(err("ACCOUNT_UNKNOWN"));
  return Result<std::string>(std::string(r->text(0, 0)));
}

}  // namespace norvane::cloud
