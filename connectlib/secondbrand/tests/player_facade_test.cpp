// The screen-facing player on the virtual main loop: 30 ms ticks, waiting and error notices.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "connectlib/secondbrand/ZerviaOSVideoSta.h"
#include "connectlib/secondbrand/zr_player.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/secondbrand/rtmp_peer.h"

namespace {

using namespace std::chrono_literals;

// Runs the player view on a virtual main loop while real reader threads connect to RTMP peers on
// loopback, and counts the notices its blocks deliver. start() waits in real time for the core to
// reach a state, since the connection is made off the main loop; ticks() then moves virtual time,
// so a notice can be tied to one exact 30 ms tick. TearDown stops the view and gives the reader
// threads time to end, because the player core and its thread count are shared by the whole
// process.
class SecondBrandPlayerFacade : public tk::FoundationTest {
 protected:
  void SetUp() override { zr_set_application_active(true); }
  void TearDown() override {
    if (sta) sta->stopVideo();
    // Waits at most 5 s of real time (500 x 10 ms), so a reader left from this test is not counted
    // in the next one.
    for (int i = 0; i < 500 && zr_rtmp_threads_running() > 0; ++i) std::this_thread::sleep_for(10ms);
  }
  // Starts a stream and waits (in real time) until the core reports `state` for it.
  void start(const std::string& id, int state) {
    sta = std::make_shared<ZerviaOSVideoSta>();
    sta->addVideoView(std::make_shared<ZrParentView>(), ZrRect{0, 0, 32, 18}, "13800138000", "3.2.1");
    sta->setZrVideoWaitLoadingBlock([this] { ++waits; });
    sta->setZrVideoGetSteamErrorBlock([this](const std::string* m) {
      ++errors;
      message = m != nullptr ? *m : "<none>";
    });
    sta->setZrVideoPlayingSuccessBlock([this] { ++successes; });
    sta->startFetchAndDisplay(&id);
    ASSERT_GE(sta->zrplayer_handle, 1);
    int st = -1;
    // These tests wait for state 0 (connected) or 1 (failed). The loop gives up after about 5 s
    // and leaves the last state in st for the check below.
    for (int i = 0; i < 500 && st != state; ++i) {
      st = CZRPlayer::instance()->GetState(sta->zrplayer_handle);
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(st, state);
  }
  // Virtual time only: ticks(58) is 1740 ms and returns without waiting that long.
  void ticks(int n) { runForMs(30 * n); }

  std::shared_ptr<ZerviaOSVideoSta> sta;
  int waits = 0, errors = 0, successes = 0;
  std::string message;
};

// The steps add up to the limits: 1 + 58 = 59 ticks are silent and the 60th waits; 239 more make
// 299 and the 300th fails. The last 100 ticks show that neither notice repeats.
TEST_F(SecondBrandPlayerFacade, ConnectedStreamWithoutPicturesWaitsAt60TicksAndFailsAt300) {
  tk::sb::FakeRtmpServer server;  // plays, but sends no video
  ASSERT_TRUE(server.start("127.0.0.2", tk::sb::RtmpScript{}));
  start("rtmp://127.0.0.2:" + std::to_string(server.port()) + "/live/cam", 0);
  ticks(1);
  EXPECT_TRUE(sta->m_bConnected());
  ticks(58);
  EXPECT_EQ(waits, 0);
  ticks(1);
  EXPECT_EQ(waits, 1);
  ticks(239);
  EXPECT_EQ(errors, 0);
  ticks(1);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(message, "<none>");
  ticks(100);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(successes, 0);
  sta->stopVideo();
  server.stop();
}

TEST_F(SecondBrandPlayerFacade, FailedStreamReportsItsTextOnThe300thTickOnce) {
  tk::sb::PeerListener refuser;  // accepts and hangs up: the handshake fails
  ASSERT_TRUE(refuser.listen("127.0.0.2", 0, [](tk::sb::PeerConn&) {}));
  start("rtmp://127.0.0.2:" + std::to_string(refuser.port()) + "/live/cam", 1);
  ticks(299);
  EXPECT_EQ(errors, 0);
  ticks(1);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(message, "视频连接失败");
  ticks(50);
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(sta->m_bConnected());
  refuser.stop();
}

TEST_F(SecondBrandPlayerFacade, SecondStartIsIgnoredAndStopClearsState) {
  tk::sb::FakeRtmpServer server;
  ASSERT_TRUE(server.start("127.0.0.2", tk::sb::RtmpScript{}));
  start("rtmp://127.0.0.2:" + std::to_string(server.port()) + "/live/cam", 0);
  const int h = sta->zrplayer_handle;
  std::string other = "rtmp://127.0.0.2:1/live/other";
  sta->startFetchAndDisplay(&other);
  sta->startFetchAndDisplay(nullptr);
  EXPECT_EQ(sta->zrplayer_handle, h);
  sta->stopVideo();
  EXPECT_EQ(sta->zrplayer_handle, 0);
  EXPECT_TRUE(sta->alldata.empty());
  EXPECT_FALSE(sta->m_bConnected());
  // 400 ticks pass both the 60 and the 300 tick limits, so a timer still running would show up in
  // the counts.
  ticks(400);  // no timer any more
  EXPECT_EQ(waits + errors, 0);
  sta->stopVideo();  // a second stop only clears state
  server.stop();
}

}  // namespace
