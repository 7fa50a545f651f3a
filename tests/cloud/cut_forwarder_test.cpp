// The forwarder the recovery tests cut the line with, against the real
// service: it must pass whole exchanges before the cut, withhold the
// chosen request, and end the connection at close, or those tests would
// prove nothing.
#include "cloud/cut_forwarder.h"

#include <gtest/gtest.h>

#include <future>

#include "cloud/program_harness.h"
#include "support/postgres.h"

namespace norvane::cloudtest {
namespace {

class CutForwarderTest : public testing::PostgresTest {};

TEST_F(CutForwarderTest, PassesEveryExchangeBeforeTheNthRequestAndWithholdsIt) {
  const int port = freePort();
  ASSERT_GT(port, 0);
  CutForwarder line(port, "GET /healthz ", 3);
  ASSERT_GT(line.port(), 0);
  const std::string self = "127.0.0.1:" + std::to_string(port);
  CloudProgram cloud(conninfo(), {{"NORVANE_CLOUD_HOSTS", self + ",127.0.0.1:" + std::to_string(line.port())}},
                     {"--listen", self});
  ASSERT_TRUE(cloud.started()) << cloud.process().err();

  // Another route passes and is not counted; the first two heads pass whole.
  EXPECT_EQ(send(line.port(), "POST", "/api/software/pair", "{}").body, "{\"ok\":false,\"error\":\"BAD_REQUEST\"}\n");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(send(line.port(), "GET", "/healthz", "").status, 200) << i;
  EXPECT_FALSE(line.waitCut(0ms));
  auto third = std::async(std::launch::async, [&] { return send(line.port(), "GET", "/healthz", ""); });
  ASSERT_TRUE(line.waitCut(30s));
  // Withheld until the line goes: no reply at all.
  EXPECT_EQ(third.wait_for(0ms), std::future_status::timeout);
  line.close();
  EXPECT_EQ(third.get().status, -1);
  EXPECT_EQ(send(line.port(), "GET", "/healthz", "").status, -1);
  // The service never saw it and still answers.
  EXPECT_EQ(cloud.get("/healthz").status, 200);
}

}  // namespace
}  // namespace norvane::cloudtest
