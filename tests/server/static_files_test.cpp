// The embedded interface over HTTP: exact paths only, each file with its
// media type, no session needed, and no page served in place of a missing
// file.
#include <gtest/gtest.h>

#include "support/live_server.h"

namespace norvane::apitest {
namespace {

class StaticFiles : public ::testing::Test {
 protected:
  const SampleUi& ui = sampleUi();
  LiveServer s{ui.tree()};
};

TEST_F(StaticFiles, ServeEachFileWithItsMediaType) {
  struct Case {
    std::string path;
    const char* type;
    const std::string& bytes;
  };
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", ui.index},
      {"/?t=" + s.token(), "text/html; charset=utf-8", ui.index},  // the URL the window opens
      {"/assets/x.js", "text/javascript; charset=utf-8", ui.js},
      {"/assets/app.css", "text/css; charset=utf-8", ui.css},
      {"/assets/logo.svg", "image/svg+xml", ui.svg},
      {"/assets/font.woff2", "font/woff2", ui.woff2},
      {"/assets/font.woff", "font/woff", ui.woff},
  };
  for (const Case& c : cases) {
    for (const char* method : {"GET", "POST"}) {
      const Reply r = s.anon(method, c.path);
      EXPECT_EQ(r.status, 200) << method << " " << c.path << ": " << r;
      EXPECT_EQ(r.header("Content-Type"), c.type) << c.path;
      EXPECT_EQ(r.headerCount("Content-Type"), 1u) << c.path;
      EXPECT_EQ(r.body, c.bytes) << c.path;
    }
  }
  // A session, right or wrong, changes nothing for the interface's files.
  EXPECT_EQ(s.call("GET", "/assets/x.js").body, ui.js);
  EXPECT_EQ(s.send("GET", "/assets/x.js", "", "wrong").body, ui.js);
}

TEST_F(StaticFiles, IndexHtmlRedirectsToTheRoot) {
  const Reply r = s.anon("GET", "/index.html");  // the client follows no redirect
  EXPECT_EQ(r.status, 301) << r;
  EXPECT_EQ(r.header("Location"), "/");
  EXPECT_EQ(r.headerCount("Location"), 1u);
  EXPECT_EQ(r.body.find("<!doctype"), std::string::npos) << r.body;
}

// A single-page interface is often served for every unknown path; here a
// missing file is a plain 404 so a mistyped asset fails visibly.
TEST_F(StaticFiles, PathsNamingNoFileArePlainText404) {
  const char* const paths[] = {
      "/nope",          "/assets/",           "/assets",          "/reparations",
      "/reparations/12", "/api",              "/apiX/status",     "/index.htm",
      "/INDEX.HTML",    "/ASSETS/x.js",       "/assets/x.js/",    "/assets/X.js",
      "/assets//x.js",  "/assets/../index.html", "//assets/x.js",  "/x.js",
      "/favicon.ico",   "/index.html/",         "/assets/x%0A.js",  "/%0D%0A",
  };
  for (const char* path : paths) {
    const Reply r = s.anon("GET", path);
    EXPECT_EQ(r.status, 404) << path << ": " << r;
    EXPECT_EQ(r.header("Content-Type").rfind("text/plain", 0), 0u) << path << ": " << r.header("Content-Type");
    EXPECT_NE(r.body, ui.index) << path << " served the page";
    EXPECT_EQ(r.body.find("<!doctype"), std::string::npos) << path;
    EXPECT_TRUE(nlohmann::json::parse(r.body, nullptr, false).is_discarded()) << path << " answered JSON";
  }
}

}  // namespace
}  // namespace norvane::apitest
