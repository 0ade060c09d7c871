// Relay-service configuration and PTZ requests against a stand-in of the relay client's static function
// 226 that answers on the calling thread, as the relay client does.
#include <json/json.h>

#include <cstdio>

#include "platform/foundation/sandbox.h"
#include "sdk/tests/facade_rig.h"

namespace {

using ftest::FacadeTest;

// The digest as the md5sum tool gives it.
std::string md5sum(const std::string& text) {
  const std::string path = tv::sandbox::tmp() + "/digest.txt";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::string cmd = "md5sum '" + path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  char buf[64] = {};
  if (p) {
    if (!std::fgets(buf, sizeof buf, p)) buf[0] = 0;
    pclose(p);
  }
  return std::string(buf, 32);
}

class Relay : public FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    helper = open(1, "ABC20");
    // The relay client: answers each request with its method and error code 0, on the calling thread.
    ftest::staticPeer() = [this](int code, const std::vector<QLKStaticArg>& args) {
      if (code != 226) return;
      sent.push_back(args.at(2).text);
      lengths.push_back(int(args.at(3).i));
      callerThread = std::this_thread::get_id();
      Json::Value req;
      Json::Reader().parse(args.at(2).text, req);
      const std::string reply = "{\"method\":\"" + req["method"].asString() + "\",\"error\":{\"errorcode\":0}}";
      sdk().frameText(20, int(args.at(0).i), 0, reinterpret_cast<const uint8_t*>(reply.c_str()), int(reply.size()));
      repliesBeforeReturn = screen->named("VTLSetDevcieCallBack").size();
    };
  }
  Json::Value lastRequest() {
    Json::Value v;
    EXPECT_TRUE(Json::Reader().parse(sent.back(), v)) << sent.back();
    return v;
  }
  std::shared_ptr<QLKNimbrelManagerHelper> helper;
  std::vector<std::string> sent;
  std::vector<int> lengths;
  std::thread::id callerThread;
  size_t repliesBeforeReturn = 0;
};

TEST_F(Relay, BuildersSendTheirMembersInTheirFormWithTheDigest) {
  Json::Value md(Json::objectValue);
  md["nSensitivity"] = 50;
  sdk().VTLSetMdetect(1, md, "ad min", "pass");
  Json::Value r = lastRequest();
  EXPECT_EQ(r["method"].asString(), "mdetect_set_param");
  EXPECT_EQ(r["user"]["name"].asString(), "ad min");  // blanks inside texts stay
  EXPECT_EQ(r["user"]["digest"].asString(), md5sum("ad minmdetect_set_parampass"));
  EXPECT_EQ(r["param"]["channelid"].asInt(), 0);
  EXPECT_EQ(r["param"]["md"]["nSensitivity"].asInt(), 50);
  EXPECT_NE(r["comments"].asString().find("The max number of rects is 4"), std::string::npos);
  EXPECT_EQ(sent.back().find('\n'), std::string::npos);
  EXPECT_EQ(sent.back().find("\": "), std::string::npos);  // compact: no blank after a colon
  EXPECT_EQ(lengths.back(), int(sent.back().size()) + 1);

  sdk().VTLGetMdetect(1, "admin", "");
  r = lastRequest();
  EXPECT_EQ(r["user"]["digest"].asString(), md5sum("adminmdetect_get_param"));  // empty password
  EXPECT_NE(sent.back().find("\" : "), std::string::npos);                      // indented form
  EXPECT_EQ(sent.back().find('\n'), std::string::npos);

  Json::Value hide(Json::objectValue);
  hide["bEnable"] = true;
  sdk().VTLSetAlarmIvphide(1, hide, "admin", "pw");
  EXPECT_EQ(hide["channelid"].asInt(), 0);  // the caller's dictionary keeps the channel
  Json::Value quality(Json::objectValue);
  quality["quality"] = 2;
  sdk().VTLDeviceOpenChangeStreamWithChannel(1, "admin", "pw", quality);
  EXPECT_FALSE(quality.isMember("channelid"));
  EXPECT_EQ(lastRequest()["param"]["channelid"].asInt(), 0);

  sdk().VTLGetTime(1, "admin", "pw");
  EXPECT_TRUE(lastRequest()["param"].isString());
  sdk().VTLGetDeviceInfo(1, "admin", "pw");
  EXPECT_TRUE(lastRequest()["param"].isObject());
  EXPECT_TRUE(lastRequest()["param"].empty());
  sdk().VTLSetCloseAlarmLight(1, "admin", "pw", false);
  EXPECT_FALSE(lastRequest()["param"]["bOpen"].asBool());
  sdk().VTLModifyDevPwd(1, "admin", "old", "new");
  r = lastRequest();
  EXPECT_EQ(r["user"]["digest"].asString(), md5sum("adminaccount_modify_userold"));
  EXPECT_EQ(r["param"]["passwd"].asString(), "new");
  EXPECT_EQ(r["level"].asString(), "Administrator");

  // PTZ: device channel for moves, local channel for the others, empty result and error objects.
  sdk().LTVStartPTZ(1, "admin", "pw", 0, 0, 5);
  r = lastRequest();
  EXPECT_EQ(r["method"].asString(), "ptz_move_start");
  EXPECT_EQ(r["param"]["zoomIn"].asInt(), 5);
  EXPECT_TRUE(r["result"].isObject() && r["error"].isObject());
  sdk().LTVPTZFI(1, "admin", "pw", 3, 1);
  EXPECT_EQ(lastRequest()["param"]["focusFar"].asInt(), 3);
  sdk().LTVGetPTZStatus(1);
  EXPECT_EQ(lastRequest()["user"]["digest"].asString(), md5sum("adminptz_move_stat_getpw"));
}

