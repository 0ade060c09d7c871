// The facade's operations as the device and the libraries receive them: door-bell and cat-eye settings,
// settings by text, record modes and text-chat requests in their byte layouts; the static functions of the
// helper service, device ids, versions and broadcast with their arguments; relay PTZ by operation type; and
// the device replies that reach the screens' roles (playback start and progress, nearby access points, the
// first picture, texts without a terminator, a cancelled download).
#include <json/json.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "NPlayer/view/GlView.h"
#include "NPlayer/view/MyUIView.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/view.h"
#include "sdk/tests/facade_rig.h"
#include "testkit/core/temp_dir.h"

namespace {

using ftest::FacadeTest;

std::vector<uint8_t> le32(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
  return b;
}

// Wire forms written from the layouts: the 1024-byte universal message and the extended text message.
std::vector<uint8_t> universal(uint8_t cmd, uint8_t type, uint32_t param, const std::string& text) {
  std::vector<uint8_t> b = le32({1});
  b.push_back(cmd);
  b.push_back(type);
  auto rest = le32({param, uint32_t(text.size())});
  b.insert(b.end(), rest.begin(), rest.end());
  b.insert(b.end(), text.begin(), text.end());
  b.resize(1024, 0);
  return b;
}
std::vector<uint8_t> x(uint32_t head, uint32_t sub, const std::string& text = "") {
  auto b = le32({head, sub, 0, 0, 0});
  b.insert(b.end(), text.begin(), text.end());
  return b;
}
using Message = std::pair<long long, std::vector<uint8_t>>;  // (message type, bytes)
const Message kRefresh{81, le32({0x4005, 1})};

std::vector<Message> sentMessages() {
  std::vector<Message> out;
  for (auto& c : tk::FakeQlk::instance().calls())
    if (c.name == "QLK_SendData" || c.name == "QLK_SendCMD") out.emplace_back(c.ints.at(1), c.bytes);
  return out;
}

// The static calls of one code, waited for (bounded) when they are made from a global queue.
std::vector<ftest::StaticCall> waitForStatic(int code, size_t count = 1) {
  std::vector<ftest::StaticCall> got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.size() < count && std::chrono::steady_clock::now() < until) {
    for (auto& c : ftest::takeStaticCalls())
      if (c.code == code) got.push_back(c);
    if (got.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return got;
}

std::string text(const std::vector<uint8_t>& b, size_t at, size_t n) {
  const char* p = reinterpret_cast<const char*>(b.data() + at);
  return std::string(p, strnlen(p, n));
}

class FacadeOps : public FacadeTest {
 protected:
  // Raises a frame-and-text event whose text sits in a heap block of exactly its length, without a
  // terminator, as a relay device's bytes arrive.
  void raise(int type, int player, int param, const std::string& body, int length = -1) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[body.empty() ? 1 : body.size()]);
    std::memcpy(exact.get(), body.data(), body.size());
    sdk().frameText(type, player, param, exact.get(), length < 0 ? int(body.size()) : length);
  }
};

TEST_F(FacadeOps, DoorBellAndCatEyeSettingsGoOutAsUniversalMessages) {
  auto h = open(3, "ABC31");
  const int id = h->playerID;
  struct Row {
    int type;
    uint8_t cmd, packet;
    const char* key;  // "key=<command>" or no text
  };
  const Row rows[] = {
      {1001, 2, 1, nullptr},
      {1002, 6, 2, "nStorageResolution"},
      {1003, 6, 3, "nRecordTime"},
      {1004, 6, 4, "bAutoSwitch"},
      {1005, 6, 5, nullptr},
      {1006, 7, 2, "bBellLight"},
      {1007, 7, 3, "nLCDShowTime"},
      {1008, 8, 2, "bAlarmType"},
      {1009, 8, 3, "bPirEnable"},
      {1010, 8, 4, "bGsensorEnable"},
      {1011, 8, 5, "bMDetect"},
      {1012, 9, 2, nullptr},
      {1013, 9, 3, nullptr},
      {1016, 5, 1, nullptr},
      {1017, 5, 5, nullptr},
      {1018, 5, 2, nullptr},
      {1019, 5, 3, nullptr},
      {1020, 5, 4, nullptr},
      {1021, 5, 6, nullptr},
      {1033, 19, 2, nullptr},
      {1034, 19, 3, nullptr},
      {1037, 3, 3, "nTimeZone"},
      {1038, 3, 4, "nTimeFormat"},
      {1039, 3, 5, "bSntp"},
      {1040, 19, 1, "nMobileQuality"},
      {1041, 7, 5, "nRingAndLCD"},
      {1042, 7, 6, "nLanguage"},
      {1043, 19, 4, nullptr},
      {1044, 19, 5, nullptr},
      {1045, 8, 8, "bFriendAlarmEnable"},
      {1064, 8, 9, "PirTime"},
      {1066, 8, 10, "bCoverEn"},
      {1067, 7, 7, "bEnableWdr"},
      {1084, 7, 8, "nBellRing"},
      {1085, 7, 9, "nBellVolume"},
      {1086, 7, 10, "nDayNightMode"},
      {1087, 8, 18, "bFriendAlarmEnable"},
      {1088, 8, 19, "PirTime"},
      {1089, 8, 20, "bKnockDoorNotice"},
      {1090, 8, 21, "bSMDEnable"},
      {1091, 8, 22, "nPirInterval"},
      {1092, 8, 23, "nRecTime"},
      {1093, 8, 24, "bDismantleAlarmEnable"},
      {1094, 19, 6, nullptr},
      {1095, 19, 7, nullptr},
      {1096, 19, 8, nullptr},
      {1097, 19, 9, nullptr},
      {1098, 19, 10, "nQuickReply"},
      {1099, 5, 7, "bAutoUpdate"},
      {1102, 8, 25, "bPowerSaving"},
  };
  for (const Row& r : rows) {
    qlk().reset();
    sdk().QLKSendOperation(3, r.type, 7);
    const std::string t = r.key ? std::string(r.key) + "=7" : "";
    EXPECT_EQ(sentMessages(), (std::vector<Message>{{5, universal(r.cmd, r.packet, 0, t)}})) << r.type;
  }
  // Talk open and close leave the frame parameter 0 like every universal frame; open makes the channel the talk
  // target.
  sdk().currentPlayerID = 0;
  qlk().reset();
  sdk().QLKSendOperation(3, 1100, 9);
  EXPECT_EQ(sentMessages(), (std::vector<Message>{{5, universal(4, 1, 0, "")}}));
  EXPECT_EQ(sdk().currentPlayerID, id);
  qlk().reset();
  sdk().QLKSendOperation(3, 1101, 9);
  EXPECT_EQ(sentMessages(), (std::vector<Message>{{5, universal(4, 2, 0, "")}}));
  for (int other : {1000, 1014, 1022, 1046, 1103}) {
    qlk().reset();
    sdk().QLKSendOperation(3, other, 1);
    EXPECT_TRUE(sentMessages().empty()) << other;
  }
}

