// Remote configuration of a relay-service camera through the facade, the real player adapter and the real
// relay SDK: each builder's request as the test kit's device receives it (the request code, the text with
// its terminating zero, the text form, every member, the credentials digest as md5sum gives it), and the
// device's answer (well formed, wrong-typed, not an object, empty, failed, not JSON) as the screen in the
// device-settings role receives it.
#include <json/json.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "platform/uikit/view.h"
#include "testkit/vtldev/fake_device.h"
#include "tests/e2e/tests/world.h"
#include "vtltp.pb.h"

namespace {

// The two channels differ so that a builder reading the wrong one shows up in the request. The
// value on the wire is one below the constant: 3 - 1 = 2 for "ptz_auto" and 2 - 1 = 1 for the
// rest.
constexpr int kLocal = 3;   // local channel: "ptz_auto" carries 2
constexpr int kRemote = 2;  // device channel: the other methods carry 1
constexpr const char* kEid = "134351234564";
// ConfigCamera answers this command with the test's reply and take() returns requests of this
// command. Other commands get a plain success with an empty body.
constexpr int kRemoteConfigRpc = 259;

// The rows compare these texts character for character as the request's "comments" member, so the
// line breaks inside kM1 count as well.
const char* const kM1 =
    "The max number of rects is 4, 0 means full screen motion detect.\nParam nSensitivity ranges from 0 to 255.\n"
    "Param x,y,w,h is measured in pixels.";
const char* const kM2 = "The value of quality ranges from 0 to 100.";
const char* const kM3 = "Param tmsec means the seconds elapsed since 1970.";
const char* const kM4 = "The value of contrast, brightness, saturation and sharpen ranges from 0 to 255.";

// Parses expected and received text alike, so comparisons go by JSON value and ignore member order
// and spacing. Text that does not parse is recorded as a failure, but the caller carries on with
// whatever value the parser left.
Json::Value J(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(Json::Reader().parse(text, v)) << text;
  return v;
}

// The text with its string literals taken out, so what is left is the writer's layout.
std::string layoutOf(const std::string& text) {
  // One pass with a single state, inside or outside a literal. For example {"a" : "b c"} becomes
  // {"" : ""}: the blank inside "b c" is gone, while the blanks around the colon stay for the
  // layout checks.
  std::string out;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // An escape takes the next character with it, so the quote in \" does not end the literal.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
      // An empty pair of quotes marks where each literal stood, which lets the test look for a
      // name followed by " : ".
      out += "\"\"";
      continue;
    }
    out += c;
  }
  return out;
}

// The camera's side of remote configuration: records every request and answers with the test's reply.
class ConfigCamera {
 public:
  // What one request is answered with. A default Answer is a success whose data is set to an empty
  // text. That is also what the camera replies until answerWith is called.
  struct Answer {
    bool rpcOk = true;  // false: the device answers the request with an error code
    // When false, the reply still reports success but its data member is left unset, as in the
    // "empty answer" case.
    bool hasData = true;
    std::string data;
  };
  ConfigCamera() : dev_(options()) {
    dev_.onOpen = [](int, int, const std::string&) {
      VtlVtltpStreamStartResponse r;
      r.set_err_code(0);
      return tk::vtldev::OpenReply{0, r.SerializeAsString()};
    };
    // Records the request first and builds the reply afterwards, so once a client holds an answer,
    // its request is already there for take() to find.
    dev_.onRpc = [this](int command, uint32_t, const std::string& param) {
      // The function is copied under the lock and called after the lock is released. Calling it
      // with mu_ held would deadlock if it used answerWith or take, since std::mutex is not
      // recursive.
      std::function<Answer(const std::string&)> answer;
      {
        std::lock_guard<std::mutex> lk(mu_);
        requests_.push_back({command, param});
        answer = answer_;
      }
      // Requests with other commands have been recorded by now, but they do not reach the test's
      // function.
      if (command != kRemoteConfigRpc) return tk::vtldev::RpcReply{true, 0, ""};
      VtlVtltpAppCmdRemoteConfigRequest q;
      q.ParseFromString(param);
      const Answer a = answer ? answer(q.data()) : Answer{};
      // The failed request: the code is -3 in place of 0 and there is no body, so nothing of
      // a.data is sent.
      if (!a.rpcOk) return tk::vtldev::RpcReply{true, -3, ""};
      VtlVtltpAppCmdRemoteConfigResponse r;
      if (a.hasData) r.set_data(a.data);
      return tk::vtldev::RpcReply{true, 0, r.SerializeAsString()};
    };
  }
  tk::vtldev::FakeDevice& dev() { return dev_; }
  // Replaces the reply for requests handled from now on. A request whose handler has already
  // copied the earlier function is still answered by that one.
  void answerWith(std::function<Answer(const std::string& request)> f) {
    std::lock_guard<std::mutex> lk(mu_);
    answer_ = std::move(f);
  }
  // The remote-configuration requests received so far, and forgets them.
  std::vector<VtlVtltpAppCmdRemoteConfigRequest> take() {
    // Reading and clearing happen under one lock, so a request that arrives meanwhile is kept for
    // the next call instead of being lost between the two steps.
    std::lock_guard<std::mutex> lk(mu_);
    std::vector<VtlVtltpAppCmdRemoteConfigRequest> out;
    for (auto& [command, param] : requests_)
      if (command == kRemoteConfigRpc) {
        out.emplace_back();
        // A request that does not parse is a test failure, yet it stays in the result, so the
        // count still matches what the device received.
        EXPECT_TRUE(out.back().ParseFromString(param));
      }
    // This also drops the recorded requests of other commands, which were skipped above.
    requests_.clear();
    return out;
  }

