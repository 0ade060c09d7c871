#include <gtest/gtest.h>

#include <set>

#include "app/uikit/Base64Helper.h"
#include "app/uikit/QLRegularUtils.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Encodings, Base64Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abc", "YWJj"},
      {"a", "YQ=="},
  };
  for (const auto& [in, out] : vectors) {
    EXPECT_EQ(Base64Helper::base64EncodedStringFrom(bytes(in)), out) << in;
    EXPECT_EQ(Base64Helper::base64StringFromText(in), out) << in;
  }
  EXPECT_EQ(Base64Helper::base64EncodedStringFrom({0xfb, 0xff}), "+/8=");
  EXPECT_EQ(Base64Helper::base64StringFromText("中"), "5Lit");
}

TEST(Encodings, UrlSafeDecoding) {
  Base64Helper h;
  EXPECT_EQ(h.Base64Deconding("Zm9vYmFy"), "foobar");
  EXPECT_EQ(h.Base64Deconding("Zm9vYg"), "foob");
  EXPECT_EQ(h.Base64Deconding("Zm9vYmE="), "fooba");
  EXPECT_EQ(h.Base64Deconding("YSBiIGM"), "abc");  // "a b c" with its blanks removed
  EXPECT_EQ(h.Base64Deconding("P-_-"), "");        // "?\xef\xfe" after '-'/'_' swap is no UTF-8 text
  EXPECT_EQ(h.Base64Deconding("L3BpYy8xLmpwZz94PT8_"), "/pic/1.jpg?x=??");
  EXPECT_EQ(h.Base64Deconding("!!!!"), "");
  EXPECT_EQ(h.Base64Deconding(""), "");
}

TEST(Encodings, Md5Rfc1321Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [in, out] : vectors) EXPECT_EQ(Base64Helper::md5HexDigest(in), out) << in;
  EXPECT_EQ(Base64Helper::md5HexDigest(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Encodings, HexTexts) {
  const uint8_t addr[9] = {0x00, 0x12, 0x4b, 0x00, 0x1a, 0xff, 0x0c, 0x7f, 0x99};
  EXPECT_EQ(QLRegularUtils::getNsstringFromByte(addr, 9), "00124b001aff0c7f");
  EXPECT_EQ(QLRegularUtils::getNsstringFromByte(addr, 8), "00124b001aff0c7f");
  EXPECT_EQ(QLRegularUtils::getNsstringFromByte(addr, 7), std::nullopt);  // never read past the buffer
  EXPECT_EQ(QLRegularUtils::getNsstringFromByte(nullptr, 8), std::nullopt);
  EXPECT_TRUE(QLRegularUtils::is64bit());

  const struct {
    const char* text;
    std::optional<std::vector<uint8_t>> want;
  } cases[] = {
      {"0a 1B", std::vector<uint8_t>{10, 27}},
      {"", std::vector<uint8_t>{}},
      {"  ", std::vector<uint8_t>{}},
      {"ff00", std::vector<uint8_t>{255, 0}},
      {"abc", std::nullopt},
      {"0G", std::nullopt},
      {"0x10", std::nullopt},
      {"0a\t1b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(QLRegularUtils::stringToByte(c.text), c.want) << c.text;
}

TEST(Encodings, BaseTwoTexts) {
  const std::pair<long, const char*> cases[] = {
      {0, "0"}, {1, "1"}, {5, "101"}, {255, "11111111"}, {1024, "10000000000"}};
  for (const auto& [n, text] : cases) {
    EXPECT_EQ(QLRegularUtils::toBinarySystemWithDecimalSystem(n), text);
    EXPECT_EQ(QLRegularUtils::toDecimalSystemWithBinarySystem(text), std::to_string(n));
  }
  EXPECT_EQ(QLRegularUtils::toDecimalSystemWithBinarySystem(""), "0");
  EXPECT_EQ(QLRegularUtils::toDecimalSystemWithBinarySystem("12"), "4");  // each digit counts with its value
  EXPECT_EQ(QLRegularUtils::toDecimalSystemWithBinarySystem("1x1"), "5");
  EXPECT_EQ(QLRegularUtils::toDecimalSystemWithBinarySystem(std::string(40, '1')), "-1");  // int arithmetic
}

TEST(Encodings, RandomNumbersStayInTheirRange) {
  for (int i = 0; i < 100; ++i) EXPECT_EQ(QLRegularUtils::getRandomNumber(7, 7), 7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int v = QLRegularUtils::getRandomNumber(-2, 2);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 2);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 5u);
  int wide = QLRegularUtils::getRandomNumber(INT_MIN, INT_MAX);
  (void)wide;  // the whole int range is drawable without overflow (checked by the sanitizers)
}

}  // namespace
