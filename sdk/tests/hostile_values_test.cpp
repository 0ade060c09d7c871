// Device replies whose values are of another JSON type or beyond the range read: 2^63 and beyond, integral
// reals such as 1e19, one past 32 bits. Each reads as absent and nothing ends the process.
#include <json/json.h>

#include <string>
#include <vector>

#include "sdk/QLKPacketModels.h"
#include "sdk/QLKVTLModels.h"
#include "sdk/tests/facade_rig.h"

namespace {

using ftest::FacadeTest;

Json::Value parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(Json::Reader().parse(text, v)) << text;
  return v;
}

TEST(HostileValues, RelaySearchEntriesReadNumbersBeyondTheirRangeAsAbsent) {
  for (const char* big : {"18446744073709551615", "9223372036854775808", "1e19", "1e300", "-1e19"}) {
    SCOPED_TRACE(big);
    const std::string text = std::string(R"({"eid":"E1","result":)") + big + R"(,"online":)" + big + R"(,"dev_type":)" +
                             big + R"(,"trans_port":)" + big + "}";
    auto m = QLKVTLSearchDeviceInfoModel::initWith(parse(text));
    EXPECT_EQ(m->eid, "E1");
    EXPECT_EQ(m->result, 0);
    EXPECT_EQ(m->online, 0);
    EXPECT_EQ(m->deviceType, 0);
    EXPECT_EQ(m->transPort, 0);
  }
  // Values of the other types a peer may send where a number or a text belongs.
  auto m = QLKVTLSearchDeviceInfoModel::initWith(
      parse(R"({"eid":[1],"ip":{"a":1},"result":"7","online":true,"dev_type":null,"dev_list":"x"})"));
  EXPECT_EQ(m->eid, "");
  EXPECT_EQ(m->ip, "");
  EXPECT_EQ(m->result, 7);
  EXPECT_EQ(m->online, 1);
  EXPECT_TRUE(
      QLKVTLGetDeviceInfoModel::initWith(parse(R"({"dev_num":1e19,"dev_list":{"eid":"x"}})"))->deviceList.empty());
}

TEST(HostileValues, PacketDictionariesOfAnyTypeWriteTheirFieldsWithoutFault) {
  std::vector<uint8_t> storage;
  const Json::Value packet =
      parse(R"({"packetType":"6","packetCount":1e19,"packetID":[1],"packetLen":18446744073709551615,
                "extendInfo":{"extendType":"3","extendParam1":18446744073709551615,"extendParam2":1e300,
                              "extendParam3":-1,"extendData":7}})");
  ASSERT_TRUE(QLKStruct2Dic::packetStrcutWithDic(&packet, &storage));
  ASSERT_GE(storage.size(), 20u);
  EXPECT_EQ(storage[0] & 0x1f, 6);  // the text "6" is the number 6
  EXPECT_EQ(std::vector<uint8_t>(storage.begin() + 8, storage.begin() + 16), std::vector<uint8_t>(8, 0));  // absent
  EXPECT_EQ(std::vector<uint8_t>(storage.begin() + 16, storage.begin() + 20), std::vector<uint8_t>(4, 0xFF));
  // Whatever stands where the extension belongs.
  for (const char* odd : {R"({"packetType":6,"extendInfo":[1,2]})", R"({"packetType":6,"extendInfo":"x"})",
                          R"({"packetData":{"a":1}})"}) {
    Json::Value d = parse(odd);
    std::vector<uint8_t> b;
    EXPECT_TRUE(QLKStruct2Dic::packetStrcutWithDic(&d, &b)) << odd;
  }
}

void deviceText(QLKNimbrelSDK& sdk, int player, const std::string& text) {
  sdk.normalData(17, player, 0, reinterpret_cast<const uint8_t*>(text.c_str()), int(text.size()));
}

// The failed-download code comes negated: the least int has no negation (an overflow the sanitizer stops on).
TEST_F(FacadeTest, DeviceTextsWithExtremeNumbersReachTheScreenWithoutFault) {
  auto h = open(9, "C12");
  const int id = h->playerID;
  screen->clear();
  deviceText(sdk(), id, R"({"nCmd":17,"nPacketType":1,"result":0,"nParam":-2147483648})");
  deviceText(sdk(), id, R"({"nCmd":17,"nPacketType":1,"result":0,"nParam":-5})");
  auto failed = screen->named("remoteDownLoadCallBack");
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].ints, (std::vector<long long>{0}));
  EXPECT_EQ(failed[1].ints, (std::vector<long long>{5}));
  for (const char* odd :
       {R"({"nCmd":18446744073709551615,"nPacketType":1e19,"result":[],"data":{"ap_list":7}})",
        R"({"nCmd":20,"nPacketType":4,"data":"{\"ap_list\":[{\"name\":1e19,\"pwd\":[]},3]}"})",
        R"({"nCmd":16,"nPacketType":1,"result":9223372036854775808})", R"({"nCmd":18,"nPacketType":16,"data":7})",
        R"({"nCmd":18,"nPacketType":16,"data":"{\"method\":\"remoteRecordDate\",\"list\":[3,{\"date\":1e19}]}"})"}) {
    SCOPED_TRACE(odd);
    deviceText(sdk(), id, odd);
  }
  // A frame-and-text report of a relay playback's time beyond 64 bits, and of one that is no number.
  sdk().frameText(13, id, 4, reinterpret_cast<const uint8_t*>(R"({"time":18446744073709551616})"), 29);
  sdk().frameText(13, id, 4, reinterpret_cast<const uint8_t*>(R"({"time":[1]})"), 12);
}

// Texts no device of the world sends: nested past the JSON reader's own limit (where it throws), cut short, with
// bytes that are no UTF-8. Each is no reply, and the next good one is taken as ever.
TEST_F(FacadeTest, DeviceTextsNestedPastTheReadersLimitOrCutShortEndNothing) {
  auto h = open(9, "C12");
  const int id = h->playerID;
  screen->clear();
  const std::string deep = std::string(1001, '[') + std::string(1001, ']');
  for (const std::string& odd : {std::string(R"({"nCmd":17,"nPacketType":1,"result":0,"nParam":)") + deep + "}", deep,
                                 std::string(R"({"nCmd":20,"nPacketType":4,"data":")") + deep + "\"}",
                                 std::string(R"({"nCmd":17,"nPacketType":1,"res)")}) {
    SCOPED_TRACE(odd.substr(0, 60));
    deviceText(sdk(), id, odd);
    sdk().frameText(13, id, 4, reinterpret_cast<const uint8_t*>(odd.c_str()), int(odd.size()));
  }
  EXPECT_TRUE(screen->named("remoteDownLoadCallBack").empty());
  // A byte that is no UTF-8 costs the reply nothing but itself.
  deviceText(sdk(), id, "{\"nCmd\":17,\"nPacketType\":1,\"result\":0,\"nParam\":-7,\"x\":\"\xFF\"}");
  deviceText(sdk(), id, R"({"nCmd":17,"nPacketType":1,"result":0,"nParam":-5})");
  const auto failed = screen->named("remoteDownLoadCallBack");
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].ints, (std::vector<long long>{7}));
  EXPECT_EQ(failed[1].ints, (std::vector<long long>{5}));
  // A relay device's details, nested as deep in its "props" text.
  Json::Value entry;
  entry["eid"] = "E1";
  entry["props"] = "{\"a\"=" + deep + "}";
  auto m = QLKVTLSearchDeviceInfoModel::initWith(entry);
  EXPECT_EQ(m->eid, "E1");
  EXPECT_FALSE(m->props);
}

}  // namespace
