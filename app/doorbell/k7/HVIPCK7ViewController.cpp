// The K7 call screen's life cycle, ring, answer with its ring-off check, video, device reports, the signed
// stop-ring call, and every road out (hang-up, the other side's close, the background).
#include "app/doorbell/k7/HVIPCK7ViewController.h"

#include <cstdio>

#include "app/devices/HVDeviceManager.h"
#include "app/doorbell/BellCallCommon.h"
#include "app/doorbell/BellCallFacade.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "app/uikit/connect_errors.h"
#include "app/video/CallPageSupport.h"
#include "app/video/TwinkleView.h"
#include "platform/audio/av_audio_session.h"
#include "platform/base/clock.h"
#include "platform/base/crypto.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"
#include "platform/uikit/window.h"

using namespace bellcall;

namespace {

constexpr const char* kRingOffPath = "/deviceManage/deviceRingOffTime.do?";
constexpr const char* kStopRingPath = "/deviceManage/deviceK7Push.do";
constexpr const char* kReadPath = "/alarmManage/alarmUpdateReadstatus.do";

// The work is queued even when the caller is already on the main thread, so it runs after the
// current handler returns. The page may have left or been released by then, which is why the
// callers capture a weak pointer and test it first.
void onMain(std::function<void()> work) { dispatch_async(dispatch_get_main_queue(), std::move(work)); }

// An exact match on the pixels of the current screen mode, not on points: a 750 by 1334 phone
// matches mode(750, 1334) although its layout is 375 points wide.
bool mode(double w, double h) {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  return px.width == w && px.height == h;
}

// The video band's top: under the sensor housing on notched screens.
double bandTop() { return notched() ? 44 : 20; }

}  // namespace

// --- Making and releasing --------------------------------------------------------------------------------------

std::shared_ptr<HVIPCK7ViewController> HVIPCK7ViewController::make(const Json::Value& params) {
  // Parameters that are not an object still give a page, with the header's defaults. A channel
  // outside 1 to 16 is ignored: 16 is taken, 0 and 17 leave the default in place.
  auto vc = std::make_shared<HVIPCK7ViewController>();
  if (!params.isObject()) return vc;
  if (const Json::Value& a = safe::objectForKey(params, "alarmDict"); a.isObject()) vc->alarmDict = a;
  const long channel = intOf(params, "selectLocalChannel");
  if (channel >= 1 && channel <= 16) vc->selectLocalChannel = int(channel);
  return vc;
}

HVIPCK7ViewController::HVIPCK7ViewController() = default;

// By now no shared owner is left, so self() and weakSelf() would throw here; the observers and
// delayed calls are therefore removed by the raw pointer. The timer is invalidated because the run
// loop could otherwise go on firing it with nothing behind it.
HVIPCK7ViewController::~HVIPCK7ViewController() {
  unSetupObservers();
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this);
  if (_timer) _timer->invalidate();
  if (rippleView) rippleView->stopTimer();
  if (defaults().boolForKey("logDebug")) QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow("K7界面释放");
}

std::shared_ptr<HVIPCK7ViewController> HVIPCK7ViewController::self() {
  return std::static_pointer_cast<HVIPCK7ViewController>(shared_from_this());
}
std::weak_ptr<HVIPCK7ViewController> HVIPCK7ViewController::weakSelf() { return self(); }

std::string HVIPCK7ViewController::guid() const { return textOf(alarmDict, "dguid"); }

// Looked up afresh on each call, so a record replaced in the manager is seen at once. find() is
// used because operator[] would add an empty entry for an unknown guid; the answer is then null,
// and callers must test it.
std::shared_ptr<DeviceInfoModel> HVIPCK7ViewController::record() const {
  auto manager = HVDeviceManager::sharedInstance();
  auto it = manager->devDict.find(guid());
  return it == manager->devDict.end() ? nullptr : it->second;
}

// The call always uses local channel 1, so the cache is the one of channel 1.
std::string HVIPCK7ViewController::paramKey() const { return "DeviceParamInfo-1-" + guid(); }

void HVIPCK7ViewController::toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text(key));
}

std::string HVIPCK7ViewController::connectionError(long index) { return uikit::connectErrorText(index); }

// --- Life cycle ------------------------------------------------------------------------------------------------

void HVIPCK7ViewController::viewDidLoad() {
  talkSuccess = false;
  isShow = true;
  BaseViewController::viewDidLoad();
  if (auto app = AppDelegate::shared()) app->ui().hideAlert(app->alarmAlert.tag);
  // Both must be set before creatUI, which places the buttons, the picture and the ripple by them.
  width = S();
  height = L();
  view()->setBackgroundColor(rgb(27, 29, 41));
  setupObservers();
  creatUI();
  videoPlaying = false;
  num = 0;
  const std::string shutter = NSBundle::mainBundle().pathForResource("aaa", "wav");
  if (!shutter.empty() && !_play) {
    _play = AVAudioPlayer::initWithContentsOfURL(shutter);
    if (_play) {
      _play->prepareToPlay();
      _play->setVolume(1.0f);
    }
  }
  auto r = record();
  // Reduced to 0 or 1: a missing record or any value other than 1 counts as 0. With 0 the ignore
  // and hang-up buttons may send the stop-ring call; with 1 closeView disregards the other side's
  // close.
  permission = r && DeviceInfoModel::textInt(r->permission) == 1 ? 1 : 0;
}

