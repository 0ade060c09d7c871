// The classic library's channel-less commands through HVPlayer_CallStaticFun, with the library replaced by
// a recording fake, and the search callbacks' JSON texts.
#include <json/json.h>

#include <cstring>

#include "QLKPlayerSDK/tests/player_rig.h"
#include "testkit/player/fake_qlk.h"

namespace {

using ptest::Events;

// Events and the fake library are single objects shared by the whole process, so SetUp must empty
// both or a test would count what an earlier one left.
class ClassicStatic : public ::testing::Test {
 protected:
  void SetUp() override {
    // One-time start-up runs first, so that anything it records is cleared before the test body
    // begins.
    ptest::initOnce();
    Events::get().clear();
    tk::FakeQlk::instance().reset();
  }
  tk::FakeQlk& qlk() { return tk::FakeQlk::instance(); }
  // The one call the command made to the library.
  tk::QlkCall only() {
    // Calls add up until qlk().reset(), so a test resets the fake between commands; otherwise the
    // count here would exceed one.
    auto c = qlk().calls();
    EXPECT_EQ(c.size(), 1u);
    // An empty call lets the caller's comparison fail normally instead of indexing an empty list.
    return c.empty() ? tk::QlkCall{} : c[0];
  }
  static Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string errs;
    // A text that does not parse is printed with the failure, and the test goes on with whatever
    // value is left.
    EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errs)) << text;
    return v;
  }
};

// Codes 5, 8, 20 and 23 reach functions that return nothing, so the command answers 0 itself; code
// 15 passes on the library's 7. Code 2 is accepted without a call, and the unknown codes answer
// -1.
TEST_F(ClassicStatic, CommandsWithoutArgumentsCallTheirFunction) {
  struct Case {
    int code;
    const char* call;  // nullptr: the library is not called
    int answer;
  } cases[] = {{2, nullptr, 0},
               {5, "QLK_StopBroadcastServer", 0},
               {8, "QLK_ClearCache", 0},
               {15, "QLK_StopHelp", 7},
               {20, "QLK_StopBroadcastServer", 0},
               {22, nullptr, -1},
               {23, "QLK_StopLANSerchServer", 0},
               {0, nullptr, -1},
               {24, nullptr, -1},
               {99, nullptr, -1}};
  for (const Case& c : cases) {
    qlk().reset();
    // Set after the reset and before the command, in every round; only the row for code 15 expects
    // it.
    qlk().results["QLK_StopHelp"] = 7;
    EXPECT_EQ(HVPlayer_CallStaticFun(c.code), c.answer) << c.code;
    auto calls = qlk().calls();
    if (c.call) {
      ASSERT_EQ(calls.size(), 1u) << c.code;
      EXPECT_EQ(calls[0].name, c.call) << c.code;
    } else {
      EXPECT_TRUE(calls.empty()) << c.code;
    }
  }
}