TEST_F(Relay, TheReplyReachesTheDelegateOnTheCallingThreadBeforeTheBuilderReturns) {
  sdk().VTLReStartDev(1, "admin", "pw");
  auto replies = screen->named("VTLSetDevcieCallBack");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(repliesBeforeReturn, 1u);
  EXPECT_EQ(callerThread, std::this_thread::get_id());
  EXPECT_EQ(replies[0].thread, std::this_thread::get_id());
  EXPECT_EQ(replies[0].ints.at(0), 1);
  EXPECT_EQ(replies[0].payload["method"].asString(), "dev_reboot");
  // An empty answer still reaches the delegate, as an empty dictionary.
  screen->clear();
  sdk().frameText(20, helper->playerID, 0, nullptr, 0);
  replies = screen->named("VTLSetDevcieCallBack");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].payload.empty());
  // No channel (no test of this program opens channel 16): nothing is sent.
  sent.clear();
  sdk().VTLReStartDev(16, "admin", "pw");
  EXPECT_TRUE(sent.empty());
}

}  // namespace

namespace {

using NoChannel = ftest::FacadeTest;

TEST_F(NoChannel, SettingsWithoutAChannelGoByDirectTransmission) {
  ftest::takeStaticCalls();
  sdk().QLKNoNeedConnectSendIPCOperation(3, 1050, 1, 0, "C123", "admin", "pw");
  auto calls = ftest::takeStaticCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 110);
  const auto& a = calls[0].args;
  ASSERT_EQ(a.size(), 9u);
  EXPECT_EQ(a[0].text, "C123");
  EXPECT_EQ(a[1].text, "admin");
  EXPECT_EQ(a[3].i, 8);  // nCmd
  EXPECT_EQ(a[4].i, 0);  // nParam
  EXPECT_EQ(a[5].i, 9);  // nPacketType
  EXPECT_EQ(a[6].text, "bAlarmEnable=1");
  EXPECT_EQ(a[7].i, 14);
  EXPECT_EQ(a[8].i, 0);  // not encrypted
  sdk().QLKNoNeedConnectSendIPCOperation(3, 1069, 1, 0, "C123", "admin", "pw");
  EXPECT_EQ(ftest::takeStaticCalls().at(0).args[5].i, 16);  // light status by direct transmission