void HVIPCK7ViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  callpage::keepAwakeWithoutBar(*this, true);
}

void HVIPCK7ViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  defaults().setBool(true, bell::kHVSmart);
  defaults().synchronize();
  // The ring starts once; an answered call that shows again does not ring again.
  if (openSmart || _timer) return;
  // Remembered so that playSound can tell a page that was on the stack when its ring began and has
  // since been removed from one that was never on it; only the former ends its ring for that
  // reason.
  ringStacked_ = isOnNavigationStack();
  creatTimer();
  startTimer();
  holdTime = 0;
}

void HVIPCK7ViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  callpage::keepAwakeWithoutBar(*this, false);
}

void HVIPCK7ViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  // The page now in front may have taken the text-data role already as it appeared; it keeps it.
  giveUpTextDataRole();
  defaults().setBool(false, bell::kHVSmart);
  defaults().synchronize();
  // Gone by another road than its own buttons (popped, the stack replaced): the ring must not sound over the
  // page in front, and the page, no longer shown, leaves the background's clean-up alone. A page merely covered
  // by a pushed page keeps ringing.
  if (!isOnNavigationStack()) {
    isShow = false;
    endOwnRing();
  }
}

// --- Controls --------------------------------------------------------------------------------------------------

void HVIPCK7ViewController::setupRipple() {
  // Sizes scale from a 720-wide layout: on a view 375 points wide the side is 375 * 190 / 720,
  // about 99 points. creatUI computes the same side for the picture, so the two must change
  // together. The ripple's top lies 10 points above the picture's on iPad and the two 640-pixel
  // modes, and level with it elsewhere.
  const double S2 = view()->bounds().size.width * 190 / 720;
  double R = 90;
  if (UIDevice::currentDevice().model().find("iPad") != std::string::npos || mode(640, 960))
    R = 50;
  else if (mode(640, 1136))
    R = 60;
  else if (mode(750, 1334))
    R = 80;
  rippleView = QLKRippleView::initWithFrame(CGRectMake((width - S2) / 2, R, S2, S2), nullptr);
  view()->addSubview(rippleView);
}

