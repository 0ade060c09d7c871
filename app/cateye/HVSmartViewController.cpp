// The call screen's life cycle, controls, ring, answer, connection, parameter read, read mark and closing.
#include "app/cateye/HVSmartViewController.h"

#include <algorithm>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/cateye/CatEyeKeys.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "app/uikit/connect_errors.h"
#include "app/video/CallPageSupport.h"
#include "app/video/TwinkleView.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/audio/av_audio_player.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using namespace cateye;

namespace {

constexpr double kRingInterval = 2.0;
// playSound adds 2 per ring and ends the call above 44, so the ring that brings the count to 46,
// the 23rd, is the last, about 44 s after the first.
constexpr int kRingSeconds = 44;

std::shared_ptr<UIButton> imageButton(long tag, const std::string& normal, const std::string& highlighted,
                                      const std::string& selected = "") {
  // The button starts with an empty frame; creatUI must place it before under() derives the
  // label's place from it.
  auto b = std::make_shared<UIButton>(CGRectZero);
  b->setTag(tag);
  b->setBackgroundImage(UIImage::imageNamed(normal), UIControlStateNormal);
  b->setBackgroundImage(UIImage::imageNamed(highlighted), UIControlStateHighlighted);
  if (!selected.empty()) b->setBackgroundImage(UIImage::imageNamed(selected), UIControlStateSelected);
  return b;
}

CGSize imageSize(const std::string& name, double fallback) {
  // A missing picture gives a square of the fallback's side, so the layout still works with
  // sensible sizes.
  auto i = UIImage::imageNamed(name);
  return i ? i->size() : CGSizeMake(fallback, fallback);
}

// A label under its button, 40 points wider, 20 high.
void under(const std::shared_ptr<UILabel>& l, const std::shared_ptr<UIButton>& b) {
  const CGRect f = b->frame();
  // A button 60 wide at x 100 gets a label 120 wide from x 70: both share one centre line, and the
  // label starts 6 points below the button.
  l->setFrame(CGRectMake(f.origin.x - 30, f.origin.y + f.size.height + 6, f.size.width + 60, 20));
  // A caption that grows with the state ("Tap to stop talking") shrinks a little rather than being cut.
  l->adjustsFontSizeToFitWidth = true;
  l->minimumScaleFactor = 0.75;
}

}  // namespace

std::shared_ptr<HVSmartViewController> HVSmartViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVSmartViewController>();
  // Parameters that are not an object leave the page at its defaults, and each entry is taken over
  // only if it has the right type.
  if (!params.isObject()) return vc;
  // A number that does not fit an int keeps the default channel instead of being cut to some other
  // one.
  if (const Json::Value& ch = safe::objectForKey(params, "selectLocalChannel"); ch.isIntegral())
    vc->selectLocalChannel = safe::integer<int>(ch).value_or(vc->selectLocalChannel);
  if (const Json::Value& a = safe::objectForKey(params, "alarmDict"); a.isObject()) vc->alarmDict = a;
  return vc;
}

HVSmartViewController::HVSmartViewController() = default;

HVSmartViewController::~HVSmartViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  // The delayed work is registered under token_, not under the page, so it can be cancelled here,
  // where shared_from_this no longer works.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get());
  // The run loop holds a scheduled timer too; it must be invalidated, not merely released.
  if (_timer) _timer->invalidate();
  if (rippleView) rippleView->stopTimer();
  if (audioView) audioView->destroyView();
}

std::shared_ptr<HVSmartViewController> HVSmartViewController::self() {
  return std::static_pointer_cast<HVSmartViewController>(shared_from_this());
}
// Needs a shared_ptr that already owns the page, so it must not be called from the constructor or
// the destructor.
std::weak_ptr<HVSmartViewController> HVSmartViewController::weakSelf() { return self(); }

std::string HVSmartViewController::number() const { return textOf(member(alarmDict, "dguid")); }

bool HVSmartViewController::streamMedia() const {
  // The tile's record decides once there is one, before that the device list. A device found in
  // neither place counts as classic.
  if (showView && showView->deviceModel) return connectLibrary(showView->deviceModel->constyle);
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  auto it = devices.find(number());
  return it != devices.end() && it->second && connectLibrary(it->second->constyle);
}