 private:
  static tk::vtldev::Options options() {
    tk::vtldev::Options o;
    o.password = "pw";
    o.eid = kEid;
    o.channels = 4;
    return o;
  }
  tk::vtldev::FakeDevice dev_;
  std::mutex mu_;
  std::vector<std::pair<int, std::string>> requests_;  // guarded by mu_
  std::function<Answer(const std::string&)> answer_;   // guarded by mu_
};

// Each test starts with a camera of its own, connected on kLocal, and with no requests or screen
// calls left over from connecting. Tests then call a builder, take the request with oneRequest()
// and look at the screen.
class RelayConfig : public e2e::E2ETest {
 protected:
  // The camera is a member, so it exists before SetUp asks for its port. A failed ASSERT here ends
  // SetUp, and googletest then skips the test body, so a test does not run on a half-made
  // connection.
  void SetUp() override {
    E2ETest::SetUp();
    QLKConnectArgs a;
    a.devType = 2;
    a.nLocalChannel = kLocal;
    a.nRemoteChannel = kRemote;
    a.isWithoutIp = 0;
    a.deviceIp = "127.0.0.1";
    a.devicePort = std::to_string(cam.dev().port());
    a.deviceUserName = "admin";
    a.devicePassword = "pw";
    a.deviceNbrNumber = kEid;
    a.subStream = 1;
    a.showView = std::make_shared<UIView>(CGRectMake(0, 0, 320, 240));
    ASSERT_TRUE(sdk().deviceConnectVideobyDeviceInfoDevType(a));
    helper = sdk().returnCurrentChannelBynLocalChannel(kLocal);
    ASSERT_TRUE(helper);
    ASSERT_TRUE(cam.dev().waitLogin());
    // A login seen by the device is not enough: the helper must report status 2 as well before the
    // tests send their requests.
    ASSERT_TRUE(e2e::pumpUntil([&] { return helper->connectStatus == 2; })) << "status " << helper->connectStatus;
    // The order matters: main-loop work still queued from connecting runs first, and then both
    // records are emptied. Clearing earlier would let a late callback count as a reply in the
    // test.
    e2e::runMain();
    cam.take();
    screen->clear();
  }