TEST_F(FacadeOps, TextSettingsRecordModesAndRequestsSendTheirLayouts) {
  auto h = open(4, "ABC32");
  h->isDisplayVideo = true;
  h->isOnlyIState = false;
  struct Case {
    const char* name;
    std::function<void()> send;
    std::vector<Message> want;
    bool refreshesAfter = false;  // any further messages are refresh requests
  };
  std::vector<Case> cases = {
      {"cat show set",
       [&] { sdk().remoteOperationDeviceInfoCat(4, 1041, "a=1"); },
       {{81, x(0x606, 2, "a=1;")}, {81, x(0x606, 1)}}},
      {"cat smart pir",
       [&] { sdk().remoteOperationDeviceInfoCat(4, 1045, "b=0"); },
       {{81, x(0x626, 3, "b=0;")}, {81, x(0x626, 1)}}},
      {"cat memory", [&] { sdk().remoteOperationDeviceInfoCat(4, 1048, ""); }, {{81, x(0x66, 1)}}},
      {"cat version set", [&] { sdk().remoteOperationDeviceInfoCat(4, 1053, ""); }, {{81, x(0x646, 3)}}},
      {"cat alarm sound", [&] { sdk().remoteOperationDeviceInfoCat(4, 1055, ""); }, {{81, x(0x286, 16)}}},
      {"cat alarm stop", [&] { sdk().remoteOperationDeviceInfoCat(4, 1068, ""); }, {{81, x(0x286, 17)}}},
      {"cat outside its set", [&] { sdk().remoteOperationDeviceInfoCat(4, 1050, "a=1"); }, {}},
      {"cat outside its set 2", [&] { sdk().remoteOperationDeviceInfoCat(4, 1069, "a=1"); }, {}},
      {"text chat 1072", [&] { sdk().RemoteOperationAtTextChatSendDataToDevice(4, 1072); }, {{81, x(0x26, 161)}}},
      {"text chat 1079", [&] { sdk().RemoteOperationAtTextChatSendDataToDevice(4, 1079); }, {{81, x(0x26, 6)}}},
      {"text chat other", [&] { sdk().RemoteOperationAtTextChatSendDataToDevice(4, 1090); }, {{81, x(0x26, 0)}}},
      {"alarm time",
       [&] { EXPECT_TRUE(sdk().RemoteSetAlarmTime(4, "08:00", "18:30")); },
       {{81, x(0xE6, 2, "alarmTime0=08:00:00-18:30:59;")}, kRefresh}},
      {"ptz location",
       [&] { sdk().remoteOperationSetSensitivityDevice(4, 1188, "m_x=1;"); },
       {{81, x(0x126, 30, "m_x=1;")}}},
      {"sensitivity",
       [&] { sdk().remoteOperationSetSensitivityDevice(4, 1088, "nSensitivity=3;"); },
       {{81, x(0xC6, 2, "nSensitivity=3;")}, kRefresh}},
      {"sensitivity read", [&] { sdk().remoteOperationReadSensitivityDevice(4, 1089); }, {{81, x(0xC6, 3)}}},
      {"sensitivity outside", [&] { sdk().remoteOperationSetSensitivityDevice(4, 1089, "a=1;"); }, {}},
      {"account list", [&] { sdk().RemoteGetDeviceAccount(4); }, {{81, x(0x86, 3)}}},
      {"sd info", [&] { sdk().getSDInforWith(4, 1025); }, {{81, x(0x66, 1)}}},
      {"sd info outside", [&] { sdk().getSDInforWith(4, 1026); }, {}},
      {"format", [&] { sdk().FormatSDWith(4, 1030); }, {{81, x(0x66, 6)}}},
      {"old record stop", [&] { sdk().stopOldVedioWith(4, 1031); }, {{81, x(0x66, 3)}}, true},
      {"old record start", [&] { sdk().startOldVedioWith(4, 1032); }, {{81, x(0x66, 2)}}, true},
      {"record stop",
       [&] { sdk().stopVedioWith(4, 1026); },
       {{81, x(0x66, 2, "bRecEnable=0;bRecAlarmEnable=0;")}},
       true},
      {"record alarm", [&] { sdk().AlarmVedioWith(4, 1028); }, {{81, x(0x66, 7, "storageMode=2;")}}, true},
      {"record manual", [&] { sdk().ManualVedioWith(4, 1029); }, {{81, x(0x66, 7, "storageMode=1;")}}, true},
      {"mode 1059 every 0 s",
       [&] { sdk().changeVedioWith(4, 1059, 0); },
       {{81, x(0x66, 7, "storageMode=3;chFrameSec=4;")}},
       true},
      {"mode 1059 alone", [&] { sdk().changeVedioWith(4, 1059, -1); }, {{81, x(0x66, 7, "storageMode=3;")}}, true},
      {"mode 1029 alone", [&] { sdk().changeVedioWith(4, 1029, -1); }, {{81, x(0x66, 7, "storageMode=1;")}}, true},
      {"mode 1028 every 10 s",
       [&] { sdk().changeVedioWith(4, 1028, 10); },
       {{81, x(0x66, 7, "storageMode=2;chFrameSec=10;")}},
       true},
      {"basic info 1027", [&] { sdk().getBasicInfoRemoteOperation(4, 1027); }, {kRefresh}},
      {"basic info outside", [&] { sdk().getBasicInfoRemoteOperation(4, 1025); }, {}},
      {"alarm edit",
       [&] { EXPECT_TRUE(sdk().RemoteEditDeviceAlarm(4, 2, 77, 1, "door")); },
       {{81,
         [] {
           auto b = le32({17});
           const std::string t = "enable=1;guid=77;type=2;name=door;";
           b.insert(b.end(), t.begin(), t.end());
           b.resize(b.size() + 16, 0);  // a plain message is 20 bytes longer than its text
           return b;
         }()}}},
      {"data message", [&] { sdk().RemoteOperationSendDataToDeviceData(4, 0x130, "abc"); }, {{0x30, {'a', 'b', 'c'}}}},
      {"ptz", [&] { sdk().RemoteYTOperationSendDataToDevice(4, 99, 5, 2); }, {{96, {5, 0, 0, 2}}}},
      {"ptz no speed", [&] { sdk().RemoteYTOperationSendDataToDevice(4, 99, 5, -1); }, {{96, {5, 0, 0, 0}}}},
      {"ptz no command", [&] { sdk().RemoteYTOperationSendDataToDevice(4, 99, -1, 2); }, {}},
      {"key frames only", [&] { sdk().RemoteOperationSendDataToDevicenLocalChannel(4, true); }, {{97, {}}}},
      {"key frames again", [&] { sdk().RemoteOperationSendDataToDevicenLocalChannel(4, true); }, {}},
      {"full stream", [&] { sdk().RemoteOperationSendDataToDevicenLocalChannel(4, false); }, {{98, {}}}},
      {"bare stop playback", [&] { sdk().RemoteOperationSendDataToDeviceCommand(4, 50); }, {{50, {}}}},
  };
  for (auto& c : cases) {
    qlk().reset();
    c.send();
    auto sent = sentMessages();
    if (c.refreshesAfter) {
      ASSERT_GE(sent.size(), c.want.size() + 1) << c.name;
      for (size_t i = c.want.size(); i < sent.size(); ++i) EXPECT_EQ(sent[i], kRefresh) << c.name << " #" << i;
      sent.resize(c.want.size());
    }
    EXPECT_EQ(sent, c.want) << c.name;
  }
  h->isDisplayVideo = false;  // a channel that shows no video keeps its stream as it is
  qlk().reset();
  sdk().RemoteOperationSendDataToDevicenLocalChannel(4, true);
  EXPECT_TRUE(sentMessages().empty());

  EXPECT_EQ(QLKNimbrelSDK::getOldHomeIPCStreamType(Json::Value(Json::objectValue)), 3);
  Json::Value info;
  info["width"] = 623;
  EXPECT_EQ(QLKNimbrelSDK::getOldHomeIPCStreamType(info), 3);
  info["width"] = 624;
  EXPECT_EQ(QLKNimbrelSDK::getOldHomeIPCStreamType(info), 2);
  h->nConnectDeviceType = 5;
  EXPECT_EQ(sdk().getDeviceType(4), 5);
}