void HVSmartViewController::after(const std::string& selector, double seconds,
                                  void (HVSmartViewController::*action)()) {
  auto weak = weakSelf();
  // Marks that a busy panel is up with its time-out still to come; leave() takes the panel down
  // when it finds such a mark.
  if (isHudSafety(selector)) pendingHudSafety_.insert(selector);
  tv::RunLoop::main().performSelector(
      token_, selector,
      [weak, action, selector] {
        auto s = weak.lock();
        if (!s) return;
        // The mark goes before the action runs, so an action that arms the same selector again
        // keeps its new mark.
        s->pendingHudSafety_.erase(selector);
        ((*s).*action)();
      },
      seconds);
}

void HVSmartViewController::cancel(const std::string& selector) {
  // Mark and delayed call go together: a mark left behind would make leave() dismiss a panel that
  // this page no longer answers for.
  pendingHudSafety_.erase(selector);
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get(), selector);
}

bool HVSmartViewController::isHudSafety(const std::string& selector) {
  return selector == "dismissProgress" || selector == "dismissProgressHUD";
}

CGRect HVSmartViewController::videoArea() const {
  // On a screen of 360 by 640 that is not small the area starts at 20 + 65 = 85 and is 244 high,
  // as 360 / 720 * 488 keeps the picture's proportions.
  const double top = smallScreen() ? 20 : 20 + height * 130 / 1280;
  return CGRectMake(0, top, width, width / 720 * 488);
}

// --- Life cycle ------------------------------------------------------------------------------------------------

void HVSmartViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // A pan without action over the screen keeps the navigation's back swipe from taking the call away.
  swipeBlocker_ = std::make_shared<UIPanGestureRecognizer>();
  view()->addGestureRecognizer(swipeBlocker_);
  if (auto app = AppDelegate::shared()) app->ui().hideAlert(app->alarmAlert.tag);
  const CGRect b = UIScreen::mainScreen().bounds();
  // The shorter side becomes the width whichever way the screen is turned. Both must be set before
  // creatUI, whose layout is computed from them.
  width = std::min(b.size.width, b.size.height);
  height = std::max(b.size.width, b.size.height);
  auto& centre = NSNotificationCenter::defaultCenter();
  auto me = self();
  centre.addObserver(me, &HVSmartViewController::enterBackground, UIApplicationDidEnterBackgroundNotification);
  creatUI();
  videoPlaying = false;
  isOpenAudio = false;
  const std::string shutter = NSBundle::mainBundle().pathForResource("aaa", "wav");
  if (!shutter.empty()) {
    _play = AVAudioPlayer::initWithContentsOfURL(shutter);
    if (_play) {
      _play->setVolume(1.0f);
      _play->prepareToPlay();
    }
  }
  centre.addObserver(me, &HVSmartViewController::closeSmart, kCloseSmart);
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  auto it = devices.find(number());
  // A device with permission 1 skips the lock query; for the others the permission stays 0, one of
  // the two conditions under which answering the call adds the door button.
  if (it != devices.end() && it->second && leadingInt(it->second->permission) == 1) {
    permission = 1;
  } else {
    permission = 0;
    getSupportOpenLock();
  }
}

void HVSmartViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Paired with the call in viewWillDisappear; one without the other would leave the keep-awake
  // state switched on behind the page.
  callpage::keepAwakeWithoutBar(*this, true);
}

void HVSmartViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  callpage::keepAwakeWithoutBar(*this, false);
}

void HVSmartViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  defaults().setBool(true, kHVSmart);
  defaults().synchronize();
  // The ring runs only until the call is answered or closed; a page over the call does not ring again.
  if (openSmart || closed_ || _timer) return;
  // Remembers that the ring began on a navigation stack. playSound compares this with the present
  // state, so a page shown without a stack is not taken for one that was removed.
  ringStacked_ = isOnNavigationStack();
  creatTimer();
  startTimer();
  holdTime = 0;
}

void HVSmartViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  auto sdk = CatEyeSdk::shared();
  // The role is given up only if this page still holds it; a page that came to the front may have
  // taken it already.
  if (sdk->nbrNWTDDelegate().get() == this) sdk->setNbrNWTDDelegate({});
  defaults().setBool(false, kHVSmart);
  defaults().synchronize();
  // A page merely covered by a pushed page keeps ringing.
  if (!isOnNavigationStack()) leave();
}

