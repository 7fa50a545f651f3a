// Joining this PC to a shop of the cloud account: what the user types is
// checked here before anything is sent (the service's address and the
// pairing code), then the code is exchanged for an access token.
// Pure functions apart from pairWithCloud's one request; thread-safe.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"
#include "sync/cloud_account.h"
#include "sync/cloud_client.h"

namespace norvane::sync {

// The characters and length of the service's pairing codes (no 0/O, 1/I/L).
inline constexpr std::string_view kPairingAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kPairingLength = 8;

// The code as the service knows it: spaces and dashes dropped, letters in
// upper case; nullopt when what remains is not kPairingLength characters
// of kPairingAlphabet.
std::optional<std::string> normalizePairingCode(std::string_view typed);

// The address a user typed, trimmed and without trailing slashes, when it is
// an https:// address with a host, or an http:// one to this computer
// (cloud_address.h), without a query or a fragment. Error "ADDRESS_INVALID"; addressProblem says why in
// words for the command line.
Result<std::string> checkServiceAddress(std::string_view typed);
std::string addressProblem(std::string_view typed);

// Exchanges a normalised code for a token at client's address, sending the
// device's identity. Errors, exactly: "PAIRING_CODE_INVALID" (unknown or
// already used), "PAIRING_CODE_EXPIRED", "CLOUD_UNREACHABLE" (no reply:
// name, connection, TLS, time limit), "CLOUD_REFUSED" (any other answer:
// another status, another refusal, a reply without a token).
Result<PairedShop> pairWithCloud(const CloudClient& client, const std::string& fingerprint,
                                 const std::string& code, std::stop_token cancel = {});

}  // namespace norvane::sync
