// The portrait operation pad: the playback right of shared devices, what a tap and a press-and-hold on talk do
// by talk mode, the microphone permission, recording, and its look.
#include <gtest/gtest.h>

#include "app/video/HVOperationView.h"
#include "app/video/HVRealVideoLandToolBar.h"
#include "app/video/tests/multiscreen_rig.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using mstest::device;

struct Page : HVOperationViewClickDelegate {
  std::vector<int> taps, talk, infoAsked;
  void HVOperationViewClick(int tag) override { taps.push_back(tag); }
  void singleTalkBtnClick(int start) override { talk.push_back(start); }
  void operationGetDeviceInfoChannel(int ch) override { infoAsked.push_back(ch); }
};

class OperationBarTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    mstest::resetManager();
    AVAudioSession::sharedInstance().setRecordPermission(true);
  }
  void TearDown() override {
    AVAudioSession::sharedInstance().setRecordPermission(true);
    mstest::resetManager();
  }
  // A connected tile of a device with that style (and talk cache, when given) and a bar on it.
  std::shared_ptr<HVOperationView> bar(const std::string& style, const Json::Value& cache = Json::Value()) {
    auto& m = *QLKAllConnectViewController::shareAllVideoManageVC();
    m.deviceModel = device("OP0001", style);
    m.setCloudSDKInit();
    runUntilIdle();
    tile()->videoStatus = 3;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    if (cache.isNull())
      defaults.removeObjectForKey("DeviceParamInfo-1-OP0001");
    else
      defaults.setObject(cache, "DeviceParamInfo-1-OP0001");
    auto b = HVOperationView::initWithFrame(CGRectMake(0, 260, 375, 400), nullptr);
    b->delegate = page;
    b->selectLocalChannel = 1;
    b->updateFrame();
    window()->addSubview(b);
    return b;
  }
  std::shared_ptr<HVVideoView> tile() {
    return QLKAllConnectViewController::shareAllVideoManageVC()->getCurrentVideoView(1);
  }
  void tapTalk(const std::shared_ptr<HVOperationView>& b) {
    b->chatBtnClick(b->chatBtn);
    runUntilIdle();
  }
  void holdTalk(const std::shared_ptr<HVOperationView>& b) {
    runForMs(3100);  // until the toasts of earlier taps, which take the touches, are gone
    tk::TouchInjector(window()).longPress(tk::TouchInjector(window()).centerOf(b->chatBtn), 1.0);
    runUntilIdle();
  }
  std::shared_ptr<Page> page = std::make_shared<Page>();
  mstest::PortScope scope;
};

TEST_F(OperationBarTest, PlaybackFollowsTheSharedRight) {
  auto b = bar("0");
  struct Case {
    std::string permission;
    std::optional<std::string> rights;
    bool enabled;
  } cases[] = {{"1", "001", true},         {"1", "110", false}, {"1", "", false},
               {"1", std::nullopt, false}, {"0", "000", true},  {"2", std::nullopt, true}};
  for (const auto& c : cases) {
    b->all_switch = c.rights;
    b->setPermission(c.permission);
    EXPECT_EQ(b->playbackBtn->isEnabled(), c.enabled) << c.permission << " " << c.rights.value_or("(none)");
  }
}

TEST_F(OperationBarTest, ACachedTalkModeBeyondThirtyTwoBitsIsNoMode) {
  // Mode 2 or 4 plus 2^32 must not wrap to 2 or 4, and 2^63 must not end the page: each reads as no mode.
  const Json::Value hostile[] = {Json::Value(Json::UInt64(4294967298ull)), Json::Value(Json::Int64(-4294967292ll)),
                                 Json::Value(Json::UInt64(9223372036854775808ull)), Json::Value("4294967300"),
                                 Json::Value(Json::arrayValue)};
  for (const char* style : {"1", "3"}) {
    for (const auto& mode : hostile) {
      SCOPED_TRACE(std::string(style) + " " + mode.toStyledString());
      Json::Value cache(Json::objectValue);
      cache[std::string(style) == "1" ? "nChatMode" : "chatMode"] = mode;
      auto b = bar(style, cache);
      EXPECT_EQ(HVOperationView::talkMode(tile()), 0);
      EXPECT_EQ(HVRealVideoLandToolBar::talkMode(tile()->deviceModel), 0);
      b->removeFromSuperview();
    }
  }
}

