// Which cloud addresses may carry the access token. The token travels in
// the request body, so a clear-text http:// address is allowed only to this
// computer (a test or development server); everything else must be https://.
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace norvane::sync {

// The error text for an http:// address to another computer; the sync
// state shows it as the worker's error.
inline constexpr char kClearTextRefused[] =
    "clear-text http:// is allowed only to this computer (127.0.0.0/8, ::1, localhost); use https://";

// True for "localhost" (any letter case), a dotted IPv4 address in
// 127.0.0.0/8 written as four decimal parts without leading zeros, and the
// IPv6 loopback ::1 in any of its spellings (host without brackets).
// Anything else, including names that merely start with one of these, is
// not loopback.
bool isLoopbackHost(std::string_view host);

// Refuses (kClearTextRefused) an http:// address whose host is not
// loopback. Any https:// address passes, and so does text that is not a
// usable URL at all: the client fails on it before anything is sent.
Status checkCloudAddress(const std::string& baseURL);

}  // namespace norvane::sync