TEST_F(FacadeOps, StaticFunctionsReceiveTheirArgumentsAndRecords) {
  auto h = open(5, "ABC33");
  ftest::takeStaticCalls();
  // Answers of the libraries behind the codes that fill a caller's buffer.
  ftest::staticPeer() = [](int code, const std::vector<QLKStaticArg>& args) {
    auto fill = [&](const std::string& s) {
      ASSERT_NE(args.at(0).out, nullptr);
      ASSERT_GT(size_t(args.at(0).i), s.size());
      std::memcpy(args.at(0).out, s.c_str(), s.size() + 1);
    };
    if (code == 101) fill("2018070601");
    if (code == 18) fill("v2.0.82.8");
    if (code == 12) {
      uint8_t* r = args.at(0).out;
      ASSERT_GE(args.at(0).i, 528 * 200);
      std::memcpy(r, "ABC", 3);
      r[4] = 7;      // number 7
      r[524] = 1;    // connect status 1
      r[528] = 'Z';  // second record: group Z, number 0x0102
      r[532] = 2;
      r[533] = 1;
    }
  };
  auto one = [](int code) {
    auto calls = ftest::takeStaticCalls();
    EXPECT_EQ(calls.size(), 1u) << code;
    if (calls.empty()) return ftest::StaticCall{-1, {}};
    EXPECT_EQ(calls[0].code, code);
    return calls[0];
  };

  EXPECT_EQ(sdk().getDeviceMediaVersion(), "2018070601");
  one(101);
  Json::Value v = sdk().getAllNetVersion();
  EXPECT_EQ(v["1.0"].asString(), "v2.0.82.8");
  EXPECT_EQ(v["2.0"].asString(), "null");
  EXPECT_EQ(v["stream"].asString(), "2018070601");
  ftest::takeStaticCalls();
  Json::Value helpers = sdk().getHelpNBRNO();
  auto c = one(12);
  EXPECT_EQ(c.args.at(1).i, 528 * 200);
  ASSERT_EQ(helpers.size(), 200u);
  EXPECT_EQ(helpers[0]["nNBRNO"].asString(), "ABC7");
  EXPECT_EQ(helpers[0]["nConnectStatus"].asInt(), 1);
  EXPECT_EQ(helpers[1]["nNBRNO"].asString(), "Z258");
  EXPECT_EQ(helpers[2]["nNBRNO"].asString(), "0");
  EXPECT_EQ(helpers[2]["nConnectStatus"].asInt(), 0);
  ftest::staticPeer() = nullptr;

  sdk().addIPCDeviceWithGuid("CAM0001");
  c = one(102);
  EXPECT_EQ(c.args.at(0).bytes.size(), 20u);
  EXPECT_EQ(text(c.args.at(0).bytes, 0, 20), "CAM0001");
  EXPECT_EQ(c.args.at(1).i, 1);

  sdk().setIPCListArr({});
  std::vector<std::string> ids;
  for (int i = 0; i < 250; ++i) ids.push_back("ID" + std::to_string(i));
  sdk().sendMediaSteamDeviceIdArray(ids);
  auto batches = ftest::takeStaticCalls();
  ASSERT_EQ(batches.size(), 3u);
  const long long counts[] = {100, 100, 50};
  for (size_t b = 0; b < 3; ++b) {
    EXPECT_EQ(batches[b].code, 102);
    EXPECT_EQ(batches[b].args.at(0).bytes.size(), 2000u);
    EXPECT_EQ(batches[b].args.at(1).i, counts[b]);
    EXPECT_EQ(text(batches[b].args.at(0).bytes, 0, 20), "ID" + std::to_string(b * 100));
  }
  EXPECT_EQ(text(batches[2].args.at(0).bytes, 49 * 20, 20), "ID249");
  EXPECT_EQ(text(batches[2].args.at(0).bytes, 50 * 20, 20), "");
  EXPECT_EQ(sdk().sendMediaSteamDeviceIdArray({}), 0);
  EXPECT_EQ(sdk().sendMediaSteamDeviceIdArray({std::string(20, 'L')}), -1);  // no slot holds it
  EXPECT_TRUE(ftest::takeStaticCalls().empty());
  EXPECT_EQ(sdk().IPCListArr().size(), 250u);
  sdk().deleteIPCDeviceWithGuid("ID7");
  c = one(103);
  EXPECT_EQ(text(c.args.at(0).bytes, 0, 20), "ID7");
  EXPECT_EQ(c.args.at(1).i, 1);
  EXPECT_EQ(sdk().IPCListArr().size(), 249u);
  sdk().deleteIPCDeviceWithGuid("");
  EXPECT_TRUE(ftest::takeStaticCalls().empty());

  struct Row {
    const char* name;
    std::function<void()> call;
    int code;
    std::vector<std::string> args;  // integers as decimal, texts quoted
  };
  auto shown = [](const std::vector<QLKStaticArg>& args) {
    std::vector<std::string> out;
    for (auto& a : args)
      out.push_back(a.kind == QLKStaticArg::Text    ? "'" + a.text + "'"
                    : a.kind == QLKStaticArg::Bytes ? "bytes:" + std::to_string(a.bytes.size())
                                                    : std::to_string(a.i));
    return out;
  };
  const uint8_t datagram[3] = {1, 0, 2};
  const std::vector<Row> rows = {
      {"user id", [&] { sdk().deviceMediaResetUsername("bob"); }, 109, {"'bob'"}},
      {"channel count", [&] { sdk().WanGetWithChannelCount("B12", 5000); }, 21, {"'B'", "12", "5000"}},
      {"helper on", [&] { sdk().enableHelp(); }, 9, {"1", "3", "0"}},
      {"helper off", [&] { sdk().stopHelp(); }, 15, {}},
      {"mtu", [&] { sdk().setMTUWithValue(1300); }, 17, {"1300"}},
      {"cache", [&] { sdk().clearHelpCache(); }, 8, {}},
      {"broadcast start", [&] { EXPECT_FALSE(sdk().startBroadcastSelfServer(9400, 6666)); }, 19, {"9400", "6666"}},
      {"broadcast stop", [&] { sdk().stopBroadcastSelfServer(); }, 20, {}},
      {"broadcast send",
       [&] { EXPECT_FALSE(sdk().sendSelfDataOnceFromBC(datagram, 3, "127.0.0.1", 7)); },
       6,
       {"bytes:3", "3", "'127.0.0.1'", "7"}},
      {"unorder media", [&] { sdk().QLKOrderRealtimeMediaData(false, 5); }, 104, {std::to_string(h->playerID)}},
      {"order media", [&] { sdk().QLKOrderRealtimeMediaData(true, 5); }, 105, {std::to_string(h->playerID)}},
      {"upgrade", [&] { sdk().deviceUpdateAlready("CAM9"); }, 111, {"'CAM9'"}},
      {"unlock", [&] { sdk().initCatPlayerForBack(); }, 107, {}},
  };
  for (const auto& r : rows) {
    r.call();
    auto got = ftest::takeStaticCalls();
    ASSERT_EQ(got.size(), 1u) << r.name;
    EXPECT_EQ(got[0].code, r.code) << r.name;
    EXPECT_EQ(shown(got[0].args), r.args) << r.name;
  }
  sdk().QLKOrderRealtimeMediaData(true, 5);  // already ordered: nothing is sent
  EXPECT_TRUE(ftest::takeStaticCalls().empty());
  sdk().goBackForegroundStartLanSearch();
  auto search = ftest::takeStaticCalls();
  ASSERT_FALSE(search.empty());
  EXPECT_EQ(search.back().code, 4);

  // Made on a global queue: the helper's device record and the new numbers.
  sdk().setDevicesHelper("A361", "admin", "");
  auto record = waitForStatic(10);
  ASSERT_EQ(record.size(), 1u);
  const auto& r = record[0].args.at(0).bytes;
  ASSERT_EQ(r.size(), 528u);
  EXPECT_EQ(record[0].args.at(1).i, 528);
  EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 12),
            (std::vector<uint8_t>{'A', 0, 0, 0, 0x69, 1, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(text(r, 12, 256), "admin");
  EXPECT_EQ(text(r, 268, 256), "");
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 524, r.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
  sdk().setNewNbr({"A123", "B456"});
  auto nbrs = waitForStatic(11);
  ASSERT_EQ(nbrs.size(), 1u);
  EXPECT_EQ(nbrs[0].args.at(1).i, 24);
  auto want = std::vector<uint8_t>{'A', 0, 0, 0};
  for (auto w : {le32({123, 1}), std::vector<uint8_t>{'B', 0, 0, 0}, le32({456, 1})})
    want.insert(want.end(), w.begin(), w.end());
  EXPECT_EQ(nbrs[0].args.at(0).bytes, want);
}

TEST_F(FacadeOps, PtzByOperationTypeSendsItsRequestWithTheChannelsLogin) {
  auto h = open(3, "ABC34");
  std::vector<Json::Value> sent;
  ftest::staticPeer() = [&](int code, const std::vector<QLKStaticArg>& args) {
    if (code != 226) return;
    Json::Value v;
    EXPECT_TRUE(Json::Reader().parse(args.at(2).text, v));
    sent.push_back(v);
  };
  struct Row {
    const char* name;
    std::function<void()> call;
    const char* method;  // null: nothing is sent
    Json::Value param;
  };
  auto param = [](std::initializer_list<std::pair<const char*, Json::Value>> members) {
    Json::Value p(Json::objectValue);
    for (auto& m : members) p[m.first] = m.second;
    return p;
  };
  // Local channel 3 shows device channel 1: moves carry 0, the others the local channel minus 1.
  const std::vector<Row> rows = {
      {"up", [&] { sdk().LTVStartPTZ(3, 1, 2); }, "ptz_move_start",
       param({{"channelid", 0}, {"panLeft", 0}, {"tiltUp", 2}, {"zoomIn", 0}})},
      {"down", [&] { sdk().LTVStartPTZ(3, 2, 2); }, "ptz_move_start",
       param({{"channelid", 0}, {"panLeft", 0}, {"tiltUp", -2}, {"zoomIn", 0}})},
      {"right", [&] { sdk().LTVStartPTZ(3, 4, 5); }, "ptz_move_start",
       param({{"channelid", 0}, {"panLeft", -5}, {"tiltUp", 0}, {"zoomIn", 0}})},
      {"zoom out", [&] { sdk().LTVStartPTZ(3, 11, 4); }, "ptz_move_start",
       param({{"channelid", 0}, {"panLeft", 0}, {"tiltUp", 0}, {"zoomIn", -4}})},
      {"cruise", [&] { sdk().LTVStartPTZ(3, 5, 7); }, "ptz_auto", param({{"channelid", 2}, {"speed", 7}})},
      {"focus near", [&] { sdk().LTVStartPTZ(3, 9, 3); }, "ptz_fi_start",
       param({{"channelid", 2}, {"focusFar", -3}, {"irisOpen", ""}})},
      {"start 0", [&] { sdk().LTVStartPTZ(3, 0, 3); }, nullptr, {}},
      {"start 6", [&] { sdk().LTVStartPTZ(3, 6, 3); }, nullptr, {}},
      {"start 7", [&] { sdk().LTVStartPTZ(3, 7, 3); }, nullptr, {}},
      {"start 12", [&] { sdk().LTVStartPTZ(3, 12, 3); }, nullptr, {}},
      {"stop cruise", [&] { sdk().LTVStopPTZ(3, 25); }, "ptz_move_stop", param({{"channelid", 0}})},
      {"stop zoom", [&] { sdk().LTVStopPTZ(3, 31); }, "ptz_move_stop", param({{"channelid", 0}})},
      {"stop focus", [&] { sdk().LTVStopPTZ(3, 28); }, "ptz_fi_stop", param({{"channelid", 2}})},
      {"stop 26", [&] { sdk().LTVStopPTZ(3, 26); }, nullptr, {}},
      {"stop 27", [&] { sdk().LTVStopPTZ(3, 27); }, nullptr, {}},
  };
  for (const auto& r : rows) {
    sent.clear();
    r.call();
    ASSERT_TRUE(ftest::settleRelayQuestions(3));
    if (!r.method) {
      EXPECT_TRUE(sent.empty()) << r.name;
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << r.name;
    EXPECT_EQ(sent[0]["method"].asString(), r.method) << r.name;
    EXPECT_EQ(sent[0]["param"], r.param) << r.name;
    EXPECT_EQ(sent[0]["user"]["name"].asString(), h->deviceUserName) << r.name;
    EXPECT_EQ(sent[0]["user"]["digest"].asString(),
              QLKNimbrelSDK::md5HexDigest(h->deviceUserName + r.method + h->devicePassword))
        << r.name;
  }
}

TEST_F(FacadeOps, PlaybackRepliesReachTheirRolesWithOrWithoutAChannel) {
  auto h = open(6, "ABC35");
  const int id = h->playerID;
  raise(13, id, 3, R"({"total":300,"fps":25})");
  auto calls = screen->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "remoteplaybackState");
  EXPECT_EQ(calls[0].ints.at(0), 100);
  EXPECT_EQ(calls[1].name, "secondPlaybackTotalFrames");
  EXPECT_EQ(calls[1].payload["total"].asInt(), 300);
  EXPECT_EQ(h->nPlayBackFrametotalNumber, 300);
  EXPECT_EQ(h->fps, 40);

  // A classic device's progress goes to the playback screen, a relay device's to the progress role.
  screen->clear();
  raise(13, id, 4, R"({"time":1500})");
  EXPECT_EQ(screen->named("playBackvideoDataCallBackMath").at(0).ints, (std::vector<long long>{id, 300}));
  EXPECT_TRUE(screen->named("VTLGetDeviceVodProgressCallBack").empty());
  h->secondNBRNumber = "12345678";
  screen->clear();
  raise(13, id, 5, R"({"time":1500})");
  raise(13, id, 6, R"({"time":1700000000000})");  // 2023-11-14 22:13:20 UTC
  auto progress = screen->named("VTLGetDeviceVodProgressCallBack");
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[0].ints.at(0), 1500);
  EXPECT_EQ(progress[1].ints.at(0), 221320);
  EXPECT_TRUE(screen->named("playBackvideoDataCallBackMath").empty());

  // A relay device's end of a recording comes without text; it ends the page's playback all the same.
  // A classic device's notice without text stays dropped (its ends always carry one).
  screen->clear();
  sdk().frameText(13, id, 18, nullptr, 0);
  EXPECT_TRUE(screen->calls().empty());
  h->devType = 2;
  sdk().frameText(13, id, 18, nullptr, 0);
  calls = screen->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "remoteplaybackState");
  EXPECT_EQ(calls[0].ints.at(0), 102);
  h->devType = 1;

  // No channel has the player: the reply still arrives, with no channel's values.
  screen->clear();
  raise(13, 987654, 3, R"({"total":5})");
  raise(13, 987654, 5, R"({"time":9})");
  raise(13, 987654, 19, R"({})");
  calls = screen->calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].name, "remoteplaybackState");
  EXPECT_EQ(calls[1].name, "secondPlaybackTotalFrames");
  EXPECT_EQ(calls[2].name, "playBackvideoDataCallBackMath");
  EXPECT_EQ(calls[2].ints, (std::vector<long long>{0, 0}));
  EXPECT_EQ(calls[3].ints.at(0), 103);
}