  // The one request the device received since the last look, as text (its terminating zero checked), once the
  // questions asked so far have been answered and their answers delivered on the main loop.
  std::string oneRequest() {
    // The flag is shared with the queued block, so it stays alive even if the wait below gives up
    // and the block runs later.
    auto asked = std::make_shared<std::atomic<bool>>(false);
    // A marker placed behind the questions on their own queue: once it has run, the questions
    // asked before it are done. This replaces a fixed delay, and it is also what lets a test
    // conclude that no answer is coming.
    dispatch_async(sdk().relayQuestionQueue(kLocal), [asked] { *asked = true; });
    EXPECT_TRUE(e2e::pumpUntil([&] { return asked->load(); }));
    // The answers are handed to the main loop, so it has to run once more after the marker before
    // the screen's record is complete.
    e2e::runMain();
    auto got = cam.take();
    EXPECT_EQ(got.size(), 1u);
    // The function returns a value, so it cannot use ASSERT, which returns nothing. It records the
    // failure and returns an empty text, which callers treat as no usable request.
    if (got.size() != 1) return "";
    EXPECT_EQ(got[0].command(), 0u);
    const std::string& data = got[0].data();
    EXPECT_FALSE(data.empty());
    // back() on an empty string is undefined, so this has to come before the check of the last
    // byte.
    if (data.empty()) return "";
    EXPECT_EQ(data.back(), '\0');  // the length given counts the terminating zero
    // A text of 10 characters arrives as 11 bytes. The last one is cut off here, and the next
    // check makes sure no other zero sits inside the text, where a C reader would stop early.
    const std::string text = data.substr(0, data.size() - 1);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    return text;
  }

  ConfigCamera cam;
  std::shared_ptr<QLKNimbrelManagerHelper> helper;
};

// What a builder does to the dictionary the caller passed in. None: the row does not check it.
// Kept: it is unchanged after the call. GetsChannel: the builder writes "channelid" into the
// caller's own object, so the screen sees the added member.
enum class Dic { None, Kept, GetsChannel };

// One builder call and the whole request expected from it. The digest covers the three texts
// joined without separators: for VTLGetTime with password "pw" that is "admindev_gtimepw", and
// with an empty password it ends with the method name.
struct Row {
  const char* builder;
  // The dictionary is passed as a mutable reference so that the test can see afterwards whether
  // the builder changed it.
  std::function<void(QLKNimbrelSDK&, Json::Value&)> call;
  const char* method;
  const char* user;
  const char* digest;  // md5sum of user + method + password
  const char* param;   // JSON
  const char* comments;
  // These sit at the top level beside "method" and "param", for example the empty "result" and
  // "error" objects of the PTZ requests. Null means the request has no such members.
  const char* others;  // other members, as a JSON object
  bool compact;
  Dic dic;
};

// The screen's dictionary each builder is given.
const char* const kScreenDic = R"({"bEnable":true,"name":"front door","zones":[1,2]})";
// Serves twice: as the "param" expected on the wire and, for GetsChannel rows, as the state of the
// caller's dictionary after the call.
const char* const kScreenDicWithChannel = R"({"bEnable":true,"name":"front door","zones":[1,2],"channelid":1})";
const char* const kChannel = R"({"channelid":1})";

using S = QLKNimbrelSDK;
// These cover builders with the usual argument order. Those that take the dictionary last, take
// extra values or need other credentials have their lambda written out in the table.
#define GET(fn) [](S& s, Json::Value&) { s.fn(kLocal, "admin", "pw"); }
#define SET(fn) [](S& s, Json::Value& d) { s.fn(kLocal, d, "admin", "pw"); }

