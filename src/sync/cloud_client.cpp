#include "sync/cloud_client.h"

#include "platform/https_client.h"
#include "platform/machine_identity.h"
#include "sync/cloud_address.h"

namespace norvane::sync {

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
  if (!address_) return std::unexpected(address_.error());
  const std::string url = baseURL_ + "/api/software/" + action;
  const platform::HttpHeaders headers{{"Content-Type", "application/json"},
                                      {"User-Agent", userAgent()}};
  auto reply = platform::postJson(url, json::dump(body), headers, limit_, cancel);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 200) return err("cloud answered status " + std::to_string(reply->status));
  auto value = json::parseFirst(reply->body);
  if (!value || !value->is_object()) return err("cloud reply is not a JSON object");
  return std::move(*value);
}

}  // namespace norvane::sync