TEST_F(FacadeOps, NearbyAccessPointsFirstPictureAndUnterminatedTexts) {
  auto h = open(7, "ABC36");
  const int id = h->playerID;
  // A text answer arrives as the adapter hands it over: zero-terminated JSON with the length of the
  // device's packet (here shorter than the JSON).
  const std::string aps =
      R"({"packet_type":6,"packet_count":2,"extend_type":3,"extend_arg1":0,"wifi":[)"
      R"({"name":"home","pwd":"pw","quality":80,"keystat":1,"auth":"WPA2","enc":"AES"},{"pwd":"x"},{"name":"b"}]})";
  raise(8, id, 0x51, aps + std::string(1, '\0'), 112);
  auto got = screen->named("nbrNetWorkHelpTextChatCallBack");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].ints, (std::vector<long long>{7, 1003}));
  const Json::Value& list = got[0].payload;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["wifiUserName"].asString(), "home");
  EXPECT_EQ(list[0]["wifiPassWord"].asString(), "pw");
  EXPECT_EQ(list[0]["wifiQuality"].asString(), "80");
  EXPECT_EQ(list[0]["wifiKeyStat"].asString(), "1");
  EXPECT_EQ(list[0]["wifiAuth"].asString(), "WPA2");
  EXPECT_EQ(list[0]["wifiEnc"].asString(), "AES");
  EXPECT_EQ(list[1]["wifiUserName"].asString(), "b");

  // The first picture after a view was attached tells the window, device type and NVR flag first.
  screen->clear();
  h->nConnectDeviceType = 4;
  h->isNvrDevice = true;
  sdk().OutVideoFrameCallBack(7);
  auto calls = screen->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "RequestTextChatCallback");
  EXPECT_EQ(calls[0].ints, (std::vector<long long>{h->nShowWindowID + 1, 4, 1}));
  EXPECT_EQ(calls[1].name, "OutVideoFrameDataCallBack");
  ftest::runMain();

  // Texts end at the length handed over: no terminator is read, a longer block is cut.
  screen->clear();
  raise(5, id, 0, R"({"newtype":3})");
  raise(5, id, 0, R"({"newtype":4}trailing)", 13);
  raise(28, -1, 0, std::string("\x0a\x05hello\x12\x03", 9) + "abc");  // a relay command notice
  auto told = screen->named("broadCast");
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].payload["newtype"].asInt(), 3);
  EXPECT_EQ(told[1].payload["newtype"].asInt(), 4);
  EXPECT_EQ(screen->calls().size(), 2u);
}

