/*
 * Runs isExternalLink over a table of addresses and compares each answer with the expected one.
 * The accepted rows use https, tel, sms or mailto, and the scheme may be in capitals. The refused
 * rows show that a known scheme is not enough: https needs two slashes and a host with no user
 * part, tel and mailto need something after the colon, and a space or line break spoils the
 * address.
 */
#include "platform/external_link.h"

#include <gtest/gtest.h>

namespace norvane::platform {
namespace {

TEST(ExternalLink, HandsOverOnlyTheFourSchemes) {
  struct Case {
    const char* uri;
    bool external;
  };
  const Case cases[] = {
      {"https://wa.me/213550123456?text=Bonjour", true},
      {"HTTPS://Example.org", true},
      {"https://example.org:8443/path#top", true},
      {"tel:+213550123456", true},
      {"sms:+213550123456?body=Votre%20t%C3%A9l%C3%A9phone", true},
      {"SMS:0550123456", true},
      {"mailto:atelier@example.org", true},
      // What the page must never send out, or cannot mean.
      {"http://example.org/", false},
      {"http://127.0.0.1:8080/?t=0123", false},
      {"about:blank", false},
      {"", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<b>x</b>", false},
      {"ms-settings:network", false},
      {"https://", false},
      {"https:///path", false},
      {"https://:443/", false},
      {"https://user@evil.example/", false},
      {"https:example.org", false},
      {"tel:", false},
      {"mailto:", false},
      {"https://example.org/a b", false},
      {"tel:0550\n123", false},
      {"telnet://host", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isExternalLink(c.uri), c.external) << c.uri;
}

}  // namespace
}  // namespace norvane::platform
