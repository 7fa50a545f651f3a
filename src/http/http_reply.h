// How JSON replies are written: with the program's codec, one value and a
// line break; and the desktop API's error shape {"message", "statusCode"},
// whose status always matches the status line.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>

#include "json/codec.h"

namespace norvane::http {

// Content type "application/json; charset=utf-8", the status, the value and
// one line break.
void writeJSON(httplib::Response& res, int status, const json::Object& value);
void writeJSON(httplib::Response& res, int status, const json::Map& value);

// The same for a document already written as JSON text by the codec's rules.
void writeJSONText(httplib::Response& res, int status, std::string text);

// The error reply with that status and message.
void fail(httplib::Response& res, int status, const std::string& message);

// A request body read as one JSON value; what cannot be decoded reads as
// the empty record.
struct RequestBody {
  explicit RequestBody(const httplib::Request& req) : value(json::parseFirst(req.body)) {}
  json::Reader reader() const { return json::Reader(value ? &*value : nullptr); }
  std::optional<json::Value> value;
};

}  // namespace norvane::http
