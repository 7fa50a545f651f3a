// How every API reply is written: JSON with the program's codec, and the
// error shape {"message", "statusCode"} whose status always matches the
// status line.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "json/codec.h"

namespace norvane::server {

// Content type "application/json; charset=utf-8", the status, the value and
// one line break.
void writeJSON(httplib::Response& res, int status, const json::Object& value);
void writeJSON(httplib::Response& res, int status, const json::Map& value);

// The same for a document already written as JSON text by the codec's rules.
void writeJSONText(httplib::Response& res, int status, std::string text);

// The error reply with that status and message.
void fail(httplib::Response& res, int status, const std::string& message);

// 404 for "REPAIR_NOT_FOUND", 500 for "RANDOM_SOURCE_FAILED", 400 for every
// other text, the text as message.
void errCode(httplib::Response& res, const Error& error);

// A request body read as one JSON value; what cannot be decoded reads as
// the empty record.
struct RequestBody {
  explicit RequestBody(const httplib::Request& req) : value(json::parseFirst(req.body)) {}
  json::Reader reader() const { return json::Reader(value ? &*value : nullptr); }
  std::optional<json::Value> value;
};

}  // namespace norvane::server
