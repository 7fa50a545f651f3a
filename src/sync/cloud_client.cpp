/*
 * Sends JSON requests to the cloud service and sorts what comes back. The address is judged once,
 * at construction, and exchange consults that verdict before it builds a request; status 0 then
 * stands for the cases without a reply. post is a stricter layer over exchange that turns anything
 * but a 200 with a JSON object into an error.
 */
#include "sync/cloud_client.h"

#include "platform/https_client.h"
#include "platform/machine_identity.h"
#include "sync/cloud_address.h"

namespace norvane::sync {

// address_ is computed from the member baseURL_, since the parameter has been moved from by then;
// this relies on baseURL_ being declared before address_.
CloudClient::CloudClient(std::string version, std::string baseURL, std::chrono::milliseconds limit)
    : version_(std::move(version)), baseURL_(std::move(baseURL)), limit_(limit),
      address_(checkCloudAddress(baseURL_)) {}

std::string deviceName() { return platform::computerName(); }

std::string osName() {
  std::string name =
      platform::regString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName");
  return name.empty() ? std::string("Windows") : name;
}

json::Object CloudClient::baseBody(const std::string& fingerprint) const {
  json::Object o;
  o["appVersion"] = version_;
  o["deviceName"] = deviceName();
  o["fingerprint"] = fingerprint;
  o["os"] = osName();
  return o;
}

Result<json::Value> CloudClient::post(const std::string& action, const json::Object& body,
                                      std::stop_token cancel) const {
  Exchange e = exchange(action, body, cancel);
  if (e.status == 0) return err(std::move(e.error));
  if (e.status != 200) return err("cloud answered status " + std::to_string(e.status));
  // A 200 whose body did not parse to an object left reply null in exchange, so it ends here.
  if (!e.reply.is_object()) return err("cloud reply is not a JSON object");
  return std::move(e.reply);
}

CloudClient::Exchange CloudClient::exchange(const std::string& action, const json::Object& body,
                                            std::stop_token cancel, std::size_t maxReply) const {
  Exchange e;
  if (!address_) {
    e.error = address_.error().text;
    return e;
  }
  const std::string url = baseURL_ + "/api/software/" + action;
  const platform::HttpHeaders headers{{"Content-Type", "application/json"},
                                      {"User-Agent", userAgent()}};
  auto reply = platform::postJson(url, json::dump(body), headers, limit_, cancel, maxReply);
  if (!reply) {
    e.error = reply.error().text;
    return e;
  }
  e.status = reply->status;
  // Only a 200's body is read: another status says enough.
  if (e.status == 200) {
    auto value = json::parseFirst(reply->body);
    if (value && value->is_object()) e.reply = std::move(*value);
  }
  return e;
}

}  // namespace norvane::sync