TEST_F(ClassicStatic, CommandsPassTheirArgumentsAndAnswerTheLibrarys) {
  EXPECT_EQ(HVPlayer_CallStaticFun(1, 1), 0);
  EXPECT_EQ(only().name, "QLK_EnableLog");
  EXPECT_EQ(only().ints, std::vector<long long>{1});

  qlk().reset();
  EXPECT_EQ(HVPlayer_CallStaticFun(3, 0), 0);  // no time-out: no query
  EXPECT_EQ(qlk().queryCb, nullptr);
  EXPECT_EQ(HVPlayer_CallStaticFun(3, 2000), 1);
  // The query is the second recorded call, hence index 1. Its numbers are the device count 0 and
  // the time-out, and its text is the empty device list.
  EXPECT_EQ(qlk().calls()[1].ints, (std::vector<long long>{0, 2000}));
  EXPECT_EQ(qlk().calls()[1].texts[0], "");

  qlk().reset();
  EXPECT_EQ(HVPlayer_CallStaticFun(4, -1, 0, "192.168.1.3", 2), 1);
  // The numbers are local port, device port and mode; the local address, though passed between
  // them, is recorded among the texts.
  EXPECT_EQ(only().ints, (std::vector<long long>{-1, 0, 2}));
  EXPECT_EQ(only().texts[0], "192.168.1.3");

  qlk().reset();
  // The zero in the middle shows that the given length bounds the message: all five bytes must
  // arrive.
  const uint8_t wake[] = {1, 2, 3, 0, 5};
  EXPECT_EQ(HVPlayer_CallStaticFun(6, wake, 5, "255.255.255.255", 9104), 1);
  EXPECT_EQ(only().bytes, std::vector<uint8_t>(wake, wake + 5));
  EXPECT_EQ(only().ints, (std::vector<long long>{5, 9104}));
  // The library's refusal must come back as 0, where its success gave 1.
  qlk().results["QLK_SendBroadcast"] = 0;
  EXPECT_EQ(HVPlayer_CallStaticFun(6, wake, 5, "255.255.255.255", 9104), 0);

  qlk().reset();
  EXPECT_EQ(HVPlayer_CallStaticFun(7, "ABCD", 12345, 2, 3, "door", 5, 20), 1);
  // Number, card type, variety, time-out and frequency, in that order; group and name go to the
  // texts. A swap of two arguments would show here, since all the values differ.
  EXPECT_EQ(only().ints, (std::vector<long long>{12345, 2, 3, 5, 20}));
  EXPECT_EQ(only().texts, (std::vector<std::string>{"ABCD", "door"}));

  qlk().reset();
  qlk().results["QLK_EnableHelp"] = 0;
  EXPECT_EQ(HVPlayer_CallStaticFun(9, 1, 3, 77), 0);
  EXPECT_EQ(only().ints, (std::vector<long long>{1, 3, 77}));

  // The list is passed on as raw bytes, so its last 16, which are zero, must arrive too.
  const uint8_t list[24] = {'A', 'B', 'C', 'D', 1, 2, 3, 4};
  for (int code : {10, 11}) {
    qlk().reset();
    EXPECT_EQ(HVPlayer_CallStaticFun(code, list, 24), 1) << code;
    EXPECT_EQ(only().name, code == 10 ? "QLK_SetHelpNBRNO" : "QLK_SetNewNbr");
    EXPECT_EQ(only().bytes, std::vector<uint8_t>(list, list + 24));
  }

  qlk().reset();
  // The library holds six bytes and the caller has room for four, so the answer is 4 and the rest
  // is left out.
  qlk().helpList = {9, 8, 7, 6, 5, 4};
  uint8_t out[4] = {};
  EXPECT_EQ(HVPlayer_CallStaticFun(12, out, 4), 4);  // never more than the caller's size
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{9, 8, 7, 6}));

  for (int code : {13, 21}) {
    qlk().reset();
    qlk().results[code == 13 ? "QLK_WANGetChannelCountAll" : "QLK_WANGetChannelCount"] = 4;
    EXPECT_EQ(HVPlayer_CallStaticFun(code, "ABCD", 123, 3), 4) << code;
    EXPECT_EQ(only().ints, (std::vector<long long>{123, 3}));
    EXPECT_EQ(only().texts[0], "ABCD");
  }
  // The fake would still answer 4 for code 21, so the 0 shows that an empty group is refused
  // before its answer counts.
  EXPECT_EQ(HVPlayer_CallStaticFun(21, "", 123, 3), 0);

  qlk().reset();
  qlk().results["QLK_SetLocalNetCard"] = 2;
  EXPECT_EQ(HVPlayer_CallStaticFun(14, "192.168.1.20"), 2);
  EXPECT_EQ(only().texts[0], "192.168.1.20");

  qlk().reset();
  EXPECT_EQ(HVPlayer_CallStaticFun(16, "ABCD", 55), 0);
  EXPECT_EQ(only().ints, std::vector<long long>{55});
  EXPECT_EQ(only().texts[0], "ABCD");

  qlk().reset();
  EXPECT_EQ(HVPlayer_CallStaticFun(17, 1400), 0);
  EXPECT_EQ(HVPlayer_CallStaticFun(17, -5), -1);

  // The version text has 48 characters, so 49 bytes just hold it with its terminator. Filling the
  // buffer with 'x' first proves that the command writes that terminator.
  char version[49];
  std::memset(version, 'x', sizeof version);
  EXPECT_EQ(HVPlayer_CallStaticFun(18, version), 0);
  EXPECT_STREQ(version, "v2.0.82.8[private:v2.0.81.82 20190730.1-Release]");

  qlk().reset();
  EXPECT_EQ(HVPlayer_CallStaticFun(19, 9300, 9301), 1);
  EXPECT_EQ(only().ints, (std::vector<long long>{9300, 9301}));
}