std::vector<Row> rows() {
  // Row keeps bare pointers, so the joined texts are static: as plain locals they would be
  // destroyed on return and leave the rows dangling. Here the screen's dictionary is nested under
  // a key of its own beside "channelid", so the caller's object stays as it was.
  static const std::string mdNested = R"({"channelid":1,"md":)" + std::string(kScreenDic) + "}";
  static const std::string osdNested = R"({"channelid":1,"attr":)" + std::string(kScreenDic) + "}";
  return {
      {"VTLAPConnectWifi", SET(VTLAPConnectWifi), "ifconfig_wifi_apconfig", "admin", "d8f26962ce9e9e4f670124136f71ac31",
       kScreenDic, nullptr, nullptr, false, Dic::Kept},
      {"VTLGetAPWifiList", GET(VTLGetAPWifiList), "ifconfig_wifi_list_ap", "admin", "e66dca0bd5e71b03d7e3cd880023601a",
       R"({"bResearch":true})", kM2, nullptr, false, Dic::None},
      {"VTLGetDeviceInfo", GET(VTLGetDeviceInfo), "dev_get_hwinfo", "admin", "42a9f6700dacff00f498b32c8dd0a912", "{}",
       nullptr, nullptr, false, Dic::None},
      {"VTLGetMdetect (empty password)", [](S& s, Json::Value&) { s.VTLGetMdetect(kLocal, "admin", ""); },
       "mdetect_get_param", "admin", "92cbd561a369885862b3202eb06b3e58", kChannel, kM1, nullptr, false, Dic::None},
      {"VTLSetMdetect (user name with a blank)",
       [](S& s, Json::Value& d) { s.VTLSetMdetect(kLocal, d, "ad min", "pw"); }, "mdetect_set_param", "ad min",
       "36b73c71116072f06fdc2e5e869edc69", mdNested.c_str(), kM1, nullptr, true, Dic::Kept},
      {"VTLGetAlarmIvphide", GET(VTLGetAlarmIvphide), "ivp_hide_get_param", "admin", "b3e592a90191cb181c52092ebe07a52a",
       kChannel, nullptr, nullptr, true, Dic::None},
      {"VTLSetAlarmIvphide", SET(VTLSetAlarmIvphide), "ivp_hide_set_param", "admin", "bc2776bf3b8aab0a01be0cd2a206b269",
       kScreenDicWithChannel, nullptr, nullptr, true, Dic::GetsChannel},
      {"VTLGetAlarmIvprl", GET(VTLGetAlarmIvprl), "ivp_rl_get_param", "admin", "8f5c7cd3d1bb1ef28fec71157de30212",
       kChannel, nullptr, nullptr, true, Dic::None},
      {"VTLSetAlarmIvprl", SET(VTLSetAlarmIvprl), "ivp_rl_set_param", "admin", "385122e42cdfde71e9c34d6d318cbb6b",
       kScreenDicWithChannel, nullptr, nullptr, true, Dic::GetsChannel},
      {"VTLGetIvpSupport", GET(VTLGetIvpSupport), "ivp_support_get", "admin", "093ecbf5e62c901a09e5e697e6ca9722",
       kChannel, nullptr, nullptr, true, Dic::None},
      {"VTLGetOSD", GET(VTLGetOSD), "chnosd_get_param", "admin", "9a6f2437b62049912d70c4bab11aa3e3", kChannel, nullptr,
       nullptr, true, Dic::None},
      {"VTLSetOSD", SET(VTLSetOSD), "chnosd_set_param", "admin", "9b1a33f56e2b7a86395191c69441e827", osdNested.c_str(),
       nullptr, nullptr, false, Dic::Kept},
      {"VTLGetTime", GET(VTLGetTime), "dev_gtime", "admin", "a2e7d61a5b271e8d1f2c4a5a38a779fa", R"("")", kM3, nullptr,
       false, Dic::None},
      {"VTLSetTime", SET(VTLSetTime), "dev_stime", "admin", "809e8abf2e93daf42e6210d284d8b5d8", kScreenDic, kM3,
       nullptr, false, Dic::Kept},
      {"VTLGetTiming", GET(VTLGetTiming), "dev_ntp_get", "admin", "c6f67e6b30a766e84c396bd6ff459637", R"("")", nullptr,
       nullptr, false, Dic::None},
      {"VTLSetTiming", SET(VTLSetTiming), "dev_ntp_set", "admin", "024098bfa6003a0675d20124fa5360f4", kScreenDic,
       nullptr, nullptr, false, Dic::Kept},
      {"VTLReStartDev", GET(VTLReStartDev), "dev_reboot", "admin", "a1782108545321e5dd0b0c10a3a5120b",
       R"({"delaymSec":1000})", nullptr, nullptr, true, Dic::None},
      {"VTLReSetDev", GET(VTLReSetDev), "dev_factory_default", "admin", "7b827c14c3fa825ac0bdb48af9961547",
       R"({"bHard":true})", nullptr, nullptr, true, Dic::None},
      {"VTLGetStorageInfo", GET(VTLGetStorageInfo), "storage_get_info", "admin", "7316085bba12f56d404dd559b4cec65f",
       "{}", nullptr, nullptr, true, Dic::None},
      {"VTLFormmat", SET(VTLFormmat), "storage_format", "admin", "2a79bbd232db874308d074fee2f9f2bc", kScreenDic,
       nullptr, nullptr, false, Dic::Kept},
      {"VTLFormmatGetProgress", SET(VTLFormmatGetProgress), "storage_format_get_progress", "admin",
       "6872f635ef5b14bdb519916e1ed21a8a", kScreenDic, nullptr, nullptr, false, Dic::Kept},
      {"VTLGetRecordInfo", GET(VTLGetRecordInfo), "record_get", "admin", "b0f4b1fc32e9ecc1143f4bc4e9a27127", kChannel,
       nullptr, nullptr, true, Dic::None},
      {"VTLSetRecordInfo", SET(VTLSetRecordInfo), "record_set", "admin", "5d4f4216cf035431696b881b6c2dc251", kScreenDic,
       nullptr, nullptr, false, Dic::Kept},
      {"VTLDevUpdateCheck", SET(VTLDevUpdateCheck), "dev_update_check", "admin", "5ae77e844786effe94708ad7843f3fc3",
       kScreenDic, nullptr, nullptr, false, Dic::Kept},
      {"VTLDevUpdate", SET(VTLDevUpdate), "dev_update", "admin", "e4ea062908b2367311f2f35b6c4df5e8", kScreenDic,
       nullptr, nullptr, false, Dic::Kept},
      {"VTLDevUpdateGetProgress", SET(VTLDevUpdateGetProgress), "dev_update_get_progress", "admin",
       "7674dbe892731b75788911388ff9fd8d", kScreenDic, nullptr, nullptr, false, Dic::Kept},
      {"VTLGetDncutImage", GET(VTLGetDncutImage), "image_get_dncut_param", "admin", "0749ac16b533c4769fb68a7514b8c403",
       kChannel, nullptr, nullptr, false, Dic::None},
      {"VTLSetDncutImage", SET(VTLSetDncutImage), "image_set_dncut_param", "admin", "4e6db502158a4ead915b40bd3d0f89fd",
       kScreenDicWithChannel, nullptr, nullptr, false, Dic::GetsChannel},
      {"VTLAlarmlightBalarming", GET(VTLAlarmlightBalarming), "alarmlight_balarming", "admin",
       "692fc20b495cb6f416daafa616da0c50", kChannel, nullptr, nullptr, false, Dic::None},
      {"VTLGetAlarmLightStatus", GET(VTLGetAlarmLightStatus), "alarmlight_balarming", "admin",
       "692fc20b495cb6f416daafa616da0c50", kChannel, nullptr, nullptr, false, Dic::None},
      {"VTLManualSetAlarmlight", SET(VTLManualSetAlarmlight), "manual_set_alarmlight", "admin",
       "fe7eac280e64d93697c00198395b9490", kScreenDic, nullptr, nullptr, false, Dic::Kept},
      {"VTLSetCloseAlarmLight on", [](S& s, Json::Value&) { s.VTLSetCloseAlarmLight(kLocal, "admin", "pw", true); },
       "manual_set_alarmlight", "admin", "fe7eac280e64d93697c00198395b9490", R"({"bOpen":true})", nullptr, nullptr,
       false, Dic::None},
      {"VTLSetCloseAlarmLight off", [](S& s, Json::Value&) { s.VTLSetCloseAlarmLight(kLocal, "admin", "pw", false); },
       "manual_set_alarmlight", "admin", "fe7eac280e64d93697c00198395b9490", R"({"bOpen":false})", nullptr, nullptr,
       false, Dic::None},
      {"VTLImageGetAbility", GET(VTLImageGetAbility), "image_get_ability", "admin", "b73a92f52cd410a0e53aee3eb7395839",
       kChannel, nullptr, nullptr, false, Dic::None},
      {"VTLImageGetParam", GET(VTLImageGetParam), "image_get_param", "admin", "cd56e1051a5f0a94d829c874a2a10a40",
       kChannel, kM4, nullptr, false, Dic::None},
      {"VTLImageSetParam", SET(VTLImageSetParam), "image_set_param", "admin", "c912f38cc794e9ba69865c2bcc1e5517",
       kScreenDicWithChannel, kM4, nullptr, false, Dic::GetsChannel},
      {"VTLPrivacyHideGetParam", GET(VTLPrivacyHideGetParam), "privacy_hide_get_param", "admin",
       "91111c3660d95d7c3fe186f2e9645c6d", kChannel, nullptr, nullptr, false, Dic::None},
      {"VTLPrivacyHideSetParam", SET(VTLPrivacyHideSetParam), "privacy_hide_set_param", "admin",
       "260e733de9cc7639f62ef26d6a48fbe6", kScreenDicWithChannel, nullptr, nullptr, false, Dic::GetsChannel},
      {"VTLSoundfileLevelGet", GET(VTLSoundfileLevelGet), "soundfile_level_get", "admin",
       "8dbb836f629a0ef9f1be37e5a5d93a2f", kChannel, nullptr, nullptr, false, Dic::None},
      {"VTLSoundfileLevelSet", SET(VTLSoundfileLevelSet), "soundfile_level_set", "admin",
       "757697db372dc3a0bac13fef4f7d33df", kScreenDicWithChannel, nullptr, nullptr, false, Dic::GetsChannel},
      {"VTLSetIndicatorled", SET(VTLSetIndicatorled), "dev_set_indicatorled", "admin",
       "eddf1e64fdcb7a4ba74854954d90e0fc", kScreenDic, nullptr, nullptr, false, Dic::Kept},
      {"VTLSet3DTouchChannel",
       [](S& s, Json::Value&) { s.VTLSet3DTouchChannel(kLocal, "admin", "pw", J(R"({"x":1,"y":2,"w":3,"h":4})"), 7); },
       "ptz_zoom_zone", "admin", "6802b0d3b7d48b091d402aed9ecad239",
       R"({"zoneinfo":{"x":1,"y":2,"w":3,"h":4},"channelid":1,"cmd":7})", nullptr, nullptr, false, Dic::None},
      {"VTLGetAlarmMoveTrack", GET(VTLGetAlarmMoveTrack), "get_move_track", "admin", "5f249f8201ec15c69ae518034e4d7a08",
       kChannel, nullptr, nullptr, true, Dic::None},
      {"VTLSetAlarmMoveTrack", [](S& s, Json::Value& d) { s.VTLSetAlarmMoveTrack(kLocal, "admin", "pw", d); },
       "set_move_track", "admin", "646b530c753916e25b994f558af082cc", kScreenDicWithChannel, nullptr, nullptr, true,
       Dic::GetsChannel},
      {"VTLGetAlarmRecord", GET(VTLGetAlarmRecord), "alarm_sound_get", "admin", "28d476005f641f2532d413aa3beb50fb",
       R"({"channelid":1,"bGetData":false})", nullptr, nullptr, true, Dic::None},
      {"VTLSetAlarmRecord",
       [](S& s, Json::Value&) {
         // The expected "param" shows what is taken from this dictionary: file_name and file_data
         // are carried over, "other" is dropped, and channelid and a file_type of "aac" are added.
         s.VTLSetAlarmRecord(kLocal, J(R"({"file_name":"bark","file_data":"AAEC","other":1})"), "admin", "pw");
       },
       "alarm_sound_set", "admin", "1388b8c90a84727c10d3d6aae6a44dfc",
       R"({"channelid":1,"file_name":"bark","file_type":"aac","file_data":"AAEC"})", nullptr, nullptr, false,
       Dic::None},
      {"VTLGetAlarmFace", GET(VTLGetAlarmFace), "ivp_facercg_get_param", "admin", "ee966c3e873b03cc22308ae9e7bcc739",
       kChannel, nullptr, nullptr, true, Dic::None},
      {"VTLSetAlarmFace", SET(VTLSetAlarmFace), "ivp_facercg_set_param", "admin", "ea39236942046bac75e8ef82fa75e127",
       kScreenDicWithChannel, nullptr, nullptr, true, Dic::GetsChannel},
      {"VTLModifyDevPwd", [](S& s, Json::Value&) { s.VTLModifyDevPwd(kLocal, "admin", "old", "new pass"); },
       "account_modify_user", "admin", "8332c166c75e6561bbfb66127f14fee4",
       R"({"name":"admin","passwd":"new pass","description":"This is Adiministrator"})", nullptr,
       R"({"level":"Administrator"})", false, Dic::None},
      {"VTLDeviceOpenChangeStreamWithChannel",
       [](S& s, Json::Value& d) { s.VTLDeviceOpenChangeStreamWithChannel(kLocal, "admin", "pw", d); },
       "stream_set_mobile_quality", "admin", "cf0416b7e479cedeba845afa3b0408c6", kScreenDicWithChannel, nullptr,
       nullptr, true, Dic::Kept},
      {"LTVStartPTZ", [](S& s, Json::Value&) { s.LTVStartPTZ(kLocal, "admin", "pw", -5, 0, 0); }, "ptz_move_start",
       "admin", "4991c7a0abb4aaefb4c5b58efa577ac9", R"({"channelid":1,"panLeft":-5,"tiltUp":0,"zoomIn":0})", nullptr,
       R"({"result":{},"error":{}})", true, Dic::None},
      {"LTVPTZAuto", [](S& s, Json::Value&) { s.LTVPTZAuto(kLocal, "admin", "pw", 9); }, "ptz_auto", "admin",
       "eec3d32aa49c2e32c82d79f201ca3722", R"({"channelid":2,"speed":9})", "Speed ranges from 0 to 254.",
       R"({"result":{},"error":{}})", true, Dic::None},
  };
}

