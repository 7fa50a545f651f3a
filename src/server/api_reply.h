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

// The status of the code the error's text names (base/error_codes.def,
// findErrorEntry), 400 for a text that names none (a database's message);
// the whole text as message.
void errCode(httplib::Response& res, const Error& error);

// The code's own status, its wire text as message.
void fail(httplib::Response& res, ErrorCode code);

}  // namespace norvane::server
