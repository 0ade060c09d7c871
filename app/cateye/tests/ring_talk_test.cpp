// Talk on an answered cat-eye call: double talk by taps with its spinner and replies, single talk by a hold of
// one second, a confirmation that comes after the finger was lifted, and the classic device's talk results.
#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/HVSmartViewController.h"
#include "app/cateye/tests/cateye_fixture.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/notification_center.h"

namespace {

using namespace cattest;

class RingTalk : public CatEyeTest {
 protected:
  // The answered call marks its alarm read. Refused, the read mark toasts over the whole window and takes the
  // touches for up to 3 s from whenever its answer comes in, which a loaded machine puts anywhere in the test (a
  // hold on the talk button then goes to the toast).
  RingTalk() { web.route("GET", cateye::kReadMarkPath, tk::webOk("{}")); }
  ~RingTalk() override {
    if (screen) NSNotificationCenter::defaultCenter().removeObserver(screen.get());
    screen.reset();
    AVAudioSession::sharedInstance().reset();
  }

  // An answered call whose stream came up, with the device's parameters (and cache) of `chatMode`.
  void call(const std::string& number, const std::string& constyle, int chatMode) {
    catEye(number, constyle);
    Json::Value data(Json::objectValue);
    data[constyle == "1" ? "nChatMode" : "chatMode"] = chatMode;
    cateye::storeParams(number, data);
    Json::Value p(Json::objectValue);
    p["alarmDict"]["dguid"] = number;
    screen = HVSmartViewController::make(p);
    push(screen);
    screen->openBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
    screen->sendStreamInfoChannel(1);
    screen->OutVideoFrameDataCallBack(1);
    runUntilIdle();
    if (constyle == "1") {
      // A pooled worker sends the connect-library device's parameter request: it is in the log before the log
      // is cleared, so no test sees it among its own calls.
      ASSERT_TRUE(runUntil([&] { return sdk->count("send 1 1001 0") == 1; }));
      Json::Value r = ok();
      r["data"] = data;
      screen->turnNetWorkHelpTextChatCallBack(1, 1001, r);
    } else {
      screen->nbrNetWorkHelpTextChatCallBack(1, 1027, data);
    }
    runUntilIdle();
    sdk->clear();
  }
  void tapTalk() {
    screen->pressSayBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
  }
  void hold(double seconds) {
    runForMs(3100);  // the toasts of earlier taps take the touches until they are gone
    tk::TouchInjector touch(window());
    touch.longPress(touch.centerOf(screen->pressSayBtn), seconds);
    runUntilIdle();
  }
  void talkReply(int type, int result) {
    screen->turnNetWorkHelpTextChatCallBack(1, type, ok(result));
    runUntilIdle();
  }