TEST_F(FacadeOps, ACancelledDownloadEndsThePlayersDownloadSoTheNextOneIsWritten) {
  auto h = open(8, "ABC37");
  const int id = h->playerID;
  std::vector<uint8_t> chunk(48, 0x11);
  chunk[36] = 8;  // a data block the classic library hands on as download bytes
  const std::string first = tv::sandbox::tmp() + "/first.sv5";
  const std::string second = tv::sandbox::tmp() + "/second.sv5";
  for (const auto& p : {first, second}) {
    std::filesystem::remove(p);
    std::filesystem::remove(p + ".part");
  }
  sdk().RemoteDownloadFile(8, "/rec/a.sv5", first);
  qlk().download(id, 0x21, chunk, 96);
  ASSERT_TRUE(std::filesystem::exists(first + ".part"));

  qlk().reset();
  sdk().RemoteOperationSendDataToDeviceCommand(8, 36);
  sdk().closeDownloadHandle(36);
  EXPECT_TRUE(sdk().downloadCancelled);
  EXPECT_FALSE(std::filesystem::exists(first + ".part"));
  EXPECT_FALSE(std::filesystem::exists(first));
  ASSERT_FALSE(sentMessages().empty());
  EXPECT_EQ(sentMessages()[0], (Message{36, {}}));

  sdk().RemoteDownloadFile(8, "/rec/b.sv5", second);
  EXPECT_FALSE(sdk().downloadCancelled);
  qlk().download(id, 0x21, chunk, 96);
  EXPECT_TRUE(std::filesystem::exists(second + ".part"));
  EXPECT_FALSE(std::filesystem::exists(first + ".part"));
  qlk().download(id, 0x22, {}, 96);  // the device's end: the file takes its name
  EXPECT_TRUE(std::filesystem::exists(second));
  std::filesystem::remove(second);
}