// Two sets of controls share the same two places: ignore and answer while ringing, snapshot and
// hang-up during the call. The second set starts hidden and openVideo swaps them. The ripple is
// added first so that the picture lies over it.
void HVIPCK7ViewController::creatUI() {
  setupRipple();
  auto v = view();
  const double W = v->bounds().size.width, M = W * 122 / 720, S2 = W * 190 / 720;
  double P = 90;
  if (UIDevice::currentDevice().model().find("iPad") != std::string::npos || mode(640, 960))
    P = 60;
  else if (mode(640, 1136))
    P = 70;
  else if (mode(750, 1334))
    P = 80;
  image = std::make_shared<UIImageView>(CGRectMake((width - S2) / 2, P, S2, S2));
  image->setImage(UIImage::imageNamed("icon_k7"));
  v->addSubview(image);

  // The title in two sizes: the caller in large white, the rest smaller and grey.
  tipLabel = std::make_shared<UILabel>(CGRectMake((W - 200) / 2, 220, 200, 60));
  // The caller is the text's first line, whatever its language's length (fixed ranges cut a word).
  const std::string titleText = text("k7_title");
  auto title = std::make_shared<NSMutableAttributedString>(titleText);
  // The head is measured by the same class as the title, since a byte offset would be too long for
  // accented or non-Latin text. For "Cat\ncalling" the head is 3 and the rest {3, 8}, newline
  // included. Without a newline the whole text is the head and the rest is empty.
  const unsigned long head = NSAttributedString(titleText.substr(0, titleText.find('\n'))).length();
  const NSRange rest{head, title->length() - head};
  title->addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(20), NSRange{0, head});
  title->addAttribute(NSForegroundColorAttributeName, UIColor::whiteColor(), NSRange{0, head});
  title->addAttribute(NSFontAttributeName, UIFont::systemFontOfSize(15), rest);
  title->addAttribute(NSForegroundColorAttributeName, rgb(165, 165, 165), rest);
  tipLabel->setAttributedText(title);
  tipLabel->setTextAlignment(NSTextAlignmentCenter);
  tipLabel->setNumberOfLines(0);
  tipLabel->setTextColor(UIColor::whiteColor());
  v->addSubview(tipLabel);

  // The tag is what btnClick switches on, so the numbers given here and the cases there must stay
  // in step.
  auto makeButton = [&](const char* property, long tag, CGRect frame, const char* normal, const char* highlighted,
                        const std::shared_ptr<UIColor>& titleColour) {
    auto b = button(property, normal, highlighted);
    b->setTag(tag);
    b->setFrame(frame);
    b->setTitleColor(titleColour, UIControlStateNormal);
    b->addTarget(self(), &HVIPCK7ViewController::btnClick, UIControlEventTouchUpInside);
    v->addSubview(b);
    return b;
  };
  // The caption takes its place from the button's frame, directly below it and as wide, so the
  // button must have its frame before this is called.
  auto caption = [&](const char* key, const std::shared_ptr<UIButton>& under, bool shrink) {
    const CGRect f = under->frame();
    auto l = label(key, 14, UIColor::whiteColor());
    l->setFrame(CGRectMake(f.origin.x, f.origin.y + M, M, 40));
    l->adjustsFontSizeToFitWidth = shrink;
    v->addSubview(l);
    return l;
  };
  // The pair is symmetrical about the middle with 120 points between. At a width of 375, M is
  // about 63.5, so the left button starts near x = 64 and the right one at 247.5, ending 64 points
  // short of the edge.
  const CGRect left = CGRectMake(width / 2 - 60 - M, height - 160, M, M);
  const CGRect right = CGRectMake(width / 2 + 60, height - 160, M, M);
  leftBtn = makeButton("leftBtn", 100, left, "close_H_Icon", "btn_K7_close_h", rgb(238, 74, 83));
  leftLabelF = caption("close_cat", leftBtn, false);
  rightBtn = makeButton("rightBtn", 101, right, "btn_openVideo_n", "btn_openVideo_h", rgb(27, 148, 119));
  rightLabelF = caption("open_cat", rightBtn, false);
  leftLeftBtn = makeButton("leftLeftBtn", 102, left, "sanpshot_N_Icon", "sanpshot_H_Icon", rgb(238, 74, 83));
  leftLabel = caption("catImage", leftLeftBtn, true);
  rightRightBtn = makeButton("rightRightBtn", 103, right, "close_H_Icon", "btn_K7_close_h", rgb(27, 148, 119));
  rightLabel = caption("close_cat", rightRightBtn, false);
  for (const auto& h : std::vector<std::shared_ptr<UIView>>{leftLeftBtn, leftLabel, rightRightBtn, rightLabel})
    h->setHidden(true);

  pressSayBtn = button("pressSayBtn", "btn_K7_openTalk_n", "btn_K7_openTalk_h", "btn_K7_closeTalk_n");
  pressSayBtn->setTag(104);
  pressSayBtn->setFrame(CGRectMake(width / 2 - M / 2, height - 140, M, M));
  pressSayBtn->setHidden(true);
  v->addSubview(pressSayBtn);
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  // longstartTalk is reached only after a full second's hold, which keeps a short tap apart from
  // press-to-talk.
  press->minimumPressDuration = 1.0;
  press->allowableMovement = 0;
  press->addTarget(self(), &HVIPCK7ViewController::longstartTalk);
  pressSayBtn->addGestureRecognizer(press);
  pressBtnLabel = label("start_talk", 14, UIColor::whiteColor());
  // 40 points wider than the button and starting 20 to its left, so the longer text stays centred
  // under it.
  pressBtnLabel->setFrame(
      CGRectMake(pressSayBtn->frame().origin.x - 20, pressSayBtn->frame().origin.y + M, M + 40, 40));
  pressBtnLabel->setNumberOfLines(0);
  pressBtnLabel->adjustsFontSizeToFitWidth = true;
  pressBtnLabel->setHidden(true);
  v->addSubview(pressBtnLabel);
}

// --- Ring ------------------------------------------------------------------------------------------------------

void HVIPCK7ViewController::creatTimer() {
  auto weak = weakSelf();
  // The timer's work holds the page weakly; a strong pointer would form a cycle through _timer,
  // and the destructor that invalidates the timer would never run.
  _timer = callpage::parkedRingTimer(kRingInterval, [weak] {
    if (auto s = weak.lock()) s->playSound();
  });
}

void HVIPCK7ViewController::startTimer() {
  // A fire date in the past makes the timer due at once, after which it repeats at its interval.
  if (_timer) _timer->setFireDate(tv::kDistantPastSeconds);
}

void HVIPCK7ViewController::parkTimer() {
  // Parking stops the ring but keeps _timer set, and viewDidAppear reads a set _timer as "already
  // rung". Resetting it here would make a page that is shown again ring anew.
  if (_timer) _timer->setFireDate(tv::kDistantFutureSeconds);
}

// Stops whatever the shared sound helper is playing. endOwnRing instead passes on the handle kept
// from ringOnce, for the cases where another page may be in front.
void HVIPCK7ViewController::stopRingSound() { QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound(); }

