// Device reply texts, account lists, device numbers and classic stream headers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/QLKNimbrelNetworkGeneralHelper.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {

QLKNimbrelNetworkGeneralHelper& h() { return QLKNimbrelNetworkGeneralHelper::shareQLKNimbrelNetworkGeneralHelper(); }

Json::Value dict(std::initializer_list<std::pair<const char*, const char*>> items) {
  Json::Value d(Json::objectValue);
  for (auto& [k, v] : items) d[k] = v;
  return d;
}

TEST(ReplyText, ItemsBecomeDictionaryEntries) {
  struct Case {
    const char* text;
    Json::Value want;
  } cases[] = {
      {"a=1;b=2", dict({{"a", "1"}})},  // the last item has no ";"
      {"a=1;a=2;", dict({{"a", "2"}})},
      {"a=;b=2;", dict({{"a", ""}, {"b", "2"}})},
      {"=1;b=2;", dict({})},
      {"", dict({})},
      {"abc;def=1;", dict({{"abc;def", "1"}, {"def", "1"}})},
      {"k=\xC3\xA9t\xC3\xA9;bad=\xFF;", dict({{"k", "\xC3\xA9t\xC3\xA9"}})},  // a value that is no UTF-8 is left out
      {"noequals;", dict({})},
  };
  for (auto& c : cases) EXPECT_EQ(h().convertpBufferToMDictionary(c.text), c.want) << c.text;
  EXPECT_EQ(h().convertpBufferToMDictionary(nullptr), dict({}));
  EXPECT_EQ(h().convertpBufferNoUtf8ToMDictionary("bad=\xFF;ok=1;"), dict({{"bad", ""}, {"ok", "1"}}));
  // A part longer than the parser takes ends the parse with what was read.
  std::string longValue = "a=1;b=" + std::string(3000, 'x') + ";c=3;";
  EXPECT_EQ(h().convertpBufferToMDictionary(longValue.c_str()), dict({{"a", "1"}}));
}

TEST(ReplyText, KeyLookUpAndAccountLists) {
  EXPECT_EQ(h().findBufferInExitValueToByKey("nID=5;ID=7;", "ID"), "5");  // first occurrence, inside nID
  EXPECT_EQ(h().findBufferInExitValueToByKey("a=1;", "zz"), "");
  auto list = h().convertAccountBufferToArray("ID=admin;POWER=1;DESCRIPT=x;ID=guest;POWER=2;DESCRIPT=y;");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["ID"].asString(), "admin");
  EXPECT_EQ(list[1]["POWER"].asString(), "2");
}

TEST(DeviceNumber, SplitAndLegality) {
  std::string group = "keep";
  int32_t number = 77;
  h().getNbrGroupStrAndNbrNumberByNbrNumberString(nullptr, &group, &number);
  EXPECT_EQ(group, "keep");
  EXPECT_EQ(number, 77);
  h().getNbrGroupStrAndNbrNumberByNbrNumberString("A3B61", &group, &number);
  EXPECT_EQ(group, "AB");
  EXPECT_EQ(number, 361);
  h().getNbrGroupStrAndNbrNumberByNbrNumberString("ABC", &group, &number);
  EXPECT_EQ(number, 0);

  struct Case {
    const char* text;
    bool legal;
  } cases[] = {{"A1", true},     {"ABCD1234567890", true}, {"a2147483647", true},  {"ABCDE1", false}, {"1A", false},
               {"A0123", false}, {"A12345678901", false},  {"A2147483648", false}, {"A12B", false},   {"", false},
               {"A-12", false}};
  for (auto& c : cases) EXPECT_EQ(h().predicateNBRIsLegal(c.text), c.legal) << c.text;
}

std::vector<uint8_t> extendedHeader(uint16_t num, uint16_t den, size_t size = 96) {
  std::vector<uint8_t> b(size, 0);
  b[6] = 0x40;  // width 320
  b[7] = 0x01;
  b[10] = 0xF0;  // height 240
  std::memcpy(&b[34], "QFH", 3);
  b[40] = 7;  // codec id
  b[50] = uint8_t(num);
  b[52] = uint8_t(den);
  b[54] = 2;   // audio type
  b[62] = 99;  // total frames
  return b;
}

