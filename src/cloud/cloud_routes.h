// The cloud service's routes, for requests its policy admitted
// (cloud/cloud_policy.h):
// - POST /api/software/pair, /sync and /export answer the Service's Answer
//   as it is, given the body and the client's address as the policy reads
//   it; a body nested deeper than json::kMaxDepth is refused
//   {"ok":false,"error":"BAD_REQUEST"} (status 200, as every refusal of an
//   envelope) before the service reads it;
// - GET (or HEAD) /healthz answers 200 {"ok":true} when the database
//   answers with its schema current, else 503
//   {"ok":false,"error":"DATABASE_UNAVAILABLE"}: for the proxy and the
//   service manager.
// Every reply is JSON with "Cache-Control: no-store". Nothing is logged.
// Safe from every connection thread (the Service is).
#pragma once

#include <httplib.h>

#include "cloud/cloud_policy.h"
#include "cloud/service.h"

namespace norvane::cloud {

void answerRequest(Service& service, const CloudPolicy& policy, const httplib::Request& req,
                   httplib::Response& res);

}  // namespace norvane::cloud
