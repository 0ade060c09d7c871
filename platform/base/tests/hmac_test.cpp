#include <gtest/gtest.h>

#include <string>

#include "platform/base/crypto.h"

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
