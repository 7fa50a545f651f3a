#include "server/api_reply.h"

namespace norvane::server {

void errCode(httplib::Response& res, const Error& error) {
  const ErrorEntry* entry = findErrorEntry(error.text);
  fail(res, entry ? entry->status : 400, error.text);
}

void fail(httplib::Response& res, ErrorCode code) { fail(res, httpStatus(code), std::string(wireText(code))); }

}  // namespace norvane::server
