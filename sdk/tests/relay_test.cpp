// Relay-service configuration and PTZ requests against a stand-in of the relay client's static function
// 226 that answers on the asking thread after a wait for the device, as the relay client does.
#include <json/json.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>

#include "platform/foundation/safe_json.h"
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
    // The relay client: answers each request with its method and error code 0, on the asking thread, once the
    // test lets it (at most a second later: on the main loop nobody could).
    ftest::staticPeer() = [this](int code, const std::vector<QLKStaticArg>& args) {
      if (code != 226) return;
      std::unique_lock<std::mutex> lk(mu);
      sent.push_back(args.at(2).text);
      lengths.push_back(int(args.at(3).i));
      askedOnMain += tv::RunLoop::main().isMainThread();
      waiting = true;
      waitCv.notify_all();
      waitCv.wait_for(lk, std::chrono::seconds(1), [this] { return !holdAnswers; });
      waiting = false;
      lk.unlock();
      Json::Value req;
      Json::Reader().parse(args.at(2).text, req);
      const std::string reply = "{\"method\":\"" + req["method"].asString() + "\",\"error\":{\"errorcode\":0}}";
      sdk().frameText(20, int(args.at(0).i), 0, reinterpret_cast<const uint8_t*>(reply.c_str()), int(reply.size()));
    };
  }
  void TearDown() override {
    letAnswersGo();
    ftest::settleRelayQuestions(1);
    FacadeTest::TearDown();
  }
  // The last request sent, once the questions asked so far have been answered.
  Json::Value lastRequest() {
    EXPECT_TRUE(ftest::settleRelayQuestions(1));
    std::lock_guard<std::mutex> lk(mu);
    Json::Value v;
    if (sent.empty()) {
      ADD_FAILURE() << "nothing was sent";
      return v;
    }
    EXPECT_TRUE(Json::Reader().parse(sent.back(), v)) << sent.back();
    return v;
  }
  std::string lastText() {
    std::lock_guard<std::mutex> lk(mu);
    return sent.empty() ? "" : sent.back();
  }
  int lastLength() {
    std::lock_guard<std::mutex> lk(mu);
    return lengths.empty() ? -1 : lengths.back();
  }
  void letAnswersGo() {
    std::lock_guard<std::mutex> lk(mu);
    holdAnswers = false;
    waitCv.notify_all();
  }
  std::shared_ptr<QLKNimbrelManagerHelper> helper;
  std::mutex mu;
  std::condition_variable waitCv;
  std::vector<std::string> sent;  // guarded by mu
  std::vector<int> lengths;       // guarded by mu
  int askedOnMain = 0;            // guarded by mu
  bool holdAnswers = false;       // guarded by mu
  bool waiting = false;           // guarded by mu: the relay client is waiting for the device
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
  EXPECT_EQ(lastText().find('\n'), std::string::npos);
  EXPECT_EQ(lastText().find("\": "), std::string::npos);  // compact: no blank after a colon
  EXPECT_EQ(lastLength(), int(lastText().size()) + 1);

  sdk().VTLGetMdetect(1, "admin", "");
  r = lastRequest();
  EXPECT_EQ(r["user"]["digest"].asString(), md5sum("adminmdetect_get_param"));  // empty password
  EXPECT_NE(lastText().find("\" : "), std::string::npos);                       // indented form
  EXPECT_EQ(lastText().find('\n'), std::string::npos);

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