// Once off the navigation stack the screen lets go of its ring, its roles and its delayed work, so that it and
// its observers are released.
void HVSmartViewController::leave() {
  // Lets the clean-up run once, even if the page gets further disappearance calls.
  if (left_) return;
  left_ = true;
  // Work already queued for the main thread checks this flag and drops out, so late reports do not
  // restart the video or the closing.
  closed_ = true;
  endOwnRing();
  if (rippleView) rippleView->stopTimer();
  destroyTalkAnimation();
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get());
  // A door opening or talk start still waiting has its busy panel up, over the whole window; its time-out was
  // just cancelled with the rest, and no answer reaches a page that has gone, so the panel goes with the page
  // instead of staying over the page that comes to the front.
  if (!pendingHudSafety_.empty()) {
    pendingHudSafety_.clear();
    ProgressHUD::dismiss();
  }
  NSNotificationCenter::defaultCenter().removeObserver(this);
  auto sdk = CatEyeSdk::shared();
  if (sdk->nbrNWHDelegate().get() == this) sdk->setNbrNWHDelegate({});
  if (sdk->nbrNWTDDelegate().get() == this) sdk->setNbrNWTDDelegate({});
  giveUpAudioRole();
  if (sdk->captureDelegate().get() == this) sdk->setCaptureDelegate({});
  CatEyeLocks::shared()->setDelegate({});
  // The lock operator's tip and PIN prompt lie on the window for this page: they leave with it.
  if (lockHandedOver_) CatEyeLocks::shared()->closePrompts();
}

// A newer page (a second ring, the live page) may hold the connection role by now; only this page's own is given
// up. The page never takes the video-save role (it records nothing), so it leaves that role to its holder too.
void HVSmartViewController::giveUpConnectionRole() {
  auto sdk = CatEyeSdk::shared();
  if (sdk->nbrNWHDelegate().get() == this) sdk->setNbrNWHDelegate({});
}

void HVSmartViewController::giveUpAudioRole() {
  auto sdk = CatEyeSdk::shared();
  if (sdk->qlkAudioDelegate().get() == this) sdk->setQlkAudioDelegate({});
}

void HVSmartViewController::endOwnRing() {
  if (_timer) {
    // The date is pushed away and the timer invalidated before the reset; with _timer empty, a
    // second call skips this part.
    _timer->setFireDate(tv::kDistantFutureSeconds);
    _timer->invalidate();
    _timer.reset();
  }
  // Stops the sound by the handle that playSound kept, so it concerns the ring this page started
  // rather than whatever is sounding.
  callpage::stopOwnRing(ringSound_);
}

void HVSmartViewController::popSelf() {
  auto keep = self();  // the pop may drop the last owner
  auto nav = navigationController();
  if (!nav) return;
  const auto& stack = nav->viewControllers();
  // Searches by identity, because other pages may lie above the call. A page that is not on the
  // stack leaves the stack as it is.
  auto it = std::find_if(stack.begin(), stack.end(), [this](const auto& vc) { return vc.get() == this; });
  if (it == stack.end()) return;
  if (it + 1 == stack.end()) {
    nav->popViewControllerAnimated(false);
  } else {
    // Takes off the call together with the pages above it: from home, list, call, album there
    // remain home and list. The entries are copied before the stack is replaced.
    std::vector<std::shared_ptr<UIViewController>> rest(stack.begin(), it);
    nav->setViewControllers(rest, false);
  }
}

void HVSmartViewController::showAdvertOnce() {
  // One flag serves the whole app: an unanswered closeSmart and enterBackground set it without
  // showing anything, and this method then shows no advert while it stays set.
  if (defaults().boolForKey(kShowAD)) return;
  if (auto app = AppDelegate::shared()) app->showADView(false);
  defaults().setBool(true, kShowAD);
  defaults().synchronize();
}

// --- Controls --------------------------------------------------------------------------------------------------

