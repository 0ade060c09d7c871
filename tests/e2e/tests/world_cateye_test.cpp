// The simulated world's cat-eye viewer plays a clip of its own storage as a device does, through the facade, the
// real player adapter and the real connect library: asked for the clip by its path, it sends a playback header
// that tells the recording's frame total, then the frames, and reports the playback's end at the recording's end
// and for a stop. The facade hands the total on with every frame's report (the alarm-video page takes its waiting
// text off the picture only once a total above 0 comes) and the end as state 102 (on which the page leaves).
#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "QLKPlayerSDK/HVPlayer.h"
#include "connectlib/hv_settings.h"
#include "platform/uikit/view.h"
#include "testkit/connectlib/rig.h"
#include "testkit/facade/recording_screen.h"
#include "testkit/world/world.h"
#include "tests/e2e/tests/world.h"

namespace {

constexpr int kLocal = 5;

class WorldCatEye : public e2e::E2ETest {
 protected:
  static void SetUpTestSuite() {
    tk::WorldOptions o;
    o.dir = e2e::worldDir() + "/cateye";
    world_ = new tk::World(o);
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }
  void SetUp() override {
    E2ETest::SetUp();
    ASSERT_TRUE(world_->ok()) << world_->error();
  }
  static const tk::WorldDevice* catEye() {
    for (const auto& d : world_->devices())
      if (d.kind == "cateye") return &d;
    return nullptr;
  }

  static tk::World* world_;
};

tk::World* WorldCatEye::world_ = nullptr;

// The folder the cat-eye keeps today's files in, as the phone's day names it.
std::string todaysFolder() {
  const std::time_t now = tk::world::phoneNow();
  std::tm tm{};
  localtime_r(&now, &tm);
  char day[16];
  std::strftime(day, sizeof day, "%Y%m%d", &tm);
  return std::string("/mnt/misc/") + day + "/";
}

TEST_F(WorldCatEye, PlaysAStoredClipWithItsFrameTotal) {
  const tk::WorldDevice* eye = catEye();
  ASSERT_NE(eye, nullptr);
  const hv_settings saved = hv_get_settings();
  struct Restore {
    hv_settings s;
    ~Restore() { hv_set_settings(s); }
  } restore{saved};
  hv_settings hs = saved;
  hs.lookupHost = world_->servers()["connectLookupHost"].asString();
  hs.lookupPort = uint16_t(world_->servers()["connectLookupPort"].asInt());
  hs.newLookupPort = uint16_t(world_->servers()["connectNewLookupPort"].asInt());
  hv_set_settings(hs);
  std::vector<char> numbers = rig::slots({eye->number});
  ASSERT_EQ(HVPlayer_CallStaticFun(102, numbers.data(), 1), 0);

  QLKConnectArgs a;
  a.devType = 3;
  a.nLocalChannel = kLocal;
  a.deviceUserName = eye->record["deviceUsername"].asString();
  a.devicePassword = eye->record["devicePassword"].asString();
  a.deviceNbrNumber = eye->number;
  a.isPlayDirectly = 1;
  a.showView = std::make_shared<UIView>(CGRectMake(0, 0, 640, 360));
  // The library connects once it has looked the number up: until then a connect fails and is tried again.
  std::shared_ptr<QLKNimbrelManagerHelper> h;
  for (int attempt = 0; attempt < 30; ++attempt) {
    ASSERT_TRUE(sdk().deviceConnectVideobyDeviceInfoDevType(a));
    h = sdk().returnCurrentChannelBynLocalChannel(kLocal);
    ASSERT_TRUE(h);
    e2e::pumpUntil([&] { return h->connectStatus == 2 || h->connectStatus == 3; }, 10000);
    if (h->connectStatus == 2) break;
    sdk().disconnect(kLocal);
    e2e::pumpUntil([] { return false; }, 300);
  }
  ASSERT_EQ(h->connectStatus, 2);

  // The newest clip of today's storage ("xVA01150000"), played as the album asks for it.
  screen->clear();
  sdk().setPlayBackVideoView(std::make_shared<UIView>(CGRectMake(0, 0, 640, 360)), kLocal);
  sdk().RemoteGetPlaybackVideo(kLocal, todaysFolder() + "A01150000.mp4");
  const auto states = [&] {
    std::vector<long long> s;
    for (const auto& c : screen->named("remoteplaybackState")) s.push_back(c.ints.at(0));
    return s;
  };
  ASSERT_TRUE(e2e::pumpUntil([&] { return !states().empty(); }, e2e::kLoadedBoundMs)) << "no playback header";
  EXPECT_EQ(states().front(), 100);
  // The header's total: the clip's frames, ten seconds of 25 a second.
  ASSERT_TRUE(e2e::pumpUntil([&] { return !screen->named("secondPlaybackTotalFrames").empty(); }));
  const auto totals = screen->named("secondPlaybackTotalFrames");
  EXPECT_EQ(totals.front().payload["total"].asInt(), 250) << totals.front().payload.toStyledString();
  // Every frame's report carries it.
  const auto frames = [&] { return screen->named("playBackvideoDataCallBackMath"); };
  ASSERT_TRUE(e2e::pumpUntil([&] { return frames().size() >= 10; }, e2e::kLoadedBoundMs)) << "no playback frames";
  for (const auto& c : frames()) EXPECT_EQ(c.ints.at(1), 250);
  // The playback picture joins the view it was given.
  sdk().addPlayBackViewToSuperView(kLocal);
  EXPECT_TRUE(e2e::pumpUntil([&] { return h->playBackViewAttached(); }, e2e::kLoadedBoundMs)) << "no playback picture";

  // A stop is answered with the playback's end (state 102), which the page waits for before it leaves.
  const auto ends = [&] {
    const auto s = states();
    return std::count(s.begin(), s.end(), 102LL);
  };
  ASSERT_EQ(ends(), 0);
  sdk().QLKCatPalybackVideo(kLocal, 1027, 0);
  EXPECT_TRUE(e2e::pumpUntil([&] { return ends() == 1; })) << "no end report for the stop";
  // It tells the playback it was asked for and its stop, in order, as words the explorer holds against the pages
  // open.
  const Json::Value words = world_->playbackWords()[eye->number];
  ASSERT_GE(words.size(), 2u) << words.toStyledString();
  EXPECT_EQ(words[0]["what"].asString(), "start");
  EXPECT_NE(words[0]["detail"].asString().find("A01150000.mp4"), std::string::npos) << words[0]["detail"];
  EXPECT_EQ(words[words.size() - 1]["what"].asString(), "stop") << words.toStyledString();

  // Played again to its end, the recording reports its end by itself, after its last frame.
  screen->clear();
  sdk().RemoteGetPlaybackVideo(kLocal, todaysFolder() + "A01150000.mp4");
  ASSERT_TRUE(e2e::pumpUntil([&] { return ends() == 1; }, e2e::kLoadedBoundMs)) << "no end report at the end";
  EXPECT_EQ(frames().size(), 250u);
  EXPECT_TRUE(sdk().disconnect(kLocal));
}

}  // namespace