TEST(StreamHeader, FrameRateCodecAndPlaybackTotals) {
  int audio = -1, codec = -1;
  auto hdr = extendedHeader(25, 1);
  EXPECT_TRUE(h().IsFILE_HEADER_EX(hdr.data(), hdr.size()));
  EXPECT_DOUBLE_EQ(h().getPlayVideoframeFrate(0, hdr.data(), hdr.size(), &audio, &codec), 25.0);
  EXPECT_EQ(audio, 2);
  EXPECT_EQ(codec, 7);
  auto fifteen = extendedHeader(30, 2);
  EXPECT_DOUBLE_EQ(h().getPlayVideoframeFrate(0, fifteen.data(), fifteen.size(), nullptr, nullptr), 15.0);
  // A denominator of 0 gives the usual 25 instead of a division by zero.
  auto zero = extendedHeader(25, 0);
  EXPECT_DOUBLE_EQ(h().getPlayVideoframeFrate(0, zero.data(), zero.size(), nullptr, nullptr), 25.0);
  auto short95 = extendedHeader(25, 1, 95);
  EXPECT_FALSE(h().IsFILE_HEADER_EX(short95.data(), short95.size()));
  const uint32_t v10 = uint32_t('Q') | uint32_t('L') << 8 | uint32_t('S') << 16 | 10u << 24;
  EXPECT_DOUBLE_EQ(h().getPlayVideoframeFrate(v10, hdr.data(), hdr.size(), nullptr, nullptr), 25.0);
  EXPECT_TRUE(h().checkConnectVideoInExistStartCode(v10, nullptr, 0));
  EXPECT_FALSE(h().checkConnectDeviceEncodModel(uint32_t('Q') | uint32_t('L') << 8 | uint32_t('S') << 16 | 4u << 24));

  int w = 0, ht = 0;
  double rate = 0;
  EXPECT_EQ(h().getRemotePlaybackTotalFrameAndframeFrate(hdr.data(), hdr.size(), &w, &ht, &rate), 99);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(ht, 240);
  const uint8_t plain[12] = {0x40, 1, 0, 0, 0xF0, 0, 0, 0, 10, 0, 0, 0};
  EXPECT_EQ(h().getRemotePlaybackTotalFrameAndframeFrate(plain, 12, &w, &ht, &rate), 10);
  EXPECT_EQ(h().getRemotePlaybackTotalFrameAndframeFrate(plain, 8, &w, &ht, &rate), 0);
  EXPECT_DOUBLE_EQ(rate, 25.0);
}

TEST(FacadeText, ErrorIndexGbkAndRelayIdentifiers) {
  EXPECT_EQ(QLKNimbrelSDK::getConnectErrInfoindex("NBR is Offline"), "21");
  EXPECT_EQ(QLKNimbrelSDK::getConnectErrInfoindex("Connect Timeout"), "16");
  EXPECT_EQ(QLKNimbrelSDK::getConnectErrInfoindex("connect error"), "30");
  EXPECT_EQ(QLKNimbrelSDK::getConnectErrInfoindex("something else"), "0");
  EXPECT_EQ(QLKNimbrelSDK::gbkToUtf8("\xC4\xE3\xBA\xC3"), "\xE4\xBD\xA0\xE5\xA5\xBD");  // "ni hao"
  EXPECT_EQ(QLKNimbrelSDK::gbkToUtf8("\x81"), "");                                      // a cut sequence
  EXPECT_TRUE(QLKNimbrelSDK::isSecondPureInt("12ab"));
  EXPECT_FALSE(QLKNimbrelSDK::isSecondPureInt("1"));
  EXPECT_FALSE(QLKNimbrelSDK::isSecondPureInt("AB12"));
  EXPECT_EQ(h().judgeAPPSystemLanguage("zh-Hans-CN"), 1);
  EXPECT_EQ(h().judgeAPPSystemLanguage("zh-Hant-TW"), 2);
  EXPECT_EQ(h().judgeAPPSystemLanguage("de-DE"), 3);
  EXPECT_EQ(h().judgeAPPSystemLanguage("en-US"), 0);
}

}  // namespace
