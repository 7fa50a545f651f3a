// The JSON bodies every route answers with: one value and a line break.
#pragma once

#include <string_view>

#include "cloud/service.h"
#include "json/codec.h"

namespace norvane::cloud {

// status 200 and body (written with the codec).
Answer okAnswer(const json::Object& body);
// {"ok":false,"error":code} with the status.
Answer refusal(std::string_view code, int status = 200);
// 503 DATABASE_UNAVAILABLE.
Answer unavailable();

}  // namespace norvane::cloud
