// The cat-eye's portrait pad and landscape strip of the live page with a recording delegate: the talk mode of
// the selected window, taps and holds on the talk button, the connected check, the microphone refusal, and
// the strip's own actions (listen, record, capture, stream title, collapse).
#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/tests/cateye_fixture.h"
#include "app/video/QLKAllConnectViewController.h"
#include "app/video/cateye/HVCatOperationView.h"
#include "app/video/cateye/HVCatRealVideoLandToolBar.h"
#include "platform/audio/av_audio_session.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {

using namespace cattest;

// Records the callbacks of both bars as texts in one list, so a test can compare content and order
// together. The prefix tells the pad's tags from the strip's, since both report plain numbers.
class Page : public HVCatOperationViewClickDelegate, public HVCatRealVideoLandClickDelegate, public HVCatLiveActions {
 public:
  std::vector<std::string> log;
  void HVCatOperationViewClick(int tag) override { log.push_back("pad " + std::to_string(tag)); }
  void HVCatRealVideoLandClick(int tag) override { log.push_back("land " + std::to_string(tag)); }
  void singleTalkBtnClick(int start) override { log.push_back("hold " + std::to_string(start)); }
  void gotoAudioMonterWithStatus(bool on) override { log.push_back(std::string("listen ") + (on ? "1" : "0")); }
  void videoSaveWithStatus(bool on) override { log.push_back(std::string("record ") + (on ? "1" : "0")); }
  void openLockClick() override { log.push_back("open door"); }
};

// Sets up a window tile and puts the pad or the strip on screen over it. Call tile before using a
// bar: the bars look at the selected window to decide whether an action is allowed.
class Bars : public CatEyeTest {
 protected:
  // Microphone and photo permissions are shared by the whole process, so they are put back for the
  // tests that follow.
  ~Bars() override {
    AVAudioSession::sharedInstance().reset();
    tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
  }

  // The manager's tile of channel 1 shows `record`, connected or not.
  std::shared_ptr<HVVideoView> tile(const std::shared_ptr<DeviceInfoModel>& record, bool connected = true) {
    auto m = QLKAllConnectViewController::shareAllVideoManageVC();
    m->deviceModel = record;
    m->setCloudSDKInit();
    auto t = m->videosArray.at(0);
    runUntilIdle();  // the tile starts connecting
    // Set after the queue has run, or the connecting tile would overwrite it. In these tests 3
    // stands for connected and 1 for not connected.
    t->videoStatus = connected ? 3 : 1;
    return t;
  }
  std::shared_ptr<HVCatOperationView> pad() {
    auto p = HVCatOperationView::initWithFrame(CGRectMake(0, 300, 375, 367), nullptr);
    p->delegate = page;
    p->selectLocalChannel = 1;
    p->updateFrame();
    window()->addSubview(p);
    runUntilIdle();
    return p;
  }
  // The same recorder is both delegate and video page, so tags and direct actions such as
  // listening land in one log.
  std::shared_ptr<HVCatRealVideoLandToolBar> strip(const std::shared_ptr<DeviceInfoModel>& record) {
    auto s = HVCatRealVideoLandToolBar::initWithFrame(CGRectMake(0, 577, 667, 90));
    s->delegate = page;
    s->videoVC = page;
    s->deviceModel = record;
    s->connectStyle = int(cateye::leadingInt(record->constyle));
    s->selectLocalChannel = 1;
    window()->addSubview(s);
    runUntilIdle();
    return s;
  }
  // Sends the action straight to the button's targets, with no hit test. A disabled button
  // therefore still acts, which the test with the unconnected window relies on for the open door.
  void tap(const std::shared_ptr<UIButton>& b) {
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
  }
  // Uses real touches, because a long-press recognizer does not react to control events. The view
  // has to be in the window with nothing covering it.
  void hold(const std::shared_ptr<UIView>& v, double seconds) {
    runForMs(3100);  // the toasts of earlier taps take the touches until they are gone
    tk::TouchInjector touch(window());
    touch.longPress(touch.centerOf(v), seconds);
    runUntilIdle();
  }
  void touchDown(const std::shared_ptr<UIButton>& b) {
    b->sendActionsForControlEvents(UIControlEventTouchDown);
    runUntilIdle();
  }

