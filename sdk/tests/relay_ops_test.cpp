// Relay-service device operations against the recorded static functions: each operation's code and
// arguments, the channel state it changes, and the inputs it refuses.
#include <json/json.h>

#include <filesystem>
#include <functional>

#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "sdk/tests/facade_rig.h"

namespace {

// A static call as one text a argument: integers in decimal, texts quoted, id lists in brackets.
std::vector<std::string> shown(const std::vector<QLKStaticArg>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    if (a.kind == QLKStaticArg::Int) {
      out.push_back(std::to_string(a.i));
    } else if (a.kind == QLKStaticArg::TextList) {
      std::string l = "[";
      for (const auto& t : a.texts) l += (l.size() > 1 ? "," : "") + t;
      out.push_back(l + "]");
    } else {
      out.push_back("'" + a.text + "'");
    }
  }
  return out;
}

class RelayOps : public ftest::FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    helper = open(2, "ABC20");
    helper->nRemoteChannel = 3;
    P = std::to_string(helper->playerID.load());
    ftest::takeStaticCalls();
  }
  // The one static call the last operation made.
  ftest::StaticCall only() {
    auto calls = ftest::takeStaticCalls();
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? ftest::StaticCall{-1, {}} : calls[0];
  }
  std::shared_ptr<QLKNimbrelManagerHelper> helper;
  std::string P;
};

TEST_F(RelayOps, EachOperationSendsItsCodeWithItsArgumentsInOrder) {
  Json::Value when;
  for (auto [k, v] : {std::pair{"year", 2020}, {"month", 1}, {"day", 2}, {"hour", 3}, {"minute", 4}, {"second", 5}})
    when[k] = v;
  when["month"] = "1";  // a decimal text counts as its number
  struct Row {
    const char* what;
    std::function<void()> run;
    int code;
    std::vector<std::string> args;
  };
  const std::vector<Row> rows = {
      {"check id", [&] { sdk().VTLCheckDeviceID("abc123"); }, 206, {"'ABC123'"}},
      {"check no id", [&] { sdk().VTLCheckDeviceID(""); }, 206, {"''"}},
      {"search stop", [&] { sdk().VTLStartSearchDeviceWithClientPort(8888, 29999, "en0", 0); }, 204, {}},
      {"search start",
       [&] { sdk().VTLStartSearchDeviceWithClientPort(8888, 29999, "en0", 1); },
       203,
       {"8888", "29999", "'en0'"}},
      {"log", [&] { sdk().VTLLogWithLevel(3, 1); }, 202, {"3", "1"}},
      {"mtu", [&] { sdk().setVTLMTUWithValue(1300); }, 230, {"1300"}},
      {"records",
       [&] { sdk().VTLGetRecFileListWithChannel(2, "2019-12-01 00:00:00", "2019-12-01 23:59:59"); },
       212,
       {P, "3", "2019", "12", "1", "0", "0", "0", "2019", "12", "1", "23", "59", "59"}},
      {"dates",
       [&] { sdk().VTLGetDateListWithChannel(2, "2019-02-10 08:00:00"); },
       237,
       {P, "3", "2019", "2", "1", "0", "0", "0", "2019", "2", "31", "23", "59", "59"}},
      {"stream open", [&] { sdk().VTLDeviceOpenStreamWithChannel(2, 1, 0); }, 219, {P, "3", "1", "0"}},
      {"stream close", [&] { sdk().VTLDeviceCloseStreamWithChannel(2); }, 220, {P}},
      {"key frames", [&] { sdk().VTLSendOnlykeyframeChannel(2, 1); }, 216, {P, "1"}},
      {"vod open", [&] { sdk().VTLDeviceVodOpenWithChannel(2, "rec1.mp4", 5); }, 208, {P, "'rec1.mp4'", "5"}},
      {"vod skip", [&] { sdk().VTLDeviceVodSkipPostWithChannel(2, 9); }, 211, {P, "9"}},
      {"vod speed", [&] { sdk().VTLDeviceVodSetSpeedWithChannel(2, 2); }, 210, {P, "2"}},
      {"vod close", [&] { sdk().VTLDeviceVodCloseWithChannel(2); }, 209, {P}},
      {"vod2 open",
       [&] { sdk().VTLC_VOD2_openPlayerBackChannel(2, when); },
       224,
       {P, "3", "2020", "1", "2", "3", "4", "5"}},
      {"vod2 skip", [&] { sdk().VTLC_VOD2_skipPlayerBackChannel(2, when); }, 223, {P, "2020", "1", "2", "3", "4", "5"}},
      {"vod2 close", [&] { sdk().VTLC_VOD2_closePlayerBackChannel(2); }, 225, {P}},
      {"chat open", [&] { sdk().VTLOpenChatStreamWithChannel(2); }, 217, {P}},
      {"chat close", [&] { sdk().VTLCloseChatStreamWithChannel(2); }, 218, {P}},
      {"down open",
       [&] { sdk().VTLDeviceDownOpenWithChannel(2, "f.sv5", 0, tv::sandbox::tmp() + "/f.mp4"); },
       213,
       {P, "'f.sv5'", "0"}},
      {"down close", [&] { sdk().VTLDeviceDownCloseWithChannel(2); }, 214, {P}},
      {"ids",
       [&] {
         sdk().VTLGetDeviceInfoWithDeviceCount(2, {"A1", "B2", "C3"});
       },
       228,
       {"2", "[A1,B2]"}},
      {"online", [&] { sdk().VTLGetDeviceOnLineWithDeviceCount(1, {"A1"}); }, 229, {"1", "[A1]"}},
      // A channel without a helper passes player 0 and device channel 0, which the relay adapter refuses.
      {"no channel",
       [&] { sdk().VTLGetDateListWithChannel(16, "2019-02-10 08:00:00"); },  // no test opens channel 16
       237,
       {"0", "0", "2019", "2", "1", "0", "0", "0", "2019", "2", "31", "23", "59", "59"}},
  };
  for (const auto& r : rows) {
    r.run();
    auto c = only();
    EXPECT_EQ(c.code, r.code) << r.what;
    EXPECT_EQ(shown(c.args), r.args) << r.what;
  }
}

