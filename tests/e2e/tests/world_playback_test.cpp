// The playback road's camera "Back yard" against the real facade, adapter and classic library: its link goes to
// the legacy channel, the day's records and the month's days come back as lists, a moment plays with progress in
// the device's time, and requests whose JSON is cut, of the wrong shape or out of range are not acted on.
#include "testkit/world/world_playback.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/byteorder.h"
#include "platform/uikit/view.h"
#include "qlmsdk/QLMC/CVirtualChannel.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_help_group.h"
#include "testkit/facade/recording_screen.h"
#include "testkit/world/world.h"
#include "tests/e2e/tests/world.h"

namespace {

constexpr int kLocal = 3;

class WorldPlayback : public e2e::E2ETest {
 protected:
  static void SetUpTestSuite() {
    tk::WorldOptions o;
    o.dir = e2e::worldDir() + "/playback-road";
    o.playbackRoad = true;
    world_ = new tk::World(o);
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }
  void SetUp() override {
    E2ETest::SetUp();
    ASSERT_TRUE(world_->ok()) << world_->error();
    ASSERT_TRUE(world_->playbackSide());
  }
  static const tk::WorldDevice& yard() {
    for (const auto& d : world_->devices())
      if (d.number == tk::world::PlaybackSide::kNumber) return d;
    throw std::runtime_error("no playback camera");
  }
  static tk::World* world_;
};

tk::World* WorldPlayback::world_ = nullptr;

TEST_F(WorldPlayback, ItListsAndPlaysByTimeAndIgnoresRequestsItCannotRead) {
  const tk::WorldDevice& cam = yard();
  ASSERT_EQ(cam.card.size(), 5u);
  tk::world::PlaybackSide& side = *world_->playbackSide();
  ASSERT_TRUE(sdk().deviceConnectVideobyDeviceInfoDevType(
      e2e::classicByAddress(kLocal, std::stoi(cam.address.substr(cam.address.rfind(':') + 1)),
                            std::make_shared<UIView>(CGRectMake(0, 0, 640, 360)))));
  auto h = sdk().returnCurrentChannelBynLocalChannel(kLocal);
  ASSERT_TRUE(h);
  ASSERT_TRUE(e2e::pumpUntil([&] { return h->connectStatus == 2; })) << "status " << h->connectStatus;
  EXPECT_GE(side.accepted(), 1);
  sdk().CloudDeviceSetAccuratePlaybackValueWithChannel(kLocal, 1);

  const std::string today = cam.card.back().day;
  const int year = std::stoi(today.substr(0, 4)), month = std::stoi(today.substr(4, 2)),
            day = std::stoi(today.substr(6, 2));
  const std::string ymd = "\"year\":" + std::to_string(year) + ",\"month\":" + std::to_string(month);
  // None of these gets an answer; the well-formed search after them gets the one list.
  for (const std::string& bad : std::vector<std::string>{
           "{", std::string("[1,2]"), std::string("{\"method\":7}"),
           "{\"method\":\"remoteSearchRecord\",\"year\":\"" + std::to_string(year) + "\",\"month\":1,\"day\":1}",
           "{\"method\":\"remoteSearchRecord\"," + ymd + ",\"day\":32}",
           "{\"method\":\"remoteSearchRecord\",\"year\":1e30,\"month\":1,\"day\":1}"})
    sdk().RemoteOperationSendDataToDeviceData(kLocal, 63, bad);
  screen->clear();
  sdk().RemoteOperationSendDataToDeviceData(
      kLocal, 63, "{\"method\":\"remoteSearchRecord\"," + ymd + ",\"day\":" + std::to_string(day) + ",\"type\":0}");
  ASSERT_TRUE(screen->waitFor("remoteplaybackSearchFileListInfoCallBack"));
  auto calls = screen->named("remoteplaybackSearchFileListInfoCallBack");
  ASSERT_EQ(calls.size(), 1u);
  const Json::Value list = calls[0].payload;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["start"].asString(), "000500");
  EXPECT_EQ(list[0]["end"].asString(), "000510");
  EXPECT_EQ(list[1]["type"].asInt(), 'M');
  EXPECT_EQ(list[1]["file"].asString(), "M01000800.mp4");
  EXPECT_EQ(list[2]["date"].asString(), today);
  // The month's days: the two with recordings that fall in it, then the marker.
  screen->clear();
  sdk().RemoteOperationSendDataToDeviceData(kLocal, 63, "{\"method\":\"remoteRecordDate\"," + ymd + "}");
  ASSERT_TRUE(screen->waitFor("remoteplaybackSearchFileListInfoCallBack"));
  const Json::Value days = screen->named("remoteplaybackSearchFileListInfoCallBack").at(0).payload;
  ASSERT_GE(days.size(), 2u);
  EXPECT_EQ(days[days.size() - 1].asString(), "remoteRecordDate");
  EXPECT_EQ(days[days.size() - 2].asString(), today);

