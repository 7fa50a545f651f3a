/*
 * Fills httplib replies with JSON: the public writers all end in writeText, which adds the line
 * break and sets status, body and content type together.
 */
#include "http/http_reply.h"

namespace norvane::http {
namespace {
void writeText(httplib::Response& res, int status, std::string body) {
  body += '\n';
  res.status = status;
  res.set_content(body, "application/json; charset=utf-8");
}
}  // namespace

void writeJSONText(httplib::Response& res, int status, std::string text) { writeText(res, status, std::move(text)); }

void writeJSON(httplib::Response& res, int status, const json::Object& value) {
  writeText(res, status, json::dump(value));
}

void writeJSON(httplib::Response& res, int status, const json::Map& value) {
  writeText(res, status, json::dump(value));
}

void fail(httplib::Response& res, int status, const std::string& message) {
  // Map sorts its keys, so message is written before statusCode whatever their order here.
  writeJSON(res, status, json::Map{{"message", message}, {"statusCode", status}});
}

}  // namespace norvane::http