void HVIPCK7ViewController::endOwnRing() {
  parkTimer();
  if (rippleView) rippleView->stopTimer();
  callpage::stopOwnRing(ringSound_);
}

void HVIPCK7ViewController::playSound() {
  // Taken off the stack while covered, the page saw no disappearance of its own: its ring ends here.
  if (ringStacked_ && !isOnNavigationStack()) return endOwnRing();
  // Time is counted in ticks of two rather than measured, so the step has to match the timer's
  // interval. The limit itself still rings: with a limit of 30, the fifteenth tick reaches 30 and
  // goes on, the sixteenth reaches 32, rings once more and ends the call.
  holdTime += 2;
  ringSound_ = callpage::ringOnce();
  if (holdTime <= kRingLimit) return;
  // Nobody answered: the call ends here, without a stop-ring call or an advert.
  auto keep = self();
  parkTimer();
  stopRingSound();
  if (rippleView) rippleView->stopTimer();
  isShow = false;
  popScreen();
}

// Does nothing once the page is off the stack, so the roads out may call it twice. An ordinary pop
// removes the top page, whichever that is, and so runs only when leaveFromUnderTop has not dealt
// with the leaving. Popping can drop the page's last owner, hence the `keep` pointers in callers
// that go on using members afterwards.
void HVIPCK7ViewController::popScreen() {
  auto nav = navigationController();
  if (!nav) return;
  const auto& stack = nav->viewControllers();
  if (std::find(stack.begin(), stack.end(), shared_from_this()) == stack.end()) return;
  if (!leaveFromUnderTop()) nav->popViewControllerAnimated(false);
}

// Once "showAD" is true this does nothing. Roads that must leave without an advert, such as going
// to the background, set the flag themselves beforehand.
void HVIPCK7ViewController::advertStep() {
  if (defaults().boolForKey("showAD")) return;
  if (auto app = AppDelegate::shared()) app->showADView(false);
  defaults().setBool(true, "showAD");
  defaults().synchronize();
}

// --- Buttons ---------------------------------------------------------------------------------------------------

void HVIPCK7ViewController::leaveUnanswered() {
  if (rippleView) rippleView->stopTimer();
  parkTimer();
  if (_timer) _timer->invalidate();
  _timer.reset();
  stopRingSound();
  // Cleared before the pop, so that a late reply to the ring-off request finds the page closed and
  // does not open the video.
  isShow = false;
  popScreen();
}

void HVIPCK7ViewController::btnClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  // The handler goes on after popScreen, for example to advertStep, so the page must outlive its
  // removal from the stack.
  auto keep = self();
  switch (sender->tag()) {
    case 100:  // ignore
      if (permission == 0) stopRing();
      leaveUnanswered();
      advertStep();
      return;
    case 101: {  // answer: first ask whether the call was stopped elsewhere
      Json::Value p(Json::objectValue);
      p["deviceGuid"] = guid();
      p["sid"] = sessionId();
      auto weak = weakSelf();
      // The page goes on ringing until the answer comes. A failed request opens the video just as
      // an unreadable time does, so trouble with the service does not stop the user from
      // answering.
      HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
          HVAFNetWorkingHelp::serviceURL(bell::kDeviceService, kRingOffPath), kRingOffPath, p,
          [weak](const Json::Value& data) {
            auto s = weak.lock();
            if (!s || !s->isShow) return;
            double ringOff = 0, raised = 0;
            const std::string alarmTime =
                safe::hasKey(s->alarmDict, "atime") ? textOf(s->alarmDict, "atime") : textOf(s->alarmDict, "atss");
            const bool known = data.isObject() && parseCallTime(textOf(data, "ringOffTime"), ringOff) &&
                               parseCallTime(alarmTime, raised);
            // A ring stopped at or after this call's alarm means the call is over; an earlier one (or a time
            // that cannot be read) leaves the call ringing, and the video opens.
            if (known && compareOneDay(ringOff, raised) >= 0) return s->leaveUnanswered();
            s->openVideo();
          },
          [weak](const HVNetError&) {
            if (auto s = weak.lock(); s && s->isShow) s->openVideo();
          });
      return;
    }
    case 102:
      return CaptureTouchUpInside();
    case 103:  // hang up
      // Once talk has been established the ring needs no stopping, so the service is told only
      // before that, and only at permission 0.
      if (!talkSuccess && permission == 0) stopRing();
      return closeSmart();
    case 104: {
      if (!videoPlaying) return toast("Operation_video_alert");
      const long m = cachedMode(streamMedia());
      // Only mode 2 switches talk by a tap. In any other mode the tap leaves the selection alone
      // and merely sets the picture for the present state again.
      if (m == 2) {
        sender->setSelected(!sender->isSelected());
        beginTalk();
      }
      setImages(sender, "", sender->isSelected() ? "btn_K7_closeTalk_h" : "btn_K7_openTalk_h");
      return;
    }
    default:
      return;
  }
}