  // Plays that cannot be read start nothing; the moment 00:08:03 plays the alarm recording, the progress in
  // the device's time of day (HHmmss) from its key frame on.
  const std::string when = ymd + ",\"day\":" + std::to_string(day);
  for (const std::string& bad :
       {std::string("{\"method\":\"remotePlay\""),
        "{\"method\":\"remotePlay\",\"chn\":0," + when + ",\"hour\":-1,\"minute\":8,\"second\":3}",
        "{\"method\":\"remotePlay\",\"chn\":0," + when + ",\"hour\":0,\"minute\":8}"})
    sdk().CloudDeviceGetPlayBackVideoWithChannel(kLocal, bad);
  sdk().setPlayBackVideoView(std::make_shared<UIView>(CGRectMake(0, 0, 640, 360)), kLocal);
  screen->clear();
  sdk().CloudDeviceGetPlayBackVideoWithChannel(
      kLocal, "{\"method\":\"remotePlay\",\"chn\":0," + when + ",\"hour\":0,\"minute\":8,\"second\":3}");
  ASSERT_TRUE(e2e::pumpUntil([&] { return side.playbacks() == 1; })) << "the camera did not play";
  ASSERT_TRUE(e2e::pumpUntil(
      [&] {
        for (const auto& c : screen->named("playBackvideoDataCallBackMath"))
          if (c.ints.at(1) >= 803) return true;
        return false;
      },
      e2e::kLoadedBoundMs))
      << "no progress past the moment";
  for (const auto& c : screen->named("playBackvideoDataCallBackMath")) {
    EXPECT_GE(c.ints.at(1), 800);
    EXPECT_LT(c.ints.at(1), 1300);
  }
  EXPECT_EQ(side.playbacks(), 1);
  EXPECT_TRUE(sdk().disconnect(kLocal));
}