void HVSmartViewController::creatUI() {
  // Builds the ring's controls and those of the answered call together; the latter stay hidden
  // until btnClick handles the answer, so answering merely swaps the two sets.
  auto v = view();
  v->setBackgroundColor(rgb(36, 39, 54));
  const CGRect area = videoArea();
  const CGSize ring = imageSize("icon_cat_smart", 125);
  ringImageView = std::make_shared<UIImageView>(CGRectMake(
      (width - ring.width) / 2, area.origin.y + (area.size.height - ring.height) / 2, ring.width, ring.height));
  ringImageView->setImage(UIImage::imageNamed("icon_cat_smart"));
  // The ripple needs the ring picture's frame, and it is added first so that it lies beneath the
  // picture.
  setupRipple();
  v->addSubview(ringImageView);

  const double tipTop = area.origin.y + area.size.height + 40;
  tipLabelOne = callpage::centredLabel("cat_title_one", 20, UIColor::whiteColor());
  tipLabelOne->setFrame(CGRectMake(20, tipTop, width - 40, 26));
  tipLabelTwo = callpage::centredLabel("cat_title_two", 15, rgb(190, 194, 198));
  tipLabelTwo->setFrame(CGRectMake(20, tipTop + 32, width - 40, 20));
  v->addSubview(tipLabelOne);
  v->addSubview(tipLabelTwo);

  const CGSize big = imageSize("btn_openVideo_n", 70);
  // Measured from the bottom edge; the 26 points are the label's 6-point gap and its height of 20.
  const double rowTop = height - unit(120) - big.height - 26;
  closeBtn = imageButton(100, "close_H_Icon", "btn_K7_close_h");
  closeBtn->setFrame(CGRectMake(width / 4 - big.width / 2, rowTop, big.width, big.height));
  closeLabel = callpage::centredLabel("close_cat", 14, UIColor::whiteColor());
  openBtn = imageButton(101, "btn_openVideo_n", "btn_openVideo_h");
  openBtn->setFrame(CGRectMake(width * 3 / 4 - big.width / 2, rowTop, big.width, big.height));
  openLabel = callpage::centredLabel("open_cat", 14, UIColor::whiteColor());

  const CGSize talk = imageSize("btn_openTalk_n", 80);
  const CGSize small = imageSize("btn_caputre_n", 60);
  // The answered call's row stands a little above the ring's: in the band under the call clock it leaves a
  // little more room above (where the talk animation shows) than below, rather than a tall empty middle.
  const double clock = area.origin.y + area.size.height + 40, block = talk.height + 34;
  // The smaller value, the higher place, wins. With the video ending at 329, a height of 640 and a
  // talk button of 80, clock is 369 and block 114; the free 157 points give 369 + 86 = 455. The
  // floor of 0 keeps the row from climbing above the clock on a short screen.
  const double talkTop =
      std::min(rowTop + (big.height - talk.height) / 2, clock + std::max(0.0, height - clock - block) * 0.55);
  captureBtn = imageButton(102, "btn_caputre_n", "btn_caputre_p");
  captureBtn->setFrame(
      CGRectMake(width / 6 - small.width / 2, talkTop + (talk.height - small.height) / 2, small.width, small.height));
  captureLabel = callpage::centredLabel("catImage", 14, UIColor::whiteColor());
  hangBtn = imageButton(103, "btn_catRing_close_n", "btn_catRing_close_h");
  hangBtn->setFrame(CGRectMake(width * 5 / 6 - small.width / 2, talkTop + (talk.height - small.height) / 2, small.width,
                               small.height));
  hangLabel = callpage::centredLabel("close_cat", 14, UIColor::whiteColor());
  pressSayBtn = imageButton(104, "btn_openTalk_n", "btn_openTalk_h", "btn_closeTalk_n");
  pressSayBtn->setFrame(CGRectMake((width - talk.width) / 2, talkTop, talk.width, talk.height));
  pressBtnLabel = callpage::centredLabel("start_talk", 14, UIColor::whiteColor());
  // Talk: a hold of 1 s speaks while held; a tap toggles two-way talk once the chat mode asks for it.
  talkPress = std::make_shared<UILongPressGestureRecognizer>();
  talkPress->minimumPressDuration = 1.0;
  // A finger that moves during the first second does not start a hold.
  talkPress->allowableMovement = 0;
  talkPress->addTarget(self(), &HVSmartViewController::longstartTalk);
  pressSayBtn->addGestureRecognizer(talkPress);

  auto me = self();
  for (auto& [b, l] : std::initializer_list<std::pair<std::shared_ptr<UIButton>, std::shared_ptr<UILabel>>>{
           {closeBtn, closeLabel},
           {openBtn, openLabel},
           {captureBtn, captureLabel},
           {hangBtn, hangLabel},
           {pressSayBtn, pressBtnLabel}}) {
    // The talk button gets just its hold gesture here; btnClick is not attached to it in this
    // loop.
    if (b != pressSayBtn) b->addTarget(me, &HVSmartViewController::btnClick, UIControlEventTouchUpInside);
    // Must come after the frames above are set, since the label's place is computed from its
    // button.
    under(l, b);
    const bool later = b == captureBtn || b == hangBtn || b == pressSayBtn;
    b->setHidden(later);
    l->setHidden(later);
    v->addSubview(b);
    v->addSubview(l);
  }
}

