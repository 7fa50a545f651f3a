#include "server/api_reply.h"

namespace norvane::server {

void errCode(httplib::Response& res, const Error& error) {
  int status = 400;
  if (error.text == "REPAIR_NOT_FOUND") status = 404;
  else if (error.text == "RANDOM_SOURCE_FAILED") status = 500;  // the PC's fault, not the request's
  else if (error.text == "CLOUD_FROM_ENVIRONMENT" || error.text == "CLOUD_CONNECT_RUNNING") status = 409;
  fail(res, status, error.text);
}

}  // namespace norvane::server