TEST_F(ClassicStatic, SearchCallbacksRaiseTheirJsonTexts) {
  // These two commands hand the library the callbacks that queryDevice and lanDevice call below,
  // so they must come first.
  ASSERT_EQ(HVPlayer_CallStaticFun(3, 1000), 1);
  ASSERT_EQ(HVPlayer_CallStaticFun(4, -1, 0, "", 1), 1);
  tk::LanDevice d{};
  std::memcpy(d.group, "ABCD", 4);  // all four used: no terminator
  d.number = 4321;
  d.type = 2;
  d.channelCount = 4;
  std::strcpy(d.ip, "127.0.0.9");
  d.port = 9101;
  d.variety = 7;
  d.timeout = 0;
  // 6 is 110 in binary, so bit 0 is clear and "netmod" becomes 0; the second record uses 3, which
  // gives 1.
  d.netMode = 6;  // only bit 0 counts
  d.curMode = 1;
  d.privateSize = 500;
  std::memset(d.privateData, 'p', sizeof d.privateData);  // not terminated: the field's end bounds it
  ASSERT_TRUE(qlk().queryDevice(d));
  d.netMode = 3;
  ASSERT_TRUE(qlk().lanDevice(d));

  auto q = Events::get().ofType(2, HV_CB_QUERY_DEVICE);
  auto l = Events::get().ofType(2, HV_CB_SEARCH_LAN);
  ASSERT_EQ(q.size(), 1u);
  ASSERT_EQ(l.size(), 1u);
  // A search belongs to no player, so its events carry id -1.
  EXPECT_EQ(q[0].id, -1);
  EXPECT_EQ(q[0].param, 0);
  EXPECT_EQ(q[0].length, int(q[0].text.size()));
  Json::Value j = parse(q[0].text);
  EXPECT_EQ(j["gid"].asString(), "ABCD");
  EXPECT_EQ(j["no"].asInt(), 4321);
  EXPECT_EQ(j["type"].asInt(), 2);
  EXPECT_EQ(j["count"].asInt(), 4);
  EXPECT_EQ(j["ip"].asString(), "127.0.0.9");
  EXPECT_EQ(j["port"].asInt(), 9101);
  EXPECT_EQ(j["variety"].asInt(), 7);
  EXPECT_EQ(j["timeout"].asInt(), 0);
  EXPECT_EQ(j["netmod"].asInt(), 0);
  EXPECT_EQ(j["curmod"].asInt(), 1);
  EXPECT_EQ(j["privatesize"].asInt(), 500);
  EXPECT_EQ(j["privateinfo"].asString(), std::string(500, 'p'));
  // Guards against members being added or lost unnoticed: the twelve checked above are the whole
  // object.
  EXPECT_EQ(j.size(), 12u);
  EXPECT_EQ(parse(l[0].text)["netmod"].asInt(), 1);
}

TEST_F(ClassicStatic, BroadcastAnswersKeepTheirMembersAndGainTheSender) {
  ASSERT_EQ(HVPlayer_CallStaticFun(19, 9300, 9301), 1);
  std::string answer = R"({"size":1,"cmd":"wake"})";
  ASSERT_TRUE(qlk().broadcast(std::vector<uint8_t>(answer.begin(), answer.end()), "127.0.0.7", 9000, 3));
  std::string junk = "not json";
  ASSERT_TRUE(qlk().broadcast(std::vector<uint8_t>(junk.begin(), junk.end()), "127.0.0.8", 9001, 1));
  auto b = Events::get().ofType(2, HV_CB_BC_SELF);
  ASSERT_EQ(b.size(), 2u);
  Json::Value j = parse(b[0].text);
  EXPECT_EQ(j["cmd"].asString(), "wake");
  // The device's own "size" of 1 is replaced by the length of its answer, 23 bytes, while "cmd" is
  // kept. Sender address, port and type are added, which makes five members.
  EXPECT_EQ(j["size"].asInt(), int(answer.size()));
  EXPECT_EQ(j["ip"].asString(), "127.0.0.7");
  EXPECT_EQ(j["port"].asInt(), 9000);
  EXPECT_EQ(j["newtype"].asInt(), 3);
  EXPECT_EQ(j.size(), 5u);
  Json::Value k = parse(b[1].text);
  EXPECT_EQ(k.size(), 4u);  // an answer that is no JSON object adds nothing
  EXPECT_EQ(k["ip"].asString(), "127.0.0.8");
}

}  // namespace