void HVSmartViewController::setupRipple() {
  const CGRect r = ringImageView->frame();
  // A ring picture 125 wide gives a ripple square with a side of 225 around the same centre.
  const double side = r.size.width * 1.8;
  rippleView = QLKRippleView::initWithFrame(
      CGRectMake(r.origin.x + r.size.width / 2 - side / 2, r.origin.y + r.size.height / 2 - side / 2, side, side),
      nullptr);
  rippleView->setBackgroundColor(UIColor::clearColor());
  // The ripple is larger than the picture and would otherwise catch touches around it.
  rippleView->setUserInteractionEnabled(false);
  view()->addSubview(rippleView);
}

// --- Ring ------------------------------------------------------------------------------------------------------

void HVSmartViewController::creatTimer() {
  // The block holds the page weakly; a strong reference would let the repeating timer keep the
  // page alive after it has left the stack.
  auto weak = weakSelf();
  _timer = callpage::parkedRingTimer(kRingInterval, [weak] {
    if (auto s = weak.lock()) s->playSound();
  });
}

void HVSmartViewController::startTimer() {
  // The timer is made parked, and a date in the past makes the first ring due at once instead of
  // after the interval.
  if (_timer) _timer->setFireDate(tv::kDistantPastSeconds);
}

void HVSmartViewController::pauseTimer() {
  // Parks the timer without giving it up: _timer stays set, which also keeps viewDidAppear from
  // starting a second ring.
  if (_timer) _timer->setFireDate(tv::kDistantFutureSeconds);
}

void HVSmartViewController::playSound() {
  // Taken off the stack while covered, the page saw no disappearance of its own: its ring ends here, and the
  // closed page does nothing more.
  if (ringStacked_ && !isOnNavigationStack()) {
    closed_ = true;
    return endOwnRing();
  }
  holdTime += 2;
  ringSound_ = callpage::ringOnce();
  // The count includes the ring just played: 44 after the 22nd still goes on, 46 after the 23rd
  // closes the unanswered call.
  if (holdTime > kRingSeconds) {
    pauseTimer();
    QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
    closed_ = true;
    popSelf();
  }
}

// --- Buttons ---------------------------------------------------------------------------------------------------

void HVSmartViewController::btnClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  switch (sender->tag()) {
    case 100: {
      pauseTimer();
      if (_timer) _timer->invalidate();
      _timer.reset();
      QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
      closed_ = true;
      // popSelf holds the page only for its own duration, and showAdvertOnce still runs on it
      // afterwards.
      auto keep = self();
      popSelf();
      showAdvertOnce();
      return;
    }
    case 101: {
      // A second tap, or one that arrives after the closing, must not connect again.
      if (openSmart || closed_) return;
      openSmart = true;
      pauseTimer();
      QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
      ringImageView->setHidden(true);
      if (rippleView) {
        rippleView->stopTimer();
        rippleView->removeFromSuperview();
      }
      // The door button needs a bound device with an id and a permission of 0, as viewDidLoad left
      // it.
      if (!textOf(member(bindDeviceDict, "deviceGuid")).empty() && permission == 0) creatOpenLockBtn();
      connectSmart();
      for (auto& v : std::initializer_list<std::shared_ptr<UIView>>{pressSayBtn, pressBtnLabel, captureBtn,
                                                                    captureLabel, hangBtn, hangLabel})
        v->setHidden(false);
      for (auto& v : std::initializer_list<std::shared_ptr<UIView>>{closeBtn, closeLabel, openBtn, openLabel,
                                                                    tipLabelOne, tipLabelTwo})
        v->setHidden(true);
      changeAlarmMessageReadStatus();
      return;
    }
    case 102:
      return CaptureTouchUpInside();
    case 103:
      return closeSmart();
    case 104: {
      // Talk waits for the stream: sendStreamInfoChannel sets this flag, and before that a tap
      // only shows a hint.
      if (!videoPlaying) return toast("Operation_video_alert");
      // The two connection styles name the chat mode differently in their parameters, so the key
      // follows the style.
      const long mode =
          streamMedia() ? intOf(member(deviceInfoDict, "nChatMode")) : intOf(member(deviceInfoDict, "chatMode"));
      // In mode 2 each tap flips the button's selected state before beginTalk runs. In the other
      // modes a tap leaves the state alone, and talking goes through the hold gesture.
      if (mode == 2) {
        pressSayBtn->setSelected(!pressSayBtn->isSelected());
        beginTalk();
      }
      if (!pressSayBtn->isSelected()) destroyTalkAnimation();
      return;
    }
    case 105:
      return openDoor();
    default:
      return;
  }
}

