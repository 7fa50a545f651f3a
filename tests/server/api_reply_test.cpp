// errCode and fail(code): the status comes from the catalogue, the text
// goes out as it is.
#include <gtest/gtest.h>

#include <httplib.h>

#include "server/api_reply.h"

namespace norvane::server {
namespace {

TEST(ApiReply, AnErrorIsAnsweredWithItsCodesStatusAndItsWholeText) {
  struct Case {
    const char* text;
    int status;
  };
  const Case cases[] = {
      {"REPAIR_NOT_FOUND", 404},
      {"RANDOM_SOURCE_FAILED", 500},
      {"CLOUD_FROM_ENVIRONMENT", 409},
      {"CLOUD_CONNECT_RUNNING", 409},
      {"PAYMENT_LOCKED", 400},
      {"CLOUD_UNREACHABLE", 400},
      {"BACKUP_INVALID: two records share an id", 400},
      {"database is locked", 400},  // the database's own words: no code of ours
      {"", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    httplib::Response res;
    errCode(res, Error{c.text});
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.body, std::string("{\"message\":\"") + c.text + "\",\"statusCode\":" + std::to_string(c.status) + "}\n");
  }
}

TEST(ApiReply, ACodeIsAnsweredWithItsOwnStatus) {
  httplib::Response res;
  fail(res, ErrorCode::kPIN_REQUIRED);
  EXPECT_EQ(res.status, 423);
  EXPECT_EQ(res.body, "{\"message\":\"PIN_REQUIRED\",\"statusCode\":423}\n");
}

}  // namespace
}  // namespace norvane::server
