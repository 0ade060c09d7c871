// The world's listed classic cameras on their legacy channel: a live view's stream is the camera's own for that link,
// and goes on while the phone opens another link to the camera.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/byteorder.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "qlmsdk/QLMC/CVirtualChannel.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_help_group.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/world/world_cameras.h"
#include "testkit/world/world_media.h"
#include "testkit/world/world_wifi.h"
#include "tests/e2e/tests/world.h"

namespace {

class LegacyCameraLinkStreams : public e2e::E2ETest {
 protected:
  // Connects local channel `local` to the camera by its address and returns its helper once it plays.
  std::shared_ptr<QLKNimbrelManagerHelper> view(int port, int local) {
    // The listed cameras take the same login as the world's classic camera ("admin", "pw").
    if (!sdk().deviceConnectVideobyDeviceInfoDevType(
            e2e::classicByAddress(local, port, std::make_shared<UIView>(CGRectMake(0, 0, 640, 360)))))
      return nullptr;
    return sdk().returnCurrentChannelBynLocalChannel(local);
  }
  static int64_t pictures(const std::shared_ptr<QLKNimbrelManagerHelper>& h) {
    auto gl = h->glView();
    return gl && gl->kxOpenGLView() ? int64_t(gl->kxOpenGLView()->layer()->presentCount()) : 0;
  }
  // Whether `h` draws `more` pictures beyond those drawn so far.
  static bool keepsPlaying(const std::shared_ptr<QLKNimbrelManagerHelper>& h, int64_t more) {
    const int64_t before = pictures(h);
    return e2e::pumpUntil([&] { return pictures(h) >= before + more; }, e2e::kLoadedBoundMs);
  }
  // A listed camera `name` with a clip of its own, its link to the world's login, and a live view of it on local
  // channel 1 that has drawn `pictures` pictures (null when it did not).
  std::shared_ptr<QLKNimbrelManagerHelper> liveCamera(const std::string& name, int64_t pictures) {
    const std::string clip = e2e::worldDir() + "/legacy-link-" + name + ".h264";
    if (!tk::world::makeClip(clip, name, false)) return nullptr;
    camera_ = std::make_unique<tk::FakeUdtDevice>(tk::world::listedCameraScript());
    link_ = std::make_unique<tk::world::LegacyCameraLink>(*camera_, clip, tk::world::kListedUser,
                                                          tk::world::kListedPassword);
    auto live = view(camera_->port(), 1);
    return live && keepsPlaying(live, pictures) ? live : nullptr;
  }
  void TearDown() override {
    link_.reset();
    camera_.reset();
    E2ETest::TearDown();
  }
  std::unique_ptr<tk::FakeUdtDevice> camera_;
  std::unique_ptr<tk::world::LegacyCameraLink> link_;
};

TEST_F(LegacyCameraLinkStreams, AViewersStreamOutlivesAnotherLinkOpeningToTheCamera) {
  auto live = liveCamera("Porch camera", 5);
  ASSERT_TRUE(live) << "the live view never played";

  // Another link opens to the camera and has its version recheck, as the phone's status link to a listed device
  // does while a live page plays. The camera reads only the newest link, yet the live stream goes on.
  tk::FakeEngine engine;
  engine.openUdpSocket();
  auto other = std::make_unique<CCChannel>(
      tk::LoopbackParam(0, camera_->port(), 9, 1, tk::world::kListedUser, tk::world::kListedPassword), &engine);
  ASSERT_TRUE(camera_->waitFor([](const std::vector<tk::DeviceMsg>& msgs) {
    for (const auto& m : msgs)
      if (m.connection == 2 && m.type == 0x13) return true;
    return false;
  })) << "the other link never reached the camera";
  EXPECT_TRUE(keepsPlaying(live, 25)) << "the live stream ended when another link opened";
  EXPECT_EQ(link_->accepted(), 1);
  other->DisConnect();
  other.reset();
  sdk().disconnectAll();
  e2e::runMain();
}

// A listed camera's settings hub keeps its busy indicator up until the camera's parameters arrive over the text
// chat, and its playback page until the day's record search is answered: the camera takes the chat, answers the
// basic information and says its card has nothing, as a classic camera does.
TEST_F(LegacyCameraLinkStreams, TheChatsAndTheRecordSearchAreAnswered) {
  ASSERT_TRUE(liveCamera("Barn", 1)) << "the live view never played";

  sdk().RemoteOperationSendDataToDevice(1, 4, 0x50);
  ASSERT_TRUE(screen->waitFor("RequestTextChatStatusCallBack")) << "the text chat was never answered";
  EXPECT_EQ(screen->named("RequestTextChatStatusCallBack").at(0).ints.at(1), 0x52);
  sdk().getBasicInfoRemoteOperation(1, 1027);
  Json::Value basic;
  ASSERT_TRUE(e2e::pumpUntil([&] {
    for (const auto& c : screen->named("nbrNetWorkHelpTextChatCallBack"))
      if (c.ints.at(1) == 1002) basic = c.payload;
    return basic.isObject();
  })) << "no parameter set came";
  EXPECT_EQ(basic["bAlarmEnable"].asString(), "1") << basic.toStyledString();

  // A talk is accepted, and closed back when the phone closes it: the live page's busy HUD ends by each answer.
  sdk().RemoteOperationSendDataToDevice(1, 4, 0x40);
  ASSERT_TRUE(screen->waitFor("VoiceInterComCallBack")) << "the talk was never answered";
  EXPECT_EQ(screen->named("VoiceInterComCallBack").back().ints.front(), 0);
  sdk().RemoteOperationSendDataToDevice(1, 4, 0x43);
  ASSERT_TRUE(screen->waitFor("VoiceInterComCallBack", 2)) << "the talk's end was never answered";
  EXPECT_EQ(screen->named("VoiceInterComCallBack").back().ints.front(), 2);

  // Its card holds nothing, and a day's record search is told so: the playback page's wait ends.
  sdk().RemoteOperationSendDataToDeviceRepeated(1, 16,
                                                "20270101000000"
                                                "20270101000000",
                                                1);
  ASSERT_TRUE(screen->waitFor("remoteplaybackSearchFileListInfoCallBack")) << "the record search was never answered";
  EXPECT_EQ(screen->named("remoteplaybackSearchFileListInfoCallBack").back().payload.size(), 0u);
  sdk().disconnectAll();
  e2e::runMain();
}

// The helper keeps a pre-connection to each numbered camera and gives it up (then logs in again) after 30 s with
// nothing from the camera; a live page that connects by number in that gap fails. A listed camera answers each
// empty keep-alive with its own, so six rounds at the helper's 5 s pace keep the link up past 30 s; a keep-alive
// that is not empty gets nothing back.
TEST_F(LegacyCameraLinkStreams, AHelpersLinkHasEachEmptyKeepAliveAnswered) {
  tk::FakeUdtDevice camera(tk::world::listedCameraScript());
  tk::world::LegacyCameraLink link(camera, "", tk::world::kListedUser, tk::world::kListedPassword);
  tk::FakeEngine engine;
  engine.openUdpSocket();
  tk::FakeGroupServer group("127.0.0.1");
  const uint8_t loopback[4] = {127, 0, 0, 1};
  const uint16_t port = uint16_t(camera.port());
  group.onDatagram = [&](const std::vector<uint8_t>& b) -> std::vector<std::vector<uint8_t>> {
    const uint32_t kind = b.size() >= 4 ? tv::getLE32(b.data()) : 0;
    if (kind == 172) return {tk::FakeGroupServer::OnlineAnswer(1, "AB", int32_t(tk::world::kBarn.digits), 9, 1)};
    if (kind == 182 && b.size() == 8) return {tk::FakeGroupServer::NatAnswer(1, loopback, port)};
    return {};
  };
  engine.listFiles["nbr.dat"] = {tk::FakeEngine::Server(group.addr())};
  STCONNECTPARAM p;
  p.nConnectMode = 1;
  p.nLocalChannel = 9;
  p.nChannel = 1;
  p.nNbrNo = int(tk::world::kBarn.digits);
  std::strcpy(p.chGroup, "AB");
  p.bLocalTry = 1;
  std::snprintf(p.chUser, sizeof p.chUser, "%s", tk::world::kListedUser);
  std::snprintf(p.chPassword, sizeof p.chPassword, "%s", tk::world::kListedPassword);
  p.nPathMode = 0;
  p.nLinkKind = 3;
  std::atomic<bool> linked{false};
  auto helperLink = std::make_unique<CCVirtualChannel>(
      p, [&](int, int type, const char*) { linked = linked || type == QLMC_CHANGE_CONNECTED; }, &engine);
  ASSERT_TRUE(e2e::pumpUntil([&] { return linked.load(); })) << "the helper's link was not let in";

  const uint8_t notEmpty[9] = {0x96, 4, 0, 0, 0, 1, 2, 3, 4};
  ASSERT_EQ(QlmcUdtSendMsg(helperLink->LinkSocket(), notEmpty, int(sizeof notEmpty)), int(sizeof notEmpty));
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(helperLink->SendKeepAlive());
    EXPECT_TRUE(e2e::pumpUntil([&] { return helperLink->RecvKeepAlive(); }))
        << "keep-alive " << round << " was left unanswered";
  }
  // Every keep-alive reached the camera, and only the empty ones were answered.
  ASSERT_TRUE(camera.waitFor([](const std::vector<tk::DeviceMsg>& msgs) {
    int n = 0;
    for (const auto& m : msgs) n += m.type == 0x96 ? 1 : 0;
    return n == 7;
  }));
  EXPECT_FALSE(e2e::pumpUntil([&] { return helperLink->RecvKeepAlive(); }, 300))
      << "the camera answered a keep-alive that was not empty";
  helperLink.reset();
}

}  // namespace