// --- Connection ------------------------------------------------------------------------------------------------

void HVSmartViewController::connectSmart() {
  allConnectViewCManager = QLKAllConnectViewController::shareAllVideoManageVC();
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  auto it = devices.find(number());
  std::shared_ptr<DeviceInfoModel> record = it != devices.end() ? it->second : nullptr;
  // A device missing from the list still gets a record with its number, so that the manager has
  // something to connect with.
  if (!record) {
    record = std::make_shared<DeviceInfoModel>();
    record->deviceGuid = number();
  }
  // The roles are taken before the tile starts connecting, so no early result is lost.
  auto sdk = CatEyeSdk::shared();
  sdk->setNbrNWHDelegate(weakSelf());
  sdk->setNbrNWTDDelegate(weakSelf());
  // The record must be in place before setCloudSDKInit, which sets up the connection of the shared
  // manager.
  allConnectViewCManager->deviceModel = record;
  allConnectViewCManager->setCloudSDKInit();
  const CGRect area = videoArea();
  auto v = view();
  for (auto& s : {allConnectViewCManager->videosScrollView, allConnectViewCManager->moreVideoView}) {
    if (!s) continue;
    s->setFrame(area);
    s->showsHorizontalScrollIndicator = false;
    // Adding the shared manager's views here takes them out of the page that showed them last, as
    // a view has one parent.
    v->addSubview(s);
  }
  // An empty list leaves showView null; the later reports check for that, and connect results are
  // then not shown.
  showView = allConnectViewCManager->videosArray.empty() ? nullptr : allConnectViewCManager->videosArray[0];
  resetTileFrame();
}

void HVSmartViewController::resetTileFrame() {
  if (!showView) return;
  // The tile lies inside the scroll view, so it starts at 0, 0 with the size of videoArea. The
  // content size equals the frame, which leaves nothing to scroll.
  const CGRect inner = CGRectMake(0, 0, width, width / 720 * 488);
  callpage::fitTile(*showView, inner);
  if (allConnectViewCManager && allConnectViewCManager->videosScrollView)
    allConnectViewCManager->videosScrollView->setContentSize(inner.size);
}

std::string HVSmartViewController::connectErrorInfo(long index) { return uikit::connectErrorText(index); }

void HVSmartViewController::ConnectMessageCallBackMath(const std::string& message, int, int resultType) {
  // Comes in on a library thread; style and weak pointer are taken here, and the views are touched
  // in the main-queue block.
  auto weak = weakSelf();
  if (streamMedia()) {
    onMain([weak, resultType] {
      if (auto s = weak.lock()) s->connectLibraryResult(resultType);
    });
    return;
  }
  callpage::debugConnectWay(message);
  onMain([weak, resultType, message] {
    if (auto s = weak.lock()) s->classicResult(resultType, message);
  });
}

// Result 1 only shows the buffering state, while 4 and the codes with a failure text show their
// message and close the call. A code without a text is ignored.
void HVSmartViewController::connectLibraryResult(int type) {
  if (closed_ || !showView) return;
  const char* key = nullptr;
  switch (type) {
    case 1:
      return callpage::showBuffering(*showView);
    case 4:
      showView->changeStatusLabel(text("connectResultInfo_4"));
      return closeSmart();
    default:
      key = callpage::connectLibraryFailureKey(type);
      if (!key) return;
  }
  showView->showSingleLabel(text(key));
  closeSmart();
}