// Fractions are cut off before comparing, so 10.9 and 10.2 count as equal. For the answer check, a
// ring-off at 10:00:05 against an alarm at 10:00:00 gives 1 and the page leaves; one at 09:59:59
// gives -1 and the video opens.
int HVIPCK7ViewController::compareOneDay(double first, double second) {
  const long long a = (long long)first, b = (long long)second;  // whole seconds
  return a > b ? 1 : (a < b ? -1 : 0);
}

bool HVIPCK7ViewController::parseCallTime(const std::string& textIn, double& seconds) {
  // Drops a fraction the pattern would not match: "2024-02-29 10:00:00.0" becomes "2024-02-29
  // 10:00:00". On empty or unreadable text the result is false and `seconds` stays untouched. Both
  // times of a comparison go through the same formatter settings, so the zone cancels out.
  const std::string t = textIn.substr(0, textIn.find('.'));
  if (t.empty()) return false;
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss");
  auto d = f.dateFromString(t);
  if (!d) return false;
  seconds = d->timeIntervalSince1970();
  return true;
}

// --- Answer ----------------------------------------------------------------------------------------------------

void HVIPCK7ViewController::openVideo() {
  // Marks the call as answered; viewDidAppear, closeSmart, finishRemoteClose and the background
  // handlers choose their road by it. It is set before connecting, so that a failure reported
  // early is closed as an answered call.
  openSmart = true;
  if (rippleView) rippleView->stopTimer();
  parkTimer();
  stopRingSound();
  image->setHidden(true);
  connectSmart();
  tipLabel->setHidden(true);
  leftLabel->setHidden(false);
  rightLabel->setHidden(false);
  for (const auto& h : std::vector<std::shared_ptr<UIView>>{rightBtn, leftBtn, leftLabelF, rightLabelF})
    h->setHidden(true);
  leftLeftBtn->setHidden(false);
  rightRightBtn->setHidden(false);
  changeAlarmMessageReadStatus();
}

void HVIPCK7ViewController::changeAlarmMessageReadStatus() {
  callpage::markAlarmRead(bell::kAlarmService, kReadPath, sessionId(), guid(), textOf(alarmDict, "aguid"));
}

void HVIPCK7ViewController::connectSmart() {
  if (auto app = AppDelegate::shared()) app->setAppDelegateVideoDelegate(weakSelf());
  allConnectViewCManager = QLKAllConnectViewController::shareAllVideoManageVC();
  allConnectViewCManager->deviceModel = record();
  // The roles come before the tile connects, so no early report is lost.
  auto facade = BellCallFacade::shared();
  facade->setNbrNWHDelegate(weakSelf());
  facade->setNbrNWTDDelegate(weakSelf());
  allConnectViewCManager->setCloudSDKInit();
  // The picture keeps a ratio of 488 to 720: 375 points wide gives a band about 254 high.
  // showClock and the tile frames set on disconnect repeat the same ratio and must follow any
  // change.
  const CGRect band = CGRectMake(0, bandTop(), width, width * 488 / 720);
  auto v = view();
  // These views belong to the shared manager. A view has one parent, so adding them here takes
  // them out of any page that showed them before.
  v->addSubview(allConnectViewCManager->videosScrollView);
  v->addSubview(allConnectViewCManager->moreVideoView);
  allConnectViewCManager->videosScrollView->setFrame(band);
  allConnectViewCManager->moreVideoView->setFrame(band);
  // Without a tile the reports that need one return early, but openVideo still brings up the
  // hang-up button, so the user can leave.
  showView = allConnectViewCManager->videosArray.empty() ? nullptr : allConnectViewCManager->videosArray[0];
  if (!showView) return;
  callpage::fitTile(*showView, CGRectMake(0, 0, band.size.width, band.size.height));
  showView->showViewConnectVideoDelegate = weakSelf();
}

void HVIPCK7ViewController::appDelegateStopVideo() {
  // Before the answer there is no video to hold. The flag pairs the two calls: a repeated stop is
  // ignored, and a continue undoes only a hold made here.
  if (!openSmart || videoHeld_) return;
  videoHeld_ = true;
  BellCallFacade::shared()->showVideoAfterHiddenStaus(true, selectLocalChannel);
}

void HVIPCK7ViewController::appDelegateContinueVideo() {
  if (!videoHeld_) return;
  videoHeld_ = false;
  BellCallFacade::shared()->showVideoAfterHiddenStaus(false, selectLocalChannel);
}

// Decides between the two kinds of camera throughout this page: streaming, failure reports and
// closing. The connected tile's model goes before the stored record, and with neither the camera
// counts as classic.
bool HVIPCK7ViewController::streamMedia() const {
  const auto r = showView && showView->deviceModel ? showView->deviceModel : record();
  return r && r->constyle == "1";
}

// --- Stream, connection and frames -------------------------------------------------------------------------------

