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

// 404 for "REPAIR_NOT_FOUND", 500 for "RANDOM_SOURCE_FAILED", 400 for every
// other text, the text as message.
void errCode(httplib::Response& res, const Error& error);

}  // namespace norvane::server