TEST_F(RelayOps, OperationsChangeTheChannelAndFacadeState) {
  EXPECT_FALSE(helper->noStreamIsConnect);
  EXPECT_EQ(sdk().VTLDeviceOpenStreamWithChannel(2, 0, 1), 0);
  EXPECT_TRUE(helper->noStreamIsConnect);
  sdk().VTLDeviceCloseStreamWithChannel(2);
  EXPECT_TRUE(helper->noStreamIsConnect);  // closing the stream keeps the mark

  sdk().currentPlayerID = 0;
  sdk().VTLOpenChatStreamWithChannel(2);
  EXPECT_EQ(sdk().currentPlayerID, helper->playerID);

  // A download opens its local file whatever the relay answers, and its close ignores late reports.
  sdk().downloadCancelled = true;
  const std::string save = tv::sandbox::tmp() + "/down.mp4";
  sdk().VTLDeviceDownOpenWithChannel(2, "f.sv5", 0, save);
  EXPECT_FALSE(sdk().downloadCancelled);
  sdk().VTLDeviceDownCloseWithChannel(2);
  EXPECT_TRUE(sdk().downloadCancelled);
  auto sent = qlk().callsNamed("QLK_SendData");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().ints.at(1), 36);  // the download stop packet
}

// A download the device refuses to start (its start event with an error status, a library message for text) or
// that could not even be asked for ends for its page as failed (35): no end of the download would ever come. A
// start or a stop without an error says nothing, and nothing reaches a page that closed its download.
TEST_F(RelayOps, ARelayDownloadThatCannotStartEndsAsFailedForItsPage) {
  const int player = helper->playerID;
  const std::string save = tv::sandbox::tmp() + "/refused.mp4";
  const std::string message = "device error";
  struct Case {
    const char* what;
    int openAnswer;  // the library's answer to the open
    int event;       // the status of the download event that follows (0: none)
    bool closedFirst;
    bool failed;
  } cases[] = {
      {"refused by the device", 3, 16, false, true},
      {"refused with a device code", 3, 10, false, true},
      {"started", 3, 1, false, false},
      {"stopped", 3, 2, false, false},
      {"could not be asked for", -3, 0, false, true},
      {"refused after its page closed it", 3, 16, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    screen->clear();
    ftest::staticAnswer() = [&](int code) { return code == 213 ? c.openAnswer : 0; };
    sdk().VTLDeviceDownOpenWithChannel(2, "/mnt/sd/rec/a.mp4", 0, save);
    if (c.closedFirst) sdk().VTLDeviceDownCloseWithChannel(2);
    if (c.event)
      sdk().frameText(25, player, c.event, reinterpret_cast<const uint8_t*>(message.c_str()), int(message.size()));
    auto progress = screen->named("VTLGetDeviceRecDownloadProgressCallBack");
    if (!c.failed) {
      EXPECT_TRUE(progress.empty());
    } else {
      ASSERT_EQ(progress.size(), 1u);
      EXPECT_EQ(progress[0].ints.at(0), 35);
    }
    sdk().VTLDeviceDownCloseWithChannel(2);
  }
}

TEST_F(RelayOps, MalformedTimesAndIdListsAreRefusedWithNothingSent) {
  EXPECT_EQ(sdk().VTLGetDeviceInfoWithDeviceCount(0, {}), 0);
  EXPECT_EQ(sdk().VTLGetDeviceOnLineWithDeviceCount(0, {"A1"}), 0);
  EXPECT_EQ(sdk().VTLGetRecFileListWithChannel(2, "2019-12-01", "2019-12-01 23:59:59"), -1);
  EXPECT_EQ(sdk().VTLGetRecFileListWithChannel(2, "2019-12-01 00:00:00", "2019-12-xx 23:59:59"), -1);
  EXPECT_EQ(sdk().VTLGetDateListWithChannel(2, "2019/02/10 08:00:00"), -1);
  EXPECT_EQ(sdk().VTLGetDeviceInfoWithDeviceCount(1, {std::string(32, 'A')}), -1);  // no room for its end
  EXPECT_EQ(sdk().VTLGetDeviceInfoWithDeviceCount(3, {"A1", "B2"}), -1);            // fewer ids than counted
  EXPECT_EQ(sdk().VTLGetDeviceInfoWithDeviceCount(101, std::vector<std::string>(101, "A1")), -1);
  EXPECT_TRUE(ftest::takeStaticCalls().empty());

  std::vector<std::string> full;
  for (int i = 0; i < 100; ++i)
    full.push_back("ID" + std::to_string(i) + std::string(31 - 2 - std::to_string(i).size(), 'x'));
  EXPECT_EQ(sdk().VTLGetDeviceInfoWithDeviceCount(100, full), 0);
  auto c = only();
  ASSERT_EQ(c.args.size(), 2u);
  EXPECT_EQ(c.args[1].texts, full);  // 100 slots of 31 bytes each, all passed whole
}

TEST_F(RelayOps, ApplicationFactsCarryTheNetworkType) {
  auto& d = NSUserDefaults::standardUserDefaults();
  struct Case {
    bool status;
    const char* type;
    int sent;
  };
  for (const Case c : {Case{false, "WIFI", 0}, Case{true, "WIFI", 1}, Case{true, "4G", 2}}) {
    d.setBool(c.status, "NetStatus");
    d.setObject(Json::Value(c.type), "NetTYPE");
    const std::string user = "alice";
    sdk().VTLSetAllMessegeUserName(&user);
    auto call = only();
    EXPECT_EQ(call.code, 232);
    ASSERT_EQ(call.args.size(), 10u);
    EXPECT_EQ(call.args[0].i, 1);
    EXPECT_EQ(call.args[2].text, "alice");
    EXPECT_EQ(call.args[6].i, 2);
    EXPECT_EQ(call.args[8].i, c.sent) << c.status << c.type;
  }
  sdk().VTLSetAllMessegeUserName(nullptr);
  EXPECT_EQ(only().args[2].text, "");
}

TEST_F(RelayOps, FailedChannelsOfARangeAreDisconnectedOnlyWhenTheWholeRangeIsOpen) {
  auto a = open(13, "ABC41");
  auto b = open(14, "ABC42");
  auto c = open(15, "ABC43");
  b->markCONNERR = 2;
  sdk().VTLDisconnectFailureConnectionFirstChannel(15, 13);  // first after last
  sdk().VTLDisconnectFailureConnectionFirstChannel(13, 16);  // channel 16 has no helper
  EXPECT_TRUE(screen->named("videoDisconnectDelegate").empty());
  sdk().VTLDisconnectFailureConnectionFirstChannel(13, 15);
  auto gone = screen->named("videoDisconnectDelegate");
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].ints, std::vector<long long>{14});
  EXPECT_EQ(a->connectStatus, 1);
  EXPECT_EQ(b->connectStatus, 0);
  EXPECT_EQ(c->connectStatus, 1);
}

}  // namespace