void HVIPCK7ViewController::showClock() {
  // The plain call-time layout: its centred text lies over the tip's centre (the badge's origin 65 to its left).
  auto clock = TwinkleView::sharedInstance();
  // The clock is one shared instance and may carry a transform from its last use, so that is
  // cleared before placing it. On a page 375 wide without a sensor housing it goes to y = 20 +
  // 254, just under the picture.
  clock->setTransform(CGAffineTransformIdentity);
  clock->showAtLocation(CGPointMake(tipLabel->center().x - 65, bandTop() + width * 488 / 720), view());
  clock->userForCat();
  clock->backgroundView->setHidden(true);
}

void HVIPCK7ViewController::sendStreamInfoChannel(int localChannel) {
  auto weak = weakSelf();
  onMain([weak, localChannel] {
    auto s = weak.lock();
    if (!s || !s->showView) return;
    s->showView->changeConnectionStatue(1);
    if (s->showView->videoView) s->showView->videoView->setHidden(false);
    s->tipLabel->setHidden(true);
    // From here a tap on the talk button is taken up; before, it only brings up a message.
    s->videoPlaying = true;
    auto facade = BellCallFacade::shared();
    if (s->streamMedia()) {
      // connectSmart took this role already, but viewDidDisappear gives it up whenever the page is
      // covered. It is taken again before the parameters are asked for, so that the replies come
      // to this page.
      facade->setNbrNWTDDelegate(weak);
      // The parameter read leaves the main thread: the scene picture first, then every parameter.
      dispatch_async(dispatch_get_global_queue(0, 0), [weak, localChannel] {
        if (auto s2 = weak.lock()) s2->sendOSRC_EX_GETPARAM(localChannel);
      });
    } else {
      callpage::startClassicStream(*facade, s->selectLocalChannel, localChannel);
    }
    s->showClock();
  });
}

void HVIPCK7ViewController::sendOSRC_EX_GETPARAM(int localChannel) {
  callpage::readConnectLibraryParams(*BellCallFacade::shared(), localChannel, selectLocalChannel);
}

void HVIPCK7ViewController::ConnectMessageCallBackMath(const std::string& message, int, int resultType) {
  // The kind of camera is settled once, before the hop to the main thread, so that the logging
  // here and the handling there agree even if the record changes in between.
  const bool connectLibrary = streamMedia();
  if (!connectLibrary) callpage::debugConnectWay(message);
  auto weak = weakSelf();
  onMain([weak, message, resultType, connectLibrary] {
    auto s = weak.lock();
    if (!s || !s->showView) return;
    auto tile = s->showView;
    if (resultType == 1) return callpage::showBuffering(*tile);
    if (connectLibrary) {
      const char* key = nullptr;
      switch (resultType) {
        case 4:
          tile->changeStatusLabel(text("connectResultInfo_4"));
          return s->closeSmart();
        default:
          // A result without a failure text is ignored and the call goes on; one with a text shows
          // it on the tile and closes the page.
          key = callpage::connectLibraryFailureKey(resultType);
          if (!key) return;
      }
      tile->showSingleLabel(text(key));
      return s->closeSmart();
    }
    defaults().setObject(std::to_string(resultType), "errorCode");
    switch (resultType) {
      case 2:
      case 6:
      case 7:
      case 9: {
        TwinkleView::sharedInstance()->hide();
        // Status 1 marks the tile as not connected. After results 6, 7 and 9 the page stays with
        // the message, and because of this status the next hang-up leaves at once instead of
        // waiting for a disconnect report.
        tile->videoStatus = 1;
        auto facade = BellCallFacade::shared();
        s->giveUpAudioRole();
        s->giveUpConnectionRole();
        tile->setFrame(CGRectMake(0, 0, s->width, s->width * 488 / 720));
        facade->hiddenOpenGLView(s->selectLocalChannel);
        tile->showSingleLabel(text("connectResultInfo_6"));
        if (resultType == 2) {
          auto keep = s;
          // This is the report closeSmart waits for. The flag and the cancel both keep the delayed
          // "classicLeave" from leaving a second time, and `keep` holds the page through the pop
          // for advertStep.
          s->isShow = false;
          tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(s.get(), "classicLeave");
          s->popScreen();
          s->advertStep();
        }
        return;
      }
      case 3:
        BellCallFacade::shared()->disconnect(s->selectLocalChannel);
        tile->videoStatus = 1;
        return;
      case 4: {
        defaults().setObject("0", "status");
        tile->showConnectERR(message);
        tile->videoStatus = 1;
        // For this result the message is read as the error's number; a number without a text
        // leaves the stored "errorInfo" as it was.
        const std::string why = connectionError(intOf(Json::Value(message)));
        if (!why.empty()) defaults().setObject(why, "errorInfo");
        return;
      }
      case 8:
        return s->toast("close_faild");
      case 10:
        defaults().setObject("0", "status");
        return;
      default:
        return;
    }
  });
}