TEST_F(FacadeOps, ViewsOfAChannelFitTheirShowViewAndHideOnRequest) {
  auto h = open(9, "ABC38", std::make_shared<UIView>(CGRectMake(0, 0, 320, 180)));
  ftest::runMain();  // the drawing view is made on the main queue
  auto gl = h->glView();
  if (!gl || !gl->kxOpenGLView()) GTEST_SKIP() << "no OpenGL ES context here";
  auto size = [&] {
    const QLORect f = gl->kxOpenGLView()->frame();
    return std::make_pair(f.width, f.height);
  };
  ASSERT_EQ(size(), std::make_pair(320.0, 180.0));
  sdk().RemoteChangeGlViewFrame(CGRectMake(0, 0, 320.6, 180.2), 9);  // same whole numbers: unchanged
  EXPECT_EQ(size(), std::make_pair(320.0, 180.0));
  sdk().RemoteChangeGlViewFrame(CGRectMake(5, 6, 321.0, 180.2), 9);
  EXPECT_EQ(size(), std::make_pair(321.0, 180.0));
  EXPECT_EQ(gl->kxOpenGLView()->frame().x, 5);
  sdk().RemoteSetGlViewFrame(9);  // back to the show view's size at the origin
  EXPECT_EQ(size(), std::make_pair(320.0, 180.0));
  EXPECT_EQ(gl->kxOpenGLView()->frame().x, 0);
  sdk().updateConnectVideoViewFrame(9, CGRectMake(10, 20, 200, 100));
  EXPECT_EQ(size(), std::make_pair(200.0, 100.0));
  EXPECT_EQ(h->showView->frame().origin.x, 10);

  // Hidden on request; shown again only by the screen's own switch, whose setting the show call keeps.
  sdk().setGLViewhiddenStaus(true, 9);
  EXPECT_TRUE(h->isHiddenGLVideoView);
  sdk().showVideoAfterHiddenStaus(false, 9);
  EXPECT_TRUE(h->glViewAttached());
  EXPECT_TRUE(h->isHiddenGLVideoView);
  sdk().hiddenOpenGLView(9);  // on the main thread: at once
  EXPECT_FALSE(h->glViewAttached());
  sdk().setGLViewhiddenStaus(false, 9);
  EXPECT_FALSE(h->isHiddenGLVideoView);
  EXPECT_TRUE(h->glViewAttached());
  EXPECT_FALSE(sdk().getVideoStatus(9));  // no picture drawn yet
}

