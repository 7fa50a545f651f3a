/*
 * Turns codec values, ready JSON text and error texts into API replies. An error goes from errCode
 * through fail and writeJSON to writeText, the one place that sets status, body and content type,
 * so it takes the same form as a success.
 */
#include "server/http_reply.h"

namespace norvane::server {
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
  writeJSON(res, status, json::Map{{"message", message}, {"statusCode", status}});
}

void errCode(httplib::Response& res, const Error& error) {
  // A text with no case of its own below stays at 400.
  int status = 400;
  if (error.text == "REPAIR_NOT_FOUND") status = 404;
  else if (error.text == "RANDOM_SOURCE_FAILED") status = 500;  // the PC's fault, not the request's
  fail(res, status, error.text);
}

}  // namespace norvane::server