void HVIPCK7ViewController::OutVideoFrameDataCallBack(int) {
  auto weak = weakSelf();
  onMain([weak] {
    if (auto s = weak.lock(); s && s->showView) s->showView->dismissStatusLabel();
  });
}

void HVIPCK7ViewController::sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& picture, int) {
  callpage::keepScenePicture(picture, weakSelf(), guid());
}

// After this the connect-library roads, closeSmart and enterBackground, skip
// teardownConnectLibrary and only take the page off.
void HVIPCK7ViewController::showViewDisConnectVideo() { isException = true; }

// --- Stop-ring ---------------------------------------------------------------------------------------------------

std::string HVIPCK7ViewController::md5HexDigest(const std::string& t) { return tv::md5Hex(t); }

std::string HVIPCK7ViewController::stopRingSignature(const std::string& salt, const std::string& guid,
                                                     const std::string& ts) {
  // The parts are joined without separators, in this order. "04" is the same pair of digits that
  // stopRing sends as status "0" and cmd "4", and `ts` must be the very string sent as "domain",
  // or the signature would not fit the request.
  return md5HexDigest(salt + guid + "04" + ts);
}

void HVIPCK7ViewController::stopRing() {
  char ts[64];
  // Milliseconds with six decimals: a clock at 1700000000000500 microseconds gives
  // "1700000000000.500000". It is formatted once and used for both the field and the signature, so
  // the two cannot differ.
  std::snprintf(ts, sizeof ts, "%f", double(tv::defaultClock().nowUs()) / 1000.0);
  // The salt is shared with the device service; it is a setting and goes nowhere but into the signature.
  std::string salt = ShellSettings{}.k7StopRingSalt;
  if (auto app = AppDelegate::shared()) salt = app->settings().k7StopRingSalt;
  // Without the deployment's salt the call could not be signed: the service would refuse it anyway.
  if (salt.empty()) return;
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = guid();
  p["status"] = "0";
  p["cmd"] = "4";
  p["domain"] = ts;
  p["signure"] = stopRingSignature(salt, guid(), ts);
  // The session lets the service check that this account may stop the camera's ring.
  p["sid"] = sessionId();
  // Nothing waits for the answer, and the handlers hold nothing of the page, so the callers may
  // leave straight after this returns.
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(bell::kDeviceService, kStopRingPath), std::string(kStopRingPath) + guid(), p,
      [](const Json::Value&) {}, [](const HVNetError&) {});
}

// --- Leaving ---------------------------------------------------------------------------------------------------

// A page opened over this one may hold a role by now (a newer call, a page the ring was left under); only a role
// this page still holds is cleared, so the newer holder is not stripped.
void HVIPCK7ViewController::giveUpConnectionRole() {
  auto facade = BellCallFacade::shared();
  // The cast matters: with several base classes, each delegate part of the page has an address of
  // its own, and the comparison must be made with the one the facade holds. An empty role gives
  // null and never matches.
  if (facade->nbrNWHDelegate().get() == static_cast<nbrNetWorkHelpDelegate*>(this)) facade->setNbrNWHDelegate({});
}

void HVIPCK7ViewController::giveUpAudioRole() {
  auto facade = BellCallFacade::shared();
  if (facade->qlkAudioDelegate().get() == static_cast<QLKAudioDelegate*>(this)) facade->setQlkAudioDelegate({});
}

void HVIPCK7ViewController::giveUpTextDataRole() {
  auto facade = BellCallFacade::shared();
  if (facade->nbrNWTDDelegate().get() == static_cast<nbrNetWorkHelpTextDataDelegate*>(this))
    facade->setNbrNWTDDelegate({});
}

void HVIPCK7ViewController::teardownConnectLibrary(bool) {
  auto facade = BellCallFacade::shared();
  // Talk is ended first, while the channel is still connected.
  if (talking && showView) {
    showView->isTalking = false;
    stopTalk();
    ProgressHUD::dismiss();
  }
  if (permission == 1) facade->RemoteOperationSendDataToDevice(selectLocalChannel, 3, 0);
  // The role goes first, so this screen hears nothing of its own disconnect. The page never takes the
  // video-save role, so it leaves it to whoever holds it (the live page it may have been opened over).
  giveUpConnectionRole();
  facade->disconnect(selectLocalChannel);
  if (showView) {
    // Set by hand, since with the role given up no report will come here to do it.
    showView->videoStatus = 1;
    showView->setFrame(CGRectMake(0, 0, width, width * 488 / 720));
  }
}

// Unlike teardownConnectLibrary this keeps the connection role, because closeSmart relies on the
// disconnect report to leave. The facade calls run on a worker thread with a copied channel
// number, so they finish even if the page goes first; only the tile is touched on the main thread.
void HVIPCK7ViewController::classicTeardown() {
  const int channel = selectLocalChannel;
  auto weak = weakSelf();
  dispatch_async(dispatch_get_global_queue(0, 0), [channel, weak] {
    auto facade = BellCallFacade::shared();
    facade->RemoteOperationSendDataToDevice(channel, 3, 0);
    facade->disconnect(channel);
    onMain([weak] {
      if (auto s = weak.lock(); s && s->showView) s->showView->videoStatus = 1;
    });
  });
}

