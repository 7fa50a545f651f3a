#include "cloud/cloud_routes.h"

#include "json/codec.h"

namespace norvane::cloud {
namespace {

void send(httplib::Response& res, const Answer& answer) {
  res.status = answer.status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(answer.body, "application/json; charset=utf-8");
}

Answer refusal(const char* code, int status) {
  return Answer{status, json::dump(json::Object{{"ok", false}, {"error", code}}) + "\n"};
}

}  // namespace

void answerRequest(Service& service, const CloudPolicy& policy, const httplib::Request& req,
                   httplib::Response& res) {
  if (req.path == "/healthz") {
    // Migrate with nothing left to apply reads the schema's version under
    // the instances' shared lock: the database answers, and this
    // instance's schema is the one in use.
    send(res, service.Migrate() ? Answer{200, "{\"ok\":true}\n"} : refusal("DATABASE_UNAVAILABLE", 503));
    return;
  }
  if (json::deeperThan(req.body)) {
    send(res, refusal("BAD_REQUEST", 200));
    return;
  }
  const std::string address = policy.clientAddress(req);
  if (req.path == "/api/software/pair") return send(res, service.Pair(req.body, address));
  if (req.path == "/api/software/sync") return send(res, service.Sync(req.body, address));
  if (req.path == "/api/software/export") return send(res, service.Export(req.body, address));
  // The policy admits no other path.
  send(res, refusal("NOT_FOUND", 404));
}

}  // namespace norvane::cloud