TEST_F(OperationBarTest, TalkByMode) {
  // Connect library without a cached mode: mode 0, a tap toggles once the parameters arrived, a hold talks too.
  {
    Json::Value cache(Json::objectValue);
    auto b = bar("1", cache);
    EXPECT_EQ(HVOperationView::talkMode(tile()), 0);
    tapTalk(b);
    EXPECT_TRUE(page->taps.empty());
    EXPECT_EQ(page->infoAsked, (std::vector<int>{1})) << "parameters not there yet";
    tile()->isStreamMediaBack = true;
    tapTalk(b);
    EXPECT_EQ(page->taps, (std::vector<int>{104}));
    EXPECT_TRUE(b->chatBtn->isSelected());
    EXPECT_TRUE(b->audioView());
    b->showAudioPlay();
    tapTalk(b);
    EXPECT_FALSE(b->chatBtn->isSelected());
    EXPECT_FALSE(b->audioView());
    holdTalk(b);
    EXPECT_EQ(page->talk, (std::vector<int>{1, 0}));
    b->removeFromSuperview();
  }
  // Classic without any cache: mode 1, a tap does nothing, a hold starts and ends one-way talk.
  {
    *page = Page();
    auto b = bar("0");
    tile()->isStreamMediaBack = true;
    EXPECT_EQ(HVOperationView::talkMode(tile()), 1);
    tapTalk(b);
    EXPECT_TRUE(page->taps.empty());
    holdTalk(b);
    EXPECT_EQ(page->talk, (std::vector<int>{1, 0}));
    b->removeFromSuperview();
  }
  // Relay in mode 1: taps toggle without waiting for parameters; a hold does not talk.
  {
    *page = Page();
    Json::Value cache;
    cache["chatMode"] = 1;
    auto b = bar("3", cache);
    tapTalk(b);
    EXPECT_EQ(page->taps, (std::vector<int>{104}));
    holdTalk(b);
    EXPECT_TRUE(page->talk.empty());
  }
}

TEST_F(OperationBarTest, RefusedMicrophoneStartsNoTalk) {
  Json::Value cache;
  cache["chatMode"] = 2;
  auto b = bar("0", cache);
  tile()->isStreamMediaBack = true;
  AVAudioSession::sharedInstance().setRecordPermission(false);
  tapTalk(b);
  EXPECT_FALSE(b->chatBtn->isSelected()) << "talk would open the microphone";
  EXPECT_TRUE(page->taps.empty());
  AVAudioSession::sharedInstance().setRecordPermission(true);
  tapTalk(b);
  EXPECT_EQ(page->taps, (std::vector<int>{104}));
}

TEST_F(OperationBarTest, RecordNeedsAConnectedTileAndOtherButtonsReportAtOnce) {
  auto b = bar("0");
  tile()->videoStatus = 2;
  b->recordBtnClick(b->recordBtn);
  EXPECT_FALSE(b->recordBtn->isSelected());
  b->captureBtnClick(b->captureBtn);
  b->playbackBtnClick(b->playbackBtn);
  b->PtzBtnClick(b->ptzBtn);
  tile()->videoStatus = 3;
  b->recordBtnClick(b->recordBtn);
  EXPECT_TRUE(b->recordBtn->isSelected());
  b->videoTest = true;
  b->recordBtnClick(b->recordBtn);
  EXPECT_TRUE(b->recordBtn->isSelected()) << "test mode refuses";
  EXPECT_EQ(page->taps, (std::vector<int>{100, 102, 103, 101}));
}

TEST_F(OperationBarTest, PadLooksAsDrawn) {
  auto b = bar("0");
  b->chatBtnClick(b->chatBtn);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(b), "multiscreen_operation_bar"));
}

}  // namespace