  std::shared_ptr<HVSmartViewController> screen;
};

TEST_F(RingTalk, DoubleTalkTapsOpenThenCloseAndEachCloseSpinsUntilTheReplyOrTenSeconds) {
  call(kStream, "1", 2);
  EXPECT_EQ(screen->pressBtnLabel->text(), NSLocalizedString("click_start_talk"));
  tapTalk();
  EXPECT_EQ(sdk->calls(), std::vector<std::string>{"send 1 1100 2"});
  EXPECT_TRUE(screen->talking);
  EXPECT_EQ(screen->pressBtnLabel->text(), NSLocalizedString("click_stop_talk"));
  talkReply(1100, 1);
  EXPECT_TRUE(screen->showView->isTalking);
  EXPECT_NE(screen->audioView, nullptr) << "the talk animation";
  EXPECT_EQ(sdk->count("op 1 3 1"), 1) << "double talk listens too";
  sdk->clear();
  tapTalk();
  EXPECT_EQ(sdk->calls(), (std::vector<std::string>{"op 1 3 0", "send 1 1101 2"}));
  EXPECT_FALSE(screen->talking);
  EXPECT_EQ(screen->audioView, nullptr);
  EXPECT_TRUE(hudShows()) << "the close spins";
  runForMs(9900);
  EXPECT_TRUE(hudShows());
  runForMs(200);
  EXPECT_FALSE(hudShows()) << "no reply: the spinner goes at 10 s";
  // With a reply the spinner goes at once and listening comes back a second later.
  tapTalk();
  tapTalk();
  sdk->clear();
  talkReply(1101, 1);
  EXPECT_FALSE(hudShows());
  EXPECT_FALSE(screen->showView->isTalking);
  runForMs(1100);
  EXPECT_EQ(sdk->count("op 1 3 1"), 1);
}

TEST_F(RingTalk, ARefusedOpenToastsOnlyWhenNotTalkingAndLeavesTheButtonOff) {
  call(kStream, "1", 2);
  tapTalk();
  talkReply(1100, 0);
  EXPECT_TRUE(toasted("AlreadyOpenTip"));
  EXPECT_FALSE(screen->pressSayBtn->isSelected());
  EXPECT_EQ(screen->pressBtnLabel->text(), NSLocalizedString("click_start_talk"));
  runForMs(4000);
  screen->showView->isTalking = true;
  talkReply(1100, 0);
  EXPECT_FALSE(toasted("AlreadyOpenTip"));
  EXPECT_FALSE(screen->showView->isTalking);
}

TEST_F(RingTalk, SingleTalkNeedsAOneSecondHoldAndALateConfirmationClosesTwoSecondsLater) {
  call(kStream, "1", 1);
  EXPECT_EQ(screen->pressBtnLabel->text(), NSLocalizedString("start_talk"));
  tapTalk();
  EXPECT_TRUE(sdk->calls().empty()) << "a tap does nothing in single talk";
  hold(0.6);
  EXPECT_TRUE(sdk->calls().empty()) << "a hold under 1 s does nothing";
  hold(1.5);
  EXPECT_EQ(sdk->count("send 1 1100 1"), 1);
  ASSERT_TRUE(runUntil([&] { return sdk->count("send 1 1101 1") == 1; })) << "the release closes";
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(cateye::kIsLongPressedStartTalk));
  sdk->clear();
  // The device confirms the open after the finger was lifted: the talk opens and closes again 2 s later.
  talkReply(1100, 1);
  EXPECT_TRUE(screen->showView->isTalking);
  runForMs(1900);
  EXPECT_EQ(sdk->count("send 1 1101 1"), 0);
  runForMs(200);
  EXPECT_EQ(sdk->count("send 1 1101 1"), 1);
}

TEST_F(RingTalk, AHoldWithTheMicrophoneRefusedSendsNothingAndAHoldIsIgnoredInDoubleTalk) {
  call(kStream, "1", 1);
  AVAudioSession::sharedInstance().setRecordPermission(false);
  hold(1.5);
  EXPECT_EQ(sdk->count("send 1 1100 1"), 0);
  EXPECT_FALSE(hudShows()) << "no spinner is left behind";
  screen.reset();
  runUntilIdle();
  AVAudioSession::sharedInstance().setRecordPermission(true);
  call(kStream, "1", 2);
  hold(1.5);
  EXPECT_EQ(sdk->count("send 1 1100 1"), 0);
  EXPECT_EQ(sdk->count("send 1 1100 2"), 0);
}

TEST_F(RingTalk, AClassicDeviceTalksByCommandsAndItsResultsStartTheMicrophoneByMode) {
  call(kClassic, "0", 2);
  tapTalk();
  EXPECT_EQ(sdk->calls(), (std::vector<std::string>{"op 1 3 1", "op 1 4 64"}));
  screen->VoiceInterComCallBack(0, 1);
  runUntilIdle();
  EXPECT_EQ(sdk->count("op 1 1007 1"), 1);
  EXPECT_TRUE(screen->showView->isTalking);
  sdk->clear();
  tapTalk();
  EXPECT_EQ(sdk->calls(), (std::vector<std::string>{"op 1 3 0", "op 1 4 67", "op 1 3 1"}));
  screen->VoiceInterComCallBack(2, 1);
  runUntilIdle();
  EXPECT_FALSE(screen->showView->isTalking);
  // After a hold the tile is marked listening: a later mode-2 acceptance starts no capture.
  screen->showView->isAudioing = true;
  sdk->clear();
  screen->VoiceInterComCallBack(0, 1);
  runUntilIdle();
  EXPECT_EQ(sdk->count("op 1 1007 1"), 0);
}

TEST_F(RingTalk, TalkBeforeTheStreamIsRefused) {
  catEye(kStream, "1");
  Json::Value p(Json::objectValue);
  p["alarmDict"]["dguid"] = kStream;
  screen = HVSmartViewController::make(p);
  push(screen);
  screen->openBtn->sendActionsForControlEvents(UIControlEventTouchUpInside);
  runUntilIdle();
  screen->btnClick(screen->pressSayBtn);
  runUntilIdle();
  EXPECT_TRUE(toasted("Operation_video_alert"));
  EXPECT_EQ(sdk->count("send 1 1100 2"), 0);
}

}  // namespace