void HVSmartViewController::classicResult(int type, const std::string& message) {
  // The code is stored before the checks, so the last one is kept even if the page is closed or
  // the code lies outside 1 to 10.
  defaults().setObject(std::to_string(type), kErrorCode);
  defaults().synchronize();
  if (type < 1 || type > 10 || closed_ || !showView) return;
  switch (type) {
    case 1:
      return callpage::showBuffering(*showView);
    case 3: {
      // The channel is copied, so the worker needs nothing from the page, which may be gone by the
      // time it runs.
      const int ch = selectLocalChannel;
      dispatch_async(dispatch_get_global_queue(0, 0), [ch] { CatEyeSdk::shared()->disconnect(ch); });
      showView->videoStatus = 1;
      return;
    }
    case 4: {
      defaults().setObject("0", kStatus);
      showView->showConnectERR(message);
      showView->videoStatus = 1;
      // The error text is chosen by the number at the start of the message; without a text for it
      // the stored error info stays as it was.
      const std::string info = connectErrorInfo(leadingInt(message));
      if (!info.empty()) defaults().setObject(info, kErrorInfo);
      defaults().synchronize();
      return;
    }
    case 8:
      return toast("close_faild");
    case 10:
      defaults().setObject("0", kStatus);
      defaults().synchronize();
      return;
    case 2:
    case 6:
    case 7:
    case 9: {
      TwinkleView::sharedInstance()->hide();
      showView->videoStatus = 1;
      giveUpAudioRole();
      giveUpConnectionRole();
      resetTileFrame();
      showView->showSingleLabel(text("connectResultInfo_6"));
      // Of these four results only 2 takes the page away; 6, 7 and 9 leave it standing with the
      // message on the tile.
      if (type == 2) {
        // Set before the pop, so a closeSmart that follows returns at once and does not disconnect
        // again.
        closed_ = true;
        auto keep = self();
        popSelf();
        showAdvertOnce();
      }
      return;
    }
    default:
      return;
  }
}

// --- Stream start and parameters -------------------------------------------------------------------------------

void HVSmartViewController::sendStreamInfoChannel(int localChannel) {
  auto weak = weakSelf();
  const bool connect = streamMedia();
  onMain([weak, localChannel, connect] {
    auto s = weak.lock();
    // A stream that starts after the closing must not bring back the clock badge or send requests.
    if (!s || s->closed_) return;
    if (s->showView) {
      s->showView->changeConnectionStatue(1);
      if (s->showView->videoView) s->showView->videoView->setHidden(false);
    }
    s->videoPlaying = true;
    s->tipLabelOne->setHidden(true);
    s->tipLabelTwo->setHidden(true);
    auto sdk = CatEyeSdk::shared();
    if (connect) {
      // The text role is taken before the parameter read goes out, so that its reply finds this
      // page.
      sdk->setNbrNWTDDelegate(weak);
      // The parameter read leaves the main thread; a pooled worker sends it.
      dispatch_async(dispatch_get_global_queue(0, 0), [weak, localChannel] {
        if (auto me = weak.lock()) me->sendOSRC_EX_GETPARAM(localChannel);
      });
    } else {
      callpage::startClassicStream(*sdk, s->selectLocalChannel, localChannel);
    }
    auto twinkle = TwinkleView::sharedInstance();
    // The badge is one object shared by the app, so a transform left by another page is cleared
    // before it is placed.
    twinkle->setTransform(CGAffineTransformIdentity);
    const CGRect area = s->videoArea();
    twinkle->showAtLocation(CGPointMake(s->tipLabelOne->center().x - 65, area.origin.y + area.size.height + 10),
                            s->view());
    // The plain call-time layout: its centred text lies over the tip's centre (the badge's origin 65 to its left).
    twinkle->userForCat();
  });
}

void HVSmartViewController::sendOSRC_EX_GETPARAM(int localChannel) {
  callpage::readConnectLibraryParams(*CatEyeSdk::shared(), localChannel, selectLocalChannel);
}

void HVSmartViewController::RequestTextChatStatusCallBack(int localChannel, int) {
  auto sdk = CatEyeSdk::shared();
  // Role first, request second: the other way round, a quick answer could reach the former holder.
  sdk->setNbrNWTDDelegate(weakSelf());
  sdk->getBasicInfoRemoteOperation(localChannel, 1027);
}

void HVSmartViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  auto weak = weakSelf();
  if (type == 1001) {
    onMain([weak, reply] {
      auto s = weak.lock();
      if (!s) return;
      const Json::Value& data = member(reply, "data");
      // A reply with a data object replaces cache and page copy alike; one without it clears both,
      // so the talk button is not set by old parameters.
      if (data.isObject()) {
        storeParams(s->number(), data);
        s->deviceInfoDict = data;
      } else {
        removeParams(s->number());
        s->deviceInfoDict = Json::Value(Json::objectValue);
      }
      s->changeTalkBtn();
    });
    return;
  }
  if (type == 1100 || type == 1101) {
    // Talk replies go to the main queue too, as handling them changes the controls.
    onMain([weak, type, reply] {
      if (auto s = weak.lock()) s->handleTalkReply(type, reply);
    });
  }
}