void HVIPCK7ViewController::closeSmart() {
  auto keep = self();
  // An unanswered call is popped here, with the advert flag already set, and then runs on into the
  // classic part below. There it finds no tile, so the second pop and the advert step have no
  // effect.
  if (!openSmart) {
    parkTimer();
    stopRingSound();
    isShow = false;
    popScreen();
    defaults().setBool(true, "showAD");
    defaults().synchronize();
  }
  TwinkleView::sharedInstance()->reset();  // the badge's own layout back for the next recording page
  TwinkleView::sharedInstance()->hide();
  if (openSmart && streamMedia()) {
    if (!isException) teardownConnectLibrary(true);
    isShow = false;
    popScreen();
    return advertStep();
  }
  // A classic camera, or a call never answered (no tile).
  classicTeardown();
  if (!showView || showView->videoStatus == 1) {
    isShow = false;
    popScreen();
    return advertStep();
  }
  // Connected: the screen leaves on the library's disconnect report (type 2), at the latest after a while.
  classicTeardown();
  // One delayed leave is enough: pressing hang-up again while the report is awaited must not queue
  // another.
  if (classicTeardownQueued_) return;
  classicTeardownQueued_ = true;
  auto weak = weakSelf();
  tv::RunLoop::main().performSelector(
      std::static_pointer_cast<void>(self()), "classicLeave",
      [weak] {
        // If the type 2 report came first, the page is gone or isShow is false, and there is
        // nothing left to do.
        auto s = weak.lock();
        if (!s || !s->isShow) return;
        s->isShow = false;
        s->popScreen();
        s->advertStep();
      },
      kCloseWaitSeconds);
}

void HVIPCK7ViewController::closeView() {
  // The notice may come on any thread.
  auto weak = weakSelf();
  onMain([weak] {
    auto s = weak.lock();
    if (!s || !s->isShow || s->permission == 1) return;
    if (!s->isOpenTalking) return s->finishRemoteClose();
    // A talk start is pending: its reply, or at the latest the bound, lets the close go on.
    if (s->closeWaiting_) return;
    s->closeWaiting_ = true;
    tv::RunLoop::main().performSelector(
        std::static_pointer_cast<void>(s), "remoteClose",
        [weak] {
          if (auto s2 = weak.lock()) s2->finishRemoteClose();
        },
        kCloseWaitSeconds);
  });
}

void HVIPCK7ViewController::finishRemoteClose() {
  // Whichever of the talk reply and the time limit comes first cancels the other, and the isShow
  // test stops the close if the page has already left by another road.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "remoteClose");
  closeWaiting_ = false;
  if (!isShow) return;
  auto keep = self();
  parkTimer();
  stopRingSound();
  if (openSmart) return closeSmart();
  isShow = false;
  popScreen();
}

void HVIPCK7ViewController::setupObservers() {
  // A second registration would deliver each notice twice. This is called from viewDidLoad rather
  // than the constructor because self() needs a shared owner, which does not exist during
  // construction.
  if (observing_) return;
  observing_ = true;
  auto& c = NSNotificationCenter::defaultCenter();
  auto me = self();
  c.addObserver(me, &HVIPCK7ViewController::closeView, "CloseK7Video");
  c.addObserver(me, &HVIPCK7ViewController::closeSmart, "closeSmart");
  c.addObserver(me, &HVIPCK7ViewController::applicationDidEnterForeground,
                UIApplicationWillEnterForegroundNotification);
  c.addObserver(me, &HVIPCK7ViewController::applicationDidEnterBackground, UIApplicationDidEnterBackgroundNotification);
}

void HVIPCK7ViewController::unSetupObservers() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  observing_ = false;
}

void HVIPCK7ViewController::applicationDidEnterBackground() {
  if (isShow) enterBackground();
}

void HVIPCK7ViewController::enterBackground() {
  auto keep = self();
  TwinkleView::sharedInstance()->reset();
  TwinkleView::sharedInstance()->hide();
  // Set before any of the roads below, so that advertStep, reached through closeSmart, shows
  // nothing while the application goes to the background.
  defaults().setBool(true, "showAD");
  defaults().synchronize();
  stopRing();
  parkTimer();
  if (!openSmart) {
    stopRingSound();
    isShow = false;
    return popScreen();
  }
  if (!streamMedia()) {
    // Cleared first so that the delayed leave closeSmart may queue finds nothing to do: here the
    // page does not wait for the disconnect report but is popped at once.
    isShow = false;
    closeSmart();
    return popScreen();
  }
  if (!isException) teardownConnectLibrary(false);
  isShow = false;
  popScreen();
}