  std::shared_ptr<Page> page = std::make_shared<Page>();
};

TEST_F(Bars, TheTalkModeIsReadUnderChannelOneAndDecidesTapsHoldsAndTheTouchDownTip) {
  struct Case {
    const char* constyle;
    Json::Value cache;  // null: no cache entry
    long mode;
  };
  Json::Value none;
  // An entry without a mode is a case of its own: on style 0 it gives mode 0, while no entry at
  // all gives mode 1.
  Json::Value noMode(Json::objectValue);
  noMode["other"] = 1;
  Json::Value two(Json::objectValue);
  // Style 1 keeps the mode as text under nChatMode, style 0 as a number under chatMode; both must
  // read as 2.
  two["nChatMode"] = "2";
  Json::Value classicTwo(Json::objectValue);
  classicTwo["chatMode"] = 2;
  for (const Case& c : {Case{"0", none, 1}, Case{"1", noMode, 0}, Case{"1", none, 0}, Case{"1", two, 2},
                        Case{"0", classicTwo, 2}, Case{"0", noMode, 0}}) {
    auto record = catEye(kStream, c.constyle);
    // The cases share one number, so the previous entry has to go or a case without a cache would
    // read it.
    cateye::removeParams(kStream);
    if (!c.cache.isNull()) cateye::storeParams(kStream, c.cache);
    tile(record);
    auto p = pad();
    EXPECT_EQ(p->selectedTalkMode(), c.mode) << c.constyle;
    page->log.clear();
    tap(p->chatBtn);
    if (c.mode == 1) {
      EXPECT_TRUE(page->log.empty()) << "taps do nothing in hold-to-talk";
      touchDown(p->chatBtn);
      EXPECT_TRUE(toasted("connectting_not_stopClick"));
    } else {
      // The first tap starts talk and shows the audio view; the second ends it and removes the
      // view.
      EXPECT_EQ(page->log, std::vector<std::string>{"pad 104"}) << c.constyle << c.mode;
      EXPECT_TRUE(p->chatBtn->isSelected());
      EXPECT_NE(p->audioView(), nullptr);
      tap(p->chatBtn);
      EXPECT_FALSE(p->chatBtn->isSelected());
      EXPECT_EQ(p->audioView(), nullptr);
    }
    page->log.clear();
    // Longer than the pad's half-second minimum, so the press counts as a hold.
    hold(p->chatBtn, 0.8);
    if (c.mode == 2) {
      EXPECT_TRUE(toasted("please_click_openTalk"));
      // The touch may also end as a tap, which starts talk in this mode, so both logs are
      // accepted. What must not appear is a hold entry.
      EXPECT_TRUE(page->log.empty() || page->log == std::vector<std::string>{"pad 104"});
    } else {
      // Searches instead of comparing the whole log, so other entries beside the start and the end
      // of the hold do no harm.
      EXPECT_NE(std::find(page->log.begin(), page->log.end(), "hold 1"), page->log.end()) << c.mode;
      EXPECT_NE(std::find(page->log.begin(), page->log.end(), "hold 0"), page->log.end()) << c.mode;
    }
    p->removeFromSuperview();
    // Lets the toasts of this case disappear, so they neither cover the next pad nor satisfy its
    // checks.
    runForMs(4000);
  }
}

