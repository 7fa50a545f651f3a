// Owner accounts and their shops, made from the command line. Each function
// runs on the connection it is given and takes no lock of its own.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "cloud/pg_connection.h"

namespace norvane::cloud {

// The e-mail as it is kept: trimmed, ASCII letters in lower case; or
// EMAIL_INVALID (not one "@" between two non-empty parts, white space or
// control characters, over 254 bytes, not UTF-8).
Result<std::string> normalisedEmail(std::string_view email);
// PASSWORD_TOO_SHORT (under 8 characters) or PASSWORD_TOO_LONG (over 1024
// bytes), else nothing.
Status checkPassword(std::string_view password);

// A new account for email (already normalised) with the Argon2id string of
// its password: the account's id, or ACCOUNT_EXISTS.
pg::Outcome<Result<std::string>> insertAccount(pg::Connection& c, const std::string& email,
                                               const std::string& passwordHash);
// A new shop named name (trimmed, 1 to 200 characters, no control
// characters, else SHOP_NAME_INVALID) for the account of email: its id, or
// ACCOUNT_UNKNOWN.
pg::Outcome<Result<std::string>> insertShop(pg::Connection& c, std::string_view email, std::string_view name);

}  // namespace norvane::cloud