#undef GET
#undef SET

TEST_F(RelayConfig, EveryBuilderReachesTheDeviceInItsFormAndItsReplyReachesTheScreen) {
  // The device echoes the request's method in its answer, so the check on the screen's side proves
  // that the reply belongs to this row's request and not to an earlier one.
  cam.answerWith([](const std::string& request) {
    Json::Value req;
    Json::Reader().parse(request.c_str(), req);  // up to the terminating zero
    return ConfigCamera::Answer{true, true,
                                R"({"method":")" + req["method"].asString() +
                                    R"(","error":{"errorcode":0},"result":{"value":"a b","n":[1,{"k":null}]}})"};
  });
  for (const Row& r : rows()) {
    SCOPED_TRACE(r.builder);
    screen->clear();
    // A fresh copy for each row, because GetsChannel builders write into it and the next row must
    // start without "channelid".
    Json::Value dic = J(kScreenDic);
    r.call(sdk(), dic);
    const std::string text = oneRequest();
    ASSERT_FALSE(text.empty());

    // The text form: one line; compact has no blank outside texts, indented keeps ": " and indentation.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const std::string layout = layoutOf(text);
    if (r.compact) {
      EXPECT_EQ(layout.find(' '), std::string::npos) << text;
    } else {
      // In the indented form a member such as "method" : "dev_gtime" is reduced to "" : "", so
      // finding a quoted name followed by " : " is enough to tell the two forms apart.
      EXPECT_NE(layout.find("\"\" : "), std::string::npos) << text;
    }

    // The expected request is built as a whole and compared as a whole, so a surplus member fails
    // the row just as a missing one does. "comments" is therefore expected to be absent where the
    // row has none.
    Json::Value want = r.others ? J(r.others) : Json::Value(Json::objectValue);
    want["method"] = r.method;
    want["user"]["name"] = r.user;
    want["user"]["digest"] = r.digest;
    want["param"] = J(r.param);
    if (r.comments) want["comments"] = r.comments;
    EXPECT_EQ(J(text), want) << text;

    switch (r.dic) {
      case Dic::None:
        break;
      case Dic::Kept:
        EXPECT_EQ(dic, J(kScreenDic));
        break;
      case Dic::GetsChannel:
        EXPECT_EQ(dic, J(kScreenDicWithChannel));
        break;
    }

    // The answer reached the screen on the main loop, with the local channel.
    auto replies = screen->named("VTLSetDevcieCallBack");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].ints, (std::vector<long long>{kLocal}));
    // The test's own thread runs the main loop, so equal ids mean that the answer was not
    // delivered from a network or queue thread.
    EXPECT_EQ(replies[0].thread, std::this_thread::get_id());
    EXPECT_EQ(replies[0].payload["method"].asString(), r.method);
    EXPECT_EQ(replies[0].payload["result"], J(R"({"value":"a b","n":[1,{"k":null}]})"));
  }
}