// The camera serves each link that logged in on its own. While the phone plays the card on one link the helper's
// link logs in to the camera (as it does when it opens again): its keep-alive is answered, and a seek on the
// playing link is still answered there, with the frames from the moment it asked for.
TEST_F(WorldPlayback, AHelpersLinkIsKeptUpAndTakesNothingFromThePlayingLink) {
  const tk::WorldDevice& cam = yard();
  tk::world::PlaybackSide& side = *world_->playbackSide();
  const int port = std::stoi(cam.address.substr(cam.address.rfind(':') + 1));
  ASSERT_TRUE(sdk().deviceConnectVideobyDeviceInfoDevType(
      e2e::classicByAddress(kLocal, port, std::make_shared<UIView>(CGRectMake(0, 0, 640, 360)))));
  auto h = sdk().returnCurrentChannelBynLocalChannel(kLocal);
  ASSERT_TRUE(h);
  ASSERT_TRUE(e2e::pumpUntil([&] { return h->connectStatus == 2; })) << "status " << h->connectStatus;
  sdk().CloudDeviceSetAccuratePlaybackValueWithChannel(kLocal, 1);
  sdk().setPlayBackVideoView(std::make_shared<UIView>(CGRectMake(0, 0, 640, 360)), kLocal);
  const std::string today = cam.card.back().day;
  const std::string when = "\"year\":" + std::to_string(std::stoi(today.substr(0, 4))) +
                           ",\"month\":" + std::to_string(std::stoi(today.substr(4, 2))) +
                           ",\"day\":" + std::to_string(std::stoi(today.substr(6, 2)));
  // The furthest progress the playing link's player has reported since the screen was cleared.
  const auto reached = [&] {
    int most = -1;
    for (const auto& c : screen->named("playBackvideoDataCallBackMath"))
      if (c.ints.at(0) == h->playerID.load()) most = std::max(most, int(c.ints.at(1)));
    return most;
  };
  const int plays = side.playbacks();
  screen->clear();
  sdk().CloudDeviceGetPlayBackVideoWithChannel(
      kLocal, "{\"method\":\"remotePlay\",\"chn\":0," + when + ",\"hour\":0,\"minute\":5,\"second\":1}");
  ASSERT_TRUE(e2e::pumpUntil([&] { return reached() >= 501; }, e2e::kLoadedBoundMs)) << "the first play did not play";

  // The helper's pre-connection logs in to the camera on a link of its own, as it does each time its link opens
  // again after a silence; the group server it asks first gives the camera's address.
  tk::FakeEngine engine;
  engine.openUdpSocket();
  tk::FakeGroupServer group("127.0.0.1");
  const uint8_t loopback[4] = {127, 0, 0, 1};
  group.onDatagram = [&](const std::vector<uint8_t>& b) -> std::vector<std::vector<uint8_t>> {
    const uint32_t kind = b.size() >= 4 ? tv::getLE32(b.data()) : 0;
    if (kind == 172) return {tk::FakeGroupServer::OnlineAnswer(1, "AB", 100002, 9, 1)};
    if (kind == 182 && b.size() == 8) return {tk::FakeGroupServer::NatAnswer(1, loopback, uint16_t(port))};
    return {};
  };
  engine.listFiles["nbr.dat"] = {tk::FakeEngine::Server(group.addr())};
  STCONNECTPARAM p;
  p.nConnectMode = 1;
  p.nLocalChannel = 9;
  p.nChannel = 1;
  p.nNbrNo = int(tk::world::PlaybackSide::kNumberDigits);
  std::strcpy(p.chGroup, "AB");
  p.bLocalTry = 1;
  std::snprintf(p.chUser, sizeof p.chUser, "%s", cam.record["deviceUsername"].asString().c_str());
  std::snprintf(p.chPassword, sizeof p.chPassword, "%s", cam.record["devicePassword"].asString().c_str());
  p.nPathMode = 0;
  p.nLinkKind = 3;
  std::atomic<bool> linked{false};
  auto helperLink = std::make_unique<CCVirtualChannel>(
      p, [&](int, int type, const char*) { linked = linked || type == QLMC_CHANGE_CONNECTED; }, &engine);
  ASSERT_TRUE(e2e::pumpUntil([&] { return linked.load(); })) << "the helper's link was not let in";
  // Its keep-alive is answered, so the helper does not give the link up for the camera's silence.
  ASSERT_TRUE(helperLink->SendKeepAlive());
  EXPECT_TRUE(e2e::pumpUntil([&] { return helperLink->RecvKeepAlive(); }))
      << "the camera left the helper's keep-alive unanswered";

  screen->clear();
  sdk().CloudDeviceGetPlayBackSeekVideoWithChannel(
      kLocal, "{\"method\":\"remoteSeek\"," + when + ",\"hour\":0,\"minute\":8,\"second\":3}");
  ASSERT_TRUE(e2e::pumpUntil([&] { return side.playbacks() == plays + 2; })) << "the seek was not acted on";
  EXPECT_TRUE(e2e::pumpUntil([&] { return reached() >= 803; }, e2e::kLoadedBoundMs))
      << "no frames of the seek on the playing link; reached " << reached();
  helperLink.reset();
  EXPECT_TRUE(sdk().disconnect(kLocal));
}

}  // namespace