TEST_F(FacadeOps, OtherRequestsAndChannelQueries) {
  auto h = open(10, "ABC39");
  const std::string loc = "m_x=1;m_y=2;m_w=3;m_h=4;m_ch=";
  struct Case {
    const char* name;
    std::function<void()> send;
    std::vector<Message> want;
  };
  const std::vector<Case> cases = {
      // The device channel is 1: the universal form counts from 0, the text message from 1.
      {"location universal",
       [&] { sdk().remoteOperationDeviceLocationInfo(10, 1, 2, 3, 4, 1, "u", "p"); },
       {{5, universal(22, 6, 0, loc + "0;")}}},
      {"location text",
       [&] { sdk().remoteOperationDeviceLocationInfo(10, 1, 2, 3, 4, 0, "u", "p"); },
       {{81, x(0x126, 30, loc + "1;")}}},
      {"wifi list", [&] { sdk().TurnRemoteGetDeviceWiFiList(10, 1); }, {{5, universal(20, 4, 0, "")}}},
      {"ap search", [&] { sdk().RemoteSendDeviceSearchAP(10); }, {{81, x(0x46, 3)}}},
      {"accurate playback", [&] { sdk().CloudDeviceGetPlayBackVideoWithChannel(10, "t=1"); }, {{60, {'t', '=', '1'}}}},
      {"accurate seek", [&] { sdk().CloudDeviceGetPlayBackSeekVideoWithChannel(10, "t=2"); }, {{62, {'t', '=', '2'}}}},
      {"sensitivity", [&] { sdk().remoteOperationDeviceInfo(10, 1088, "s=1;"); }, {{81, x(0xC6, 2, "s=1;")}, kRefresh}},
      {"sensitivity outside", [&] { sdk().remoteOperationDeviceInfo(10, 1089, "s=1;"); }, {}},
  };
  for (const auto& c : cases) {
    qlk().reset();
    c.send();
    EXPECT_EQ(sentMessages(), c.want) << c.name;
  }
  // Without a channel the Wi-Fi list goes by direct transmission to the device's number.
  ftest::takeStaticCalls();
  sdk().TurnRemoteGetDeviceWiFiList(10, 0);
  auto direct = ftest::takeStaticCalls();
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_EQ(direct[0].code, 110);
  EXPECT_EQ(direct[0].args.at(0).text, h->secondNBRNumber);
  EXPECT_EQ(direct[0].args.at(1).text, "admin");
  EXPECT_EQ(direct[0].args.at(3).i, 20);
  EXPECT_EQ(direct[0].args.at(5).i, 4);

  EXPECT_EQ(sdk().secondGetNRemoteChannel(10), 1);
  EXPECT_TRUE(sdk().checknLocalChannelExistConnect(10, h->secondNBRNumber));
  EXPECT_FALSE(sdk().checknLocalChannelExistConnect(10, "ABC40"));
  sdk().setVideoManagerIsPlayBackWithChannel(10, true);
  EXPECT_TRUE(h->isPlayBack);
  sdk().CloudDeviceSetAccuratePlaybackValueWithChannel(10, 2);
  EXPECT_TRUE(h->bRemoPlayTimeStamp);
  sdk().updateDevicePassword("new", 10);
  EXPECT_EQ(h->devicePassword, "new");
  sdk().setObjcTalkTypeWithLocalChannel(10, true, 2);
  EXPECT_TRUE(h->isHomeDevice);
  EXPECT_EQ(h->deviceTypeFromList, 2);
  sdk().changeSingleVideoConnectStatus(false);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("isDisConnect"));
  sdk().changeSingleVideoConnectStatus(true);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("isDisConnect"));

  // Plain state kept for the screens.
  sdk().setDeviceGuid("ABC39");
  sdk().setDeviceUsername("admin");
  sdk().setDevicePassword("pw");
  sdk().setSoundTouchDatas({1, 2});
  EXPECT_EQ(sdk().deviceGuid() + sdk().deviceUsername() + sdk().devicePassword(), "ABC39adminpw");
  EXPECT_EQ(sdk().soundTouchDatas(), (std::vector<uint8_t>{1, 2}));
}