// Every builder: the relay client's wait for the device is never the main loop's, and the answer comes back to
// the delegate on the main loop with the local channel.
TEST_F(Relay, EveryQuestionIsAskedOffTheMainLoopAndAnsweredOnIt) {
  using S = QLKNimbrelSDK;
  struct Row {
    const char* method;
    std::function<void(S&, Json::Value&)> ask;
  };
#define GET(fn, m)                                        \
  {                                                       \
    m, [](S& s, Json::Value&) { s.fn(1, "admin", "pw"); } \
  }
#define SET(fn, m)                                             \
  {                                                            \
    m, [](S& s, Json::Value& d) { s.fn(1, d, "admin", "pw"); } \
  }
  const std::vector<Row> rows = {
      SET(VTLAPConnectWifi, "ifconfig_wifi_apconfig"),
      GET(VTLGetAPWifiList, "ifconfig_wifi_list_ap"),
      GET(VTLGetDeviceInfo, "dev_get_hwinfo"),
      GET(VTLGetMdetect, "mdetect_get_param"),
      SET(VTLSetMdetect, "mdetect_set_param"),
      GET(VTLGetAlarmIvphide, "ivp_hide_get_param"),
      SET(VTLSetAlarmIvphide, "ivp_hide_set_param"),
      GET(VTLGetAlarmIvprl, "ivp_rl_get_param"),
      SET(VTLSetAlarmIvprl, "ivp_rl_set_param"),
      GET(VTLGetIvpSupport, "ivp_support_get"),
      GET(VTLGetOSD, "chnosd_get_param"),
      SET(VTLSetOSD, "chnosd_set_param"),
      GET(VTLGetTime, "dev_gtime"),
      SET(VTLSetTime, "dev_stime"),
      GET(VTLGetTiming, "dev_ntp_get"),
      SET(VTLSetTiming, "dev_ntp_set"),
      GET(VTLGetStorageInfo, "storage_get_info"),
      SET(VTLFormmat, "storage_format"),
      SET(VTLFormmatGetProgress, "storage_format_get_progress"),
      GET(VTLGetRecordInfo, "record_get"),
      SET(VTLSetRecordInfo, "record_set"),
      SET(VTLDevUpdateCheck, "dev_update_check"),
      SET(VTLDevUpdate, "dev_update"),
      SET(VTLDevUpdateGetProgress, "dev_update_get_progress"),
      GET(VTLGetDncutImage, "image_get_dncut_param"),
      SET(VTLSetDncutImage, "image_set_dncut_param"),
      GET(VTLAlarmlightBalarming, "alarmlight_balarming"),
      GET(VTLGetAlarmLightStatus, "alarmlight_balarming"),
      SET(VTLManualSetAlarmlight, "manual_set_alarmlight"),
      GET(VTLImageGetAbility, "image_get_ability"),
      GET(VTLImageGetParam, "image_get_param"),
      SET(VTLImageSetParam, "image_set_param"),
      GET(VTLPrivacyHideGetParam, "privacy_hide_get_param"),
      SET(VTLPrivacyHideSetParam, "privacy_hide_set_param"),
      GET(VTLSoundfileLevelGet, "soundfile_level_get"),
      SET(VTLSoundfileLevelSet, "soundfile_level_set"),
      SET(VTLSetIndicatorled, "dev_set_indicatorled"),
      GET(VTLGetAlarmMoveTrack, "get_move_track"),
      {"set_move_track", [](S& s, Json::Value& d) { s.VTLSetAlarmMoveTrack(1, "admin", "pw", d); }},
      GET(VTLGetAlarmFace, "ivp_facercg_get_param"),
      SET(VTLSetAlarmFace, "ivp_facercg_set_param"),
      {"account_modify_user", [](S& s, Json::Value&) { s.VTLModifyDevPwd(1, "admin", "old", "new"); }},
      GET(VTLReStartDev, "dev_reboot"),
      GET(VTLReSetDev, "dev_factory_default"),
      {"manual_set_alarmlight", [](S& s, Json::Value&) { s.VTLSetCloseAlarmLight(1, "admin", "pw", true); }},
      {"ptz_zoom_zone", [](S& s, Json::Value& d) { s.VTLSet3DTouchChannel(1, "admin", "pw", d, 1); }},
      GET(VTLGetAlarmRecord, "alarm_sound_get"),
      SET(VTLSetAlarmRecord, "alarm_sound_set"),
      {"stream_set_mobile_quality",
       [](S& s, Json::Value& d) { s.VTLDeviceOpenChangeStreamWithChannel(1, "admin", "pw", d); }},
      {"ptz_move_start", [](S& s, Json::Value&) { s.LTVStartPTZ(1, "admin", "pw", 1, 0, 0); }},
      GET(LTVStopPTZ, "ptz_move_stop"),
      {"ptz_auto", [](S& s, Json::Value&) { s.LTVPTZAuto(1, "admin", "pw", 5); }},
      {"ptz_fi_start", [](S& s, Json::Value&) { s.LTVPTZFI(1, "admin", "pw", 3, 1); }},
      {"ptz_fi_stop", [](S& s, Json::Value&) { s.LTVPTZFI(1, "admin", "pw", 3, 0); }},
      {"ptz_move_stat_get", [](S& s, Json::Value&) { s.LTVGetPTZStatus(1); }},
      {"ptz_move_start", [](S& s, Json::Value&) { s.LTVStartPTZ(1, 3, 4); }},
      {"ptz_move_stop", [](S& s, Json::Value&) { s.LTVStopPTZ(1, 21); }},
  };
#undef GET
#undef SET
  for (const Row& r : rows) {
    SCOPED_TRACE(r.method);
    screen->clear();
    {
      std::lock_guard<std::mutex> lk(mu);
      holdAnswers = true;
    }
    Json::Value dic(Json::objectValue);
    dic["bEnable"] = true;
    r.ask(sdk(), dic);
    // The builder is back while the relay client still waits for the device.
    {
      std::unique_lock<std::mutex> lk(mu);
      ASSERT_EQ(askedOnMain, 0);
      EXPECT_TRUE(waitCv.wait_for(lk, std::chrono::seconds(10), [this] { return waiting; }));
    }
    EXPECT_TRUE(screen->named("VTLSetDevcieCallBack").empty());
    letAnswersGo();
    EXPECT_EQ(safe::text(lastRequest(), "method").value_or(""), r.method);
    auto replies = screen->named("VTLSetDevcieCallBack");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].thread, std::this_thread::get_id());  // the main loop's
    EXPECT_EQ(replies[0].ints.at(0), 1);
    EXPECT_EQ(safe::text(replies[0].payload, "method").value_or(""), r.method);
  }
}

