// Poly1305's final reduction mod p = 2^130 - 5. Random vectors almost never
// end with p <= h < 2^130, so these are built by hand: with r = 1 the
// polynomial is just the sum of the padded blocks, which can be steered to
// either side of p.
#include <gtest/gtest.h>

#include <string>

#include "crypto/poly1305.h"
#include "crypto/primitives.h"

namespace norvane::crypto {
namespace {

TEST(Poly1305Reduction, SumsAroundTheModulus) {
  struct Case {
    const char* what;
    const char* message;  // hex; each 16-byte block gains 2^128 when absorbed
    const char* mac;      // with r = 1, s = 0
  };
  const std::string ff = "ffffffffffffffffffffffffffffffff";  // 2^128 - 1
  const std::string allFf2 = ff + ff;
  const std::string pExact = ff + "fcffffffffffffffffffffffffffffff";    // + 2^128 - 4
  const std::string pMinus1 = ff + "fbffffffffffffffffffffffffffffff";   // + 2^128 - 5
  const std::string allFf3 = ff + ff + ff;
  const Case cases[] = {
      // 2^129 - 1 is below p: nothing to subtract, the low 128 bits are all ones.
      {"one block below p", "ffffffffffffffffffffffffffffffff", "ffffffffffffffffffffffffffffffff"},
      // 2 * (2^129 - 1) = 2^130 - 2 = p + 3.
      {"p + 3", allFf2.c_str(), "03000000000000000000000000000000"},
      // (2^129 - 1) + (2^129 - 4) = 2^130 - 5 = p, which is 0.
      {"exactly p", pExact.c_str(), "00000000000000000000000000000000"},
      // One less is p - 1 = 2^130 - 6 and must be left alone.
      {"p - 1", pMinus1.c_str(), "faffffffffffffffffffffffffffffff"},
      // 3 * (2^129 - 1) = 2^130 + 2^129 - 3 = 2^129 + 2 (mod p): the bits at
      // 2^130 are folded back during absorption, not at the end.
      {"past 2^130", allFf3.c_str(), "02000000000000000000000000000000"},
  };
  const std::uint8_t r[16] = {1};
  const std::uint8_t s[16] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes msg;
    ASSERT_TRUE(fromHex(c.message, msg));
    std::uint8_t mac[16];
    poly1305Mac(r, s, msg.data(), msg.size(), mac);
    EXPECT_EQ(toHex(mac), c.mac);

    Poly1305 poly(r);
    poly.blocks(msg.data(), msg.size() / 16);
    poly.finish(mac);
    EXPECT_EQ(toHex(mac), c.mac) << "Poly1305::blocks";
  }
}

}  // namespace
}  // namespace norvane::crypto