  // With a channel: a universal frame, message type 11 for a classic connect type.
  ASSERT_TRUE(open(3, "ABC30"));
  qlk().reset();
  sdk().QLKNoNeedConnectSendIPCOperation(3, 1050, 1, 2, "C123", "admin", "pw");
  auto sent = qlk().callsNamed("QLK_SendData");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].ints.at(1), 11);
  ASSERT_EQ(sent[0].bytes.size(), 1024u);
  EXPECT_EQ(sent[0].bytes[4], 8);
  EXPECT_EQ(sent[0].bytes[5], 9);
  EXPECT_EQ(std::string(sent[0].bytes.begin() + 14, sent[0].bytes.begin() + 28), "bAlarmEnable=1");
  EXPECT_TRUE(ftest::takeStaticCalls().empty());

  // An accessory name that would add items is refused.
  EXPECT_FALSE(sdk().RemoteMediaEditDeviceAlarm(3, 1, 2, 1, "x;enable=0", 0, "C123", "admin", "pw"));
  EXPECT_TRUE(ftest::takeStaticCalls().empty());
}

}  // namespace

namespace {

using LanSearch = ftest::FacadeTest;

void raise(QLKNimbrelSDK& sdk, int type, const Json::Value& reply) {
  const std::string t = Json::FastWriter().write(reply);
  sdk.frameText(type, 0, 0, reinterpret_cast<const uint8_t*>(t.c_str()), int(t.size()));
}

TEST_F(LanSearch, ClassicRepliesBecomeOneListWithoutDuplicatesOrTemporaryNumbers) {
  ftest::takeStaticCalls();
  sdk().startLanSerchDevice();
  auto calls = ftest::takeStaticCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().code, 7);
  EXPECT_EQ(calls.back().args.at(5).i, 1000);
  EXPECT_EQ(calls.back().args.at(6).i, 30);

  Json::Value a;
  a["no"] = 361;
  a["gid"] = "A";
  a["ip"] = "127.0.0.5";
  a["port"] = 6000;
  a["count"] = 4;
  a["netmod"] = 2;
  a["curmod"] = 1;
  a["privatesize"] = 14;
  a["privateinfo"] = "timer_count=3;";
  a["timeout"] = 1;
  raise(sdk(), 3, a);
  raise(sdk(), 3, a);  // the same device again: no list
  Json::Value tmp = a;
  tmp["gid"] = "tmp";
  tmp["no"] = 5;
  raise(sdk(), 3, tmp);
  Json::Value noGroup = a;
  noGroup["gid"] = "";
  noGroup["no"] = 7;
  noGroup["privatesize"] = 0;
  noGroup["timeout"] = 0;  // the list grows but the screen is not told
  raise(sdk(), 3, noGroup);
  auto lists = screen->named("QLKLancSearchDeviceCallBack");
  ASSERT_EQ(lists.size(), 2u);
  const Json::Value& list = lists.back().payload;
  ASSERT_EQ(list.size(), 1u);  // the temporary number is not listed
  EXPECT_EQ(list[0]["dguid"].asString(), "A361");
  EXPECT_EQ(list[0]["dvip"].asString(), "127.0.0.5");
  EXPECT_EQ(list[0]["timer_count"].asInt(), 1);
  EXPECT_EQ(list[0]["dwifi"].asInt(), 1);
  EXPECT_TRUE(list[0]["iCurMod"].asBool());
  sdk().startLanSerchDevice();  // a new search empties the list
  Json::Value again = a;
  again["no"] = 9;
  raise(sdk(), 3, again);
  EXPECT_EQ(screen->named("QLKLancSearchDeviceCallBack").back().payload.size(), 1u);
}

TEST_F(LanSearch, RelayRepliesFillTheCacheUntilTheEnd) {
  ftest::takeStaticCalls();
  sdk().VTLSearchDeviceWithDeviceType(2, 3000);
  auto calls = ftest::takeStaticCalls();
  ASSERT_FALSE(calls.empty());  // the first use of the helper also starts the LAN search server
  EXPECT_EQ(calls.back().code, 205);
  EXPECT_EQ(calls.back().args.at(0).i, 2);
  Json::Value d;
  d["eid"] = "123abc";
  d["result"] = 0;
  raise(sdk(), 27, d);  // result 0: cached, not reported
  d["result"] = 2;
  d["eid"] = "456def";
  raise(sdk(), 27, d);
  d["eid"] = "456DEF";  // same device
  raise(sdk(), 27, d);
  Json::Value end;
  end["result"] = 1;
  raise(sdk(), 27, end);
  auto got = screen->named("VTLSearchDeviceCallback");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.back().payload.size(), 2u);
}

}  // namespace
