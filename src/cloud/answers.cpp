/*
 * Turns JSON objects and error codes into Answers; unavailable goes through refusal, so failures
 * share one body shape.
 */
#include "cloud/answers.h"

#include <string>

namespace norvane::cloud {

Answer okAnswer(const json::Object& body) { return Answer{200, json::dump(body) + "\n"}; }

Answer refusal(std::string_view code, int status) {
  json::Object o;
  o["ok"] = false;
  o["error"] = std::string(code);
  return Answer{status, json::dump(o) + "\n"};
}

Answer unavailable() { return refusal("DATABASE_UNAVAILABLE", 503); }

}  // namespace norvane::cloud