// The album check goes through the album helper: its answer reaches the album role, and a photo library
// that cannot be read gives no answer at all (the helper ignores a failed enumeration).
TEST_F(FacadeOps, AlbumChecksAnswerThroughTheAlbumHelper) {
  tk::TempDir library;
  tv::media::setPhotoLibraryPath(library.path() + "/photos");
  struct Restore {
    ~Restore() {
      tv::media::setPhotoLibraryPath("");
      tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
    }
  } restore;
  auto answers = [&] {
    std::vector<long long> out;
    for (const auto& c : screen->named("QLKNimbrelBoolIsExist")) out.push_back(c.ints.at(0));
    return out;
  };

  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  sdk().checkAlbumNameIsExist("Cams");
  ftest::runMain();
  EXPECT_TRUE(answers().empty());

  tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
  sdk().checkAlbumNameIsExist("Cams");
  ASSERT_TRUE(ftest::pumpUntil([&] { return answers().size() == 1; }));
  sdk().creatPhotoAlbum("Cams");
  ASSERT_TRUE(ftest::pumpUntil([&] { return tv::media::albumExists("Cams"); }));
  sdk().creatPhotoAlbum("Cams");  // there already: nothing more
  ftest::runMain();
  EXPECT_EQ(tv::media::albumNames(), (std::vector<std::string>{"Cams"}));
  sdk().checkAlbumNameIsExist("Cams");
  ASSERT_TRUE(ftest::pumpUntil([&] { return answers().size() == 2; }));
  EXPECT_EQ(answers(), (std::vector<long long>{0, 1}));
}

}  // namespace
