// The desktop API's replies: http/http_reply.h's writers, and the status
// each of the program's error codes is answered with.
#pragma once

#include <httplib.h>

#include "base/error.h"
#include "http/http_reply.h"

namespace norvane::server {

using http::fail;
using http::RequestBody;
using http::writeJSON;
using http::writeJSONText;

// 404 for "REPAIR_NOT_FOUND", 500 for "RANDOM_SOURCE_FAILED", 409 for
// "CLOUD_FROM_ENVIRONMENT" and "CLOUD_CONNECT_RUNNING", 400 for every other
// text (the cloud account's ADDRESS_INVALID, PAIRING_CODE_INVALID,
// PAIRING_CODE_EXPIRED, CLOUD_UNREACHABLE, CLOUD_REFUSED among them), the
// text as message.
void errCode(httplib::Response& res, const Error& error);

}  // namespace norvane::server