TEST_F(Bars, AnUnconnectedWindowRefusesRecordAndTalkButForwardsTheOthers) {
  tile(catEye(kStream, "1"), false);
  auto p = pad();
  tap(p->recordBtn);
  tap(p->chatBtn);
  EXPECT_TRUE(toasted("Operation_video_alert"));
  EXPECT_FALSE(p->recordBtn->isSelected());
  EXPECT_FALSE(p->chatBtn->isSelected());
  for (auto& b : {p->captureBtn, p->openDoorBtn, p->fileManagerBtn}) tap(b);
  // Nothing from record or talk is logged: the refusal happens in the pad, before the delegate is
  // called.
  EXPECT_EQ(page->log, (std::vector<std::string>{"pad 100", "pad 102", "pad 103"}));
  EXPECT_FALSE(p->openDoorBtn->isEnabled()) << "the open door waits for a bound lock";
}

// The pad's buttons show their state: faded while the screen disables them (the open door until a bound lock
// allows it), a stop while recording.
TEST_F(Bars, ThePadsButtonsShowWhenTheyAreDisabledAndWhenTheyRecord) {
  tile(catEye(kStream, "1"));
  auto p = pad();
  auto shown = [](const std::shared_ptr<UIButton>& b) {
    auto image = b->backgroundImageForState(b->state());
    return image ? image->name : std::string();
  };
  EXPECT_EQ(shown(p->openDoorBtn), "btn-cat-openDoor-unsupport");
  p->openDoorBtn->setEnabled(true);
  EXPECT_EQ(shown(p->openDoorBtn), "btn-cat-openDoor");
  EXPECT_EQ(shown(p->recordBtn), "btn-cat-record");
  tap(p->recordBtn);
  ASSERT_TRUE(p->recordBtn->isSelected());
  EXPECT_EQ(shown(p->recordBtn), "btn-cat-stopRecord");
  // The multi-window view disables the others: each fades.
  for (auto& b : {p->captureBtn, p->recordBtn, p->fileManagerBtn, p->chatBtn}) {
    // Selected and disabled together form a state of their own. Record is still selected from
    // above, so this is cleared to test the plain disabled image.
    b->setSelected(false);
    b->setEnabled(false);
    EXPECT_NE(shown(b).find("-unsupport"), std::string::npos) << shown(b);
  }
}

TEST_F(Bars, AMicrophoneRefusalLeavesTalkAloneAndTheHoldsAreHalfASecondAndOneSecond) {
  auto record = catEye(kStream, "1");
  tile(record);
  AVAudioSession::sharedInstance().setRecordPermission(false);
  auto p = pad();
  tap(p->chatBtn);
  EXPECT_FALSE(p->chatBtn->isSelected());
  EXPECT_TRUE(page->log.empty()) << "the tap waits for the microphone's answer";
  auto s = strip(record);
  // Button 5 is the strip's talk button and must wait for the microphone in the same way as the
  // pad's.
  tap(s->button(5));
  EXPECT_FALSE(s->button(5)->isSelected());
  EXPECT_TRUE(page->log.empty());
  EXPECT_DOUBLE_EQ(p->longPress()->minimumPressDuration, 0.5);
  EXPECT_DOUBLE_EQ(s->longPress()->minimumPressDuration, 1.0);
}