// The answer belongs to the page that asked: one that left before the device answered is not called (nor is the
// page that took the role since), one still there is called even when another page took the role meanwhile.
TEST_F(Relay, AnAnswerGoesToThePageThatAskedUnlessItLeft) {
  auto ask = [&](const std::shared_ptr<tk::RecordingScreen>& page) {
    sdk().setRole<VTLSETDEVICEDelegate>(sdk().vTLSETDEVICEDelegate, page);
    {
      std::lock_guard<std::mutex> lk(mu);
      holdAnswers = true;
    }
    sdk().VTLGetOSD(1, "admin", "pw");
    std::unique_lock<std::mutex> lk(mu);
    EXPECT_TRUE(waitCv.wait_for(lk, std::chrono::seconds(10), [this] { return waiting; }));
  };
  auto leaving = std::make_shared<tk::RecordingScreen>();
  ask(leaving);
  sdk().setRole<VTLSETDEVICEDelegate>(sdk().vTLSETDEVICEDelegate, screen);
  std::weak_ptr<tk::RecordingScreen> left = leaving;
  leaving.reset();
  EXPECT_TRUE(left.expired());  // nothing of the question holds the page
  letAnswersGo();
  ASSERT_TRUE(ftest::settleRelayQuestions(1));
  EXPECT_TRUE(screen->named("VTLSetDevcieCallBack").empty());

  auto staying = std::make_shared<tk::RecordingScreen>();
  ask(staying);
  sdk().setRole<VTLSETDEVICEDelegate>(sdk().vTLSETDEVICEDelegate, screen);
  letAnswersGo();
  ASSERT_TRUE(ftest::settleRelayQuestions(1));
  EXPECT_EQ(staying->named("VTLSetDevcieCallBack").size(), 1u);
  EXPECT_TRUE(screen->named("VTLSetDevcieCallBack").empty());
}

// Questions go out one at a time in the order asked (a PTZ stop never overtakes its start), and their answers
// come in that order; an answer raised on the main loop itself reaches the delegate there, an empty one as an
// empty dictionary; a channel without a connection sends nothing.
TEST_F(Relay, QuestionsKeepTheirOrderAndAChannelWithoutConnectionSendsNothing) {
  Json::Value md(Json::objectValue);
  sdk().VTLSetMdetect(1, md, "admin", "pw");
  sdk().VTLGetMdetect(1, "admin", "pw");
  sdk().LTVStartPTZ(1, 1, 3);
  sdk().LTVStopPTZ(1, 21);
  ASSERT_TRUE(ftest::settleRelayQuestions(1));
  const std::vector<std::string> order = {"mdetect_set_param", "mdetect_get_param", "ptz_move_start", "ptz_move_stop"};
  std::vector<std::string> asked, answered;
  {
    std::lock_guard<std::mutex> lk(mu);
    for (const auto& t : sent) {
      asked.push_back(safe::text(safe::parse(t).value_or(Json::Value()), "method").value_or(""));
    }
  }
  for (const auto& c : screen->named("VTLSetDevcieCallBack"))
    answered.push_back(safe::text(c.payload, "method").value_or(""));
  EXPECT_EQ(asked, order);
  EXPECT_EQ(answered, order);

  screen->clear();
  sdk().frameText(20, helper->playerID, 0, nullptr, 0);
  auto replies = screen->named("VTLSetDevcieCallBack");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].payload.empty());
  EXPECT_EQ(replies[0].thread, std::this_thread::get_id());

  // No channel (no test of this program opens channel 16): nothing is sent.
  {
    std::lock_guard<std::mutex> lk(mu);
    sent.clear();
  }
  sdk().VTLReStartDev(16, "admin", "pw");
  ASSERT_TRUE(ftest::settleRelayQuestions(16));
  std::lock_guard<std::mutex> lk(mu);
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