void HVSmartViewController::nbrNetWorkHelpTextChatCallBack(int, int, const Json::Value& reply) {
  if (!reply.isObject()) return;
  auto weak = weakSelf();
  onMain([weak, reply] {
    auto s = weak.lock();
    // On this way the whole reply is the parameter set, without a data member around it. For a
    // connect-library device it is dropped, since there the 1001 reply fills the cache.
    if (!s || s->streamMedia()) return;
    storeParams(s->number(), reply);
    s->deviceInfoDict = reply;
    s->changeTalkBtn();
  });
}

void HVSmartViewController::OutVideoFrameDataCallBack(int) {
  auto weak = weakSelf();
  onMain([weak] {
    auto s = weak.lock();
    if (!s || s->closed_) return;
    s->showVideo = true;
    if (s->showView) s->showView->dismissStatusLabel();
    // This report comes for each frame; the flag lets the sound request go out with the first one
    // and not again.
    if (s->isOpenAudio) return;
    s->isOpenAudio = true;
    CatEyeSdk::shared()->RemoteOperationSendDataToDevice(s->selectLocalChannel, 3, 1);
  });
}

void HVSmartViewController::sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int) {
  // The picture is handed on with a weak pointer, so keeping it does not hold the page.
  callpage::keepScenePicture(image, weakSelf(), number());
}

// --- Read mark -------------------------------------------------------------------------------------------------

void HVSmartViewController::changeAlarmMessageReadStatus() {
  callpage::markAlarmRead(kAlarmService, kReadMarkPath, AccountSessionStore::userSession(), number(),
                          textOf(member(alarmDict, "aguid")));
}

// --- Closing ---------------------------------------------------------------------------------------------------

void HVSmartViewController::closeSmart() {
  // The hang-up button, the notification and failed connections all end here; the first one sets
  // the flag and the others return.
  if (closed_) return;
  closed_ = true;
  auto keep = self();
  // An unanswered call has not connected anything, so stopping the ring and leaving is enough. The
  // advert flag is set here without showing an advert.
  if (!openSmart) {
    pauseTimer();
    QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
    popSelf();
    defaults().setBool(true, kShowAD);
    defaults().synchronize();
    return;
  }
  TwinkleView::sharedInstance()->reset();  // the badge's own layout back for the next recording page
  TwinkleView::sharedInstance()->hide();
  const int ch = selectLocalChannel;
  if (streamMedia()) {
    // Talk is stopped while the connection still stands; after the disconnect its stop could no
    // longer reach the device.
    if (talking) {
      if (showView) showView->isTalking = false;
      stopTalk();
      ProgressHUD::dismiss();
    }
    if (showView) showView->videoStatus = 1;
    resetTileFrame();
    // The role goes first, so the screen hears nothing of its own disconnect.
    giveUpConnectionRole();
    dispatch_async(dispatch_get_global_queue(0, 0), [ch] { CatEyeSdk::shared()->disconnect(ch); });
  } else {
    giveUpConnectionRole();
    dispatch_async(dispatch_get_global_queue(0, 0), [ch] {
      auto s = CatEyeSdk::shared();
      // Takes back the sound request of OutVideoFrameDataCallBack, value 0 against 1, and must go
      // out before the disconnect on the same worker.
      s->RemoteOperationSendDataToDevice(ch, 3, 0);
      s->disconnect(ch);
    });
    if (showView) showView->videoStatus = 1;
  }
  popSelf();
  showAdvertOnce();
}

void HVSmartViewController::enterBackground() {
  // A call that is already closing has done its own clean-up, and a second pass would disconnect
  // and pop again.
  if (closed_) return;
  TwinkleView::sharedInstance()->reset();
  TwinkleView::sharedInstance()->hide();
  defaults().setBool(true, kShowAD);
  defaults().synchronize();
  pauseTimer();
  closed_ = true;
  // popSelf may release the last owner on either of the ways out below.
  auto keep = self();
  if (!openSmart) {
    QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
    popSelf();
    return;
  }
  if (streamMedia()) {
    if (talking) {
      if (showView) showView->isTalking = false;
      stopTalk();
    }
    if (showView) showView->videoStatus = 1;
    // Given up before the disconnect, so that its closing report does not come back to this page.
    giveUpConnectionRole();
    resetTileFrame();
    // Called directly, not through a worker as in closeSmart: the system may suspend the app soon
    // after it goes to the background, and a queued block might then not run until the return.
    CatEyeSdk::shared()->disconnect(selectLocalChannel);
  }
  popSelf();
}