TEST_F(Bars, TheStripListensRecordsCapturesAndTellsTheRest) {
  auto record = catEye(kStream, "1");
  auto t = tile(record);
  tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
  auto s = strip(record);
  tap(s->button(2));
  EXPECT_TRUE(s->button(2)->isSelected());
  EXPECT_TRUE(t->isAudioing);
  // Set by hand, as no talk is running; the next tap on listen must then change nothing and log
  // nothing.
  t->isTalking = true;
  tap(s->button(2));
  EXPECT_TRUE(s->button(2)->isSelected()) << "listening does not change during two-way talk";
  t->isTalking = false;
  tap(s->button(3));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(cateye::kChangeStreamWithRecordVideo));
  tap(s->button(4));
  // The capture command does not come within the tap, so the test waits for it.
  ASSERT_TRUE(runUntil([&] { return sdk->count("op 1 1 -1") == 1; }));
  EXPECT_EQ(sdk->count("capture set"), 0) << "no capture receiver was given";
  // The strip blocks touches on this button, whereas the pad disables its open door.
  EXPECT_FALSE(s->button(6)->isUserInteractionEnabled()) << "open door waits for a bound lock";
  s->refreshOpenDoorUserInterface(true);
  EXPECT_TRUE(s->button(6)->isUserInteractionEnabled());
  for (int tag : {1, 5, 6, 7}) tap(s->button(tag));
  // The first two entries come from the taps on 2 and 3 above; the blocked second tap on 2 and the
  // capture leave none. Button 6 reaches the video page as a direct action, while 1, 5 and 7
  // arrive as tags.
  EXPECT_EQ(page->log, (std::vector<std::string>{"listen 1", "record 1", "land 1", "land 5", "open door", "land 7"}));
  // A refused photo library alerts and leaves the record button off.
  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  tap(s->button(3));
  EXPECT_FALSE(s->button(3)->isSelected());
  // Not connected: every button refuses.
  t->videoStatus = 1;
  page->log.clear();
  tap(s->button(7));
  EXPECT_TRUE(toasted("Operation_video_alert"));
  EXPECT_TRUE(page->log.empty());
}

TEST_F(Bars, TheStreamTitleTheEnableSwitchAndCollapsing) {
  auto record = catEye(kStream, "1");
  tile(record);
  auto s = strip(record);
  EXPECT_EQ(s->button(7)->titleForState(UIControlStateNormal), NSLocalizedString("HD"));
  // Three titles are told apart: HD before any update, LD after an update with no stream chosen,
  // and SD for stream 2.
  s->updateStream();
  EXPECT_EQ(s->button(7)->titleForState(UIControlStateNormal), NSLocalizedString("LD")) << "never set";
  s->selectStream = 2;
  s->updateStream();
  EXPECT_EQ(s->button(7)->titleForState(UIControlStateNormal), NSLocalizedString("SD"));
  // An empty list names no buttons, so nothing is disabled; it does not mean all of them.
  s->changeBtnEnable(false, {});
  for (int tag = 1; tag <= 7; ++tag) EXPECT_TRUE(s->button(tag)->isEnabled()) << tag;
  s->changeBtnEnable(false, {"1", "5"});
  for (int tag = 1; tag <= 7; ++tag) EXPECT_EQ(s->button(tag)->isEnabled(), tag != 1 && tag != 5) << tag;
  // Enables 1 and 5 again, so the collapse starts from a strip with no disabled buttons.
  s->changeBtnEnable(true, {"1", "5"});
  const CGRect wide = s->frame();
  tap(s->button(0));
  // Gives the collapse time to finish before the width is compared.
  runForMs(600);
  EXPECT_LT(s->frame().size.width, wide.size.width);
  for (int tag = 1; tag <= 6; ++tag) EXPECT_TRUE(s->button(tag)->isHidden()) << tag;
  EXPECT_FALSE(s->button(7)->isHidden());
  tap(s->button(0));  // a second tap expands
  runForMs(600);
  EXPECT_EQ(s->frame().size.width, wide.size.width);
  for (int tag = 1; tag <= 6; ++tag) EXPECT_FALSE(s->button(tag)->isHidden()) << tag;
}

TEST_F(Bars, ThePadAndTheStripInEnglish) {
  auto record = catEye(kStream, "1");
  tile(record);
  pad();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_pad"));
  auto w = window();
  w->setBackgroundColor(UIColor::blackColor());
  // Made without the helper, which would place it at y 577 and attach the recorder. Drawing needs
  // neither, and the picture is taken of the strip alone.
  auto s = HVCatRealVideoLandToolBar::initWithFrame(CGRectMake(0, 0, 667, 90));
  s->deviceModel = record;
  w->addSubview(s);
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(s), "cateye_land_strip"));
}

}  // namespace
