/*
 * Runs known HMAC test vectors through one loop per digest and compares the lowercase hex of each
 * result, printing the row's data on a mismatch.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/crypto.h"

// The 80-byte key is longer than SHA-1's 64-byte block, so that row covers the path that hashes
// the key first.
TEST(Crypto, HmacSha1MatchesRfc2202) {
  struct Case {
    std::string key, data, mac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const Case& c : cases) {
    auto mac = tv::hmacSha1(c.key.data(), c.key.size(), c.data.data(), c.data.size());
    EXPECT_EQ(tv::toHex(mac.data(), mac.size()), c.mac) << c.data;
  }
}

TEST(Crypto, HmacSha256MatchesRfc4231) {
  struct Case {
    std::string key, data, mac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
  };
  for (const Case& c : cases) {
    auto mac = tv::hmacSha256(c.key.data(), c.key.size(), c.data.data(), c.data.size());
    EXPECT_EQ(tv::toHex(mac.data(), mac.size()), c.mac) << c.data;
  }
  // The arrays differ only in their last byte, so a comparison that stopped early would wrongly
  // call them equal.
  const uint8_t a[] = {1, 2, 3}, b[] = {1, 2, 4};
  EXPECT_TRUE(tv::equalInConstantTime(a, a, 3));
  EXPECT_FALSE(tv::equalInConstantTime(a, b, 3));
}