// The cases fall into three groups: an object reaches the screen as it is, an answer that is
// empty, failed or valid JSON of another kind arrives as {}, and text that does not parse brings
// no callback.
TEST_F(RelayConfig, HostileAnswersReachTheScreenAsDictionariesOrNotAtAll) {
  struct Case {
    const char* name;
    ConfigCamera::Answer answer;
    bool delivered;
    // Null means that just the payload's type is checked, as for the number beyond 64 bits, where
    // the converted value is not compared.
    const char* dictionary;  // what the screen receives
  };
  // The std::string around the literal is needed: adding '\0' to a bare literal would be pointer
  // arithmetic. The zero becomes a real byte of the answer, and the bytes after it must have no
  // effect on what the screen receives.
  const std::string withZero = std::string(R"({"method":"chnosd_get_param"})") + '\0' + "garbage";
  const std::vector<Case> cases = {
      {"wrong-typed members",
       {true, true, R"({"method":7,"error":"none","result":[1,"x"]})"},
       true,
       R"({"method":7,"error":"none","result":[1,"x"]})"},
      {"number beyond 64 bits", {true, true, R"({"error":{"errorcode":184467440737095516160000}})"}, true, nullptr},
      {"not an object", {true, true, "[1,2,3]"}, true, "{}"},
      {"a bare text", {true, true, R"("ok")"}, true, "{}"},
      {"empty answer", {true, false, ""}, true, "{}"},
      {"failed request", {false, true, ""}, true, "{}"},
      {"text ends at a zero", {true, true, withZero}, true, R"({"method":"chnosd_get_param"})"},
      {"not JSON", {true, true, R"({"method":"chnosd_get_param",)"}, false, nullptr},
      {"binary bytes", {true, true, std::string("\xff\xfe\x01{", 4)}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen->clear();
    // The answer is captured by copy because the camera keeps the function after this iteration,
    // and even after the list of cases is gone.
    cam.answerWith([answer = c.answer](const std::string&) { return answer; });
    sdk().VTLGetOSD(kLocal, "admin", "pw");
    // Besides checking the request, this call waits until the question is answered and delivered.
    // Without it, an empty record for the undelivered cases would prove nothing.
    EXPECT_FALSE(oneRequest().empty());
    auto replies = screen->named("VTLSetDevcieCallBack");  // the question is answered: nothing more comes
    if (!c.delivered) {
      EXPECT_TRUE(replies.empty());
      continue;
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].ints, (std::vector<long long>{kLocal}));
    EXPECT_TRUE(replies[0].payload.isObject());
    if (c.dictionary) {
      EXPECT_EQ(replies[0].payload, J(c.dictionary));
    }
  }

  // A screen dictionary that is not an object is refused: nothing is sent and nothing answers.
  screen->clear();
  // Kept in a variable so that the check below can show that a refused dictionary is not changed
  // either. The calls after it cover a text, a number and an empty array.
  Json::Value list = J("[1,2]");
  sdk().VTLSetAlarmIvphide(kLocal, list, "admin", "pw");
  sdk().VTLSetOSD(kLocal, J(R"("text")"), "admin", "pw");
  sdk().VTLDeviceOpenChangeStreamWithChannel(kLocal, "admin", "pw", J("5"));
  sdk().VTLSetAlarmRecord(kLocal, J("[]"), "admin", "pw");
  EXPECT_TRUE(cam.take().empty());
  EXPECT_EQ(list, J("[1,2]"));
  // A null dictionary reads as an empty one.
  Json::Value none;
  // A default Json::Value is null. The builder turns it into an object and adds the channel, so
  // {"channelid":1} is both what is sent and what the caller's variable holds afterwards.
  sdk().VTLSetAlarmIvprl(kLocal, none, "admin", "pw");
  // oneRequest() also insists on exactly one request, so a refused call whose request arrived late
  // would be counted here and fail.
  EXPECT_EQ(J(oneRequest())["param"], J(kChannel));
  EXPECT_EQ(none, J(kChannel));
  // A local channel without a connection: nothing is sent, no answer.
  screen->clear();
  // SetUp connected channel 3 and nothing else, so channel 4 has no connection to send on.
  sdk().VTLGetOSD(kLocal + 1, "admin", "pw");
  EXPECT_TRUE(cam.take().empty());
  EXPECT_TRUE(screen->named("VTLSetDevcieCallBack").empty());
}

}  // namespace
