/*
 * Runs the live picture page of a device: it builds the video area from a shared tile manager,
 * lays bars and panels round it, and turns results from the device library into tile states,
 * texts, prompts and page changes. Results may come off the main thread, so view work is queued to
 * the main loop with a weak reference to the page. selectLocalChannel names the tile the controls
 * act on. A connection result passes through ConnectMessageCallBackMath to connectLibraryResult or
 * classicResult, and prompts answer by tag in alertViewClickedButtonAtIndex. viewDidLoad builds
 * the video area before the bars, which read its tile.
 */
#include "app/live/HVVideoViewController.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devices/HVLiveLockPort.h"
#include "app/live/HVLiveFacade.h"
#include "app/live/LiveKeys.h"
#include "app/live/LivePageSupport.h"
#include "app/live/LiveTileRecord.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/QLKImageHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/connect_errors.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "app/video/TwinkleView.h"
#include "connectlib/secondbrand/ZerviaOSVideoSta.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

using live::flagOf;
using live::integerOf;
using live::integerOfText;
using live::isPlainDeviceNumber;
using live::textOf;

// Maps 1, 2 and 3 to the text keys HD, SD and LD. Another number gives an empty key, which
// showQuality turns into LD.
const char* qualityKey(long q) { return q == 1 ? "HD" : q == 2 ? "SD" : q == 3 ? "LD" : ""; }

// Strips blanks at both ends and leaves inner ones: " ab " has its first other character at 1 and
// its last at 2, so substr(1, 2) gives "ab". Blank-only input has to leave early, as there is no
// such position to cut from.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}
void toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key));
}

// Queues the work even when called on the main loop, so it runs after the current call has
// returned and in the order it was queued.
void onMain(std::function<void()> work) { dispatch_async(dispatch_get_main_queue(), std::move(work)); }

}  // namespace

// Takes either a dictionary with the record under "deviceModel" or the record itself. Parameters
// that are not an object leave the members at their initial values.
HVVideoViewController::HVVideoViewController(const Json::Value& params) {
  if (params.isObject()) {
    const Json::Value& record =
        safe::objectForKey(params, "deviceModel").isObject() ? safe::objectForKey(params, "deviceModel") : params;
    deviceModel = record;
    permission = textOf(safe::hasKey(params, "permission") ? safe::objectForKey(params, "permission")
                                                           : safe::objectForKey(record, "permission"));
    auto flag = [&](const char* key) { return flagOf(params[key]); };
    isDirect = flag("isDirect");
    alarmVideo = flag("alarmVideo");
    isConfigWifi = flag("isConfigWifi");
    videoTest = flag("videoTest");
    isFishEyePushed = flag("isFishEyePushed");
    isFishEye = flag("isFishEye");
  }
}

HVVideoViewController::~HVVideoViewController() {
  // Nothing the page started outlives it.
  if (reconnectVideoTimer) reconnectVideoTimer->invalidate();
  if (demoPictureTimer) demoPictureTimer->invalidate();
  if (zrVideoSta && openGLView) zrVideoSta->stopVideo();
}

// Needs a shared owner, so it cannot be used in the constructor or the destructor; targets,
// observers and delegates are therefore set from viewDidLoad on.
std::shared_ptr<HVVideoViewController> HVVideoViewController::self() {
  return std::static_pointer_cast<HVVideoViewController>(shared_from_this());
}
std::weak_ptr<HVVideoViewController> HVVideoViewController::weakSelf() { return self(); }

// Moves a callback to the main loop. On the main thread it returns false and the caller goes on;
// elsewhere it queues `again` and returns true, and the caller must return at once, or the work
// would run twice. The queued call holds the page weakly, so it is dropped when the page is gone.
bool HVVideoViewController::handedToMain(std::function<void(HVVideoViewController&)> again) {
  if (tv::RunLoop::main().isMainThread()) return false;
  auto weak = weakSelf();
  onMain([weak, again = std::move(again)] {
    if (auto s = weak.lock()) again(*s);
  });
  return true;
}

std::shared_ptr<HVVideoView> HVVideoViewController::getCurrentVideoView(int localChannel) const {
  return allConnectViewCManager ? allConnectViewCManager->getCurrentVideoView(localChannel) : nullptr;
}

bool HVVideoViewController::gridShown() const {
  const auto& manager = allConnectViewCManager;
  return manager && manager->moreVideoView && !manager->moreVideoView->isHidden();
}

// Null when there is no manager or no tile for the channel, as with the demonstration player, so
// test it before use.
std::shared_ptr<HVVideoView> HVVideoViewController::currentTile() const {
  return getCurrentVideoView(selectLocalChannel);
}

std::string HVVideoViewController::connectFailureText(long index) { return uikit::connectErrorText(index); }

// ---- life cycle ----

void HVVideoViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  currentWindowNumber = 1;
  showAdBanner = defaults().boolForKey(live::kBoolShowBannerAd);
  autoLand = true;
  haveSDCard = true;
  needBackToSelf = true;
  needrRegetCloudShow = false;
  privacyPushToPlayback = false;
  privacyHideSetting = false;
  defaults().setBool(false, live::kNeedBackDirect);
  defaults().setBool(true, live::kNeedBackToSelf);
  defaults().setBool(false, live::kIsTalkSelected);
  const CGRect screen = UIScreen::mainScreen().bounds();
  // The shorter and the longer side, whichever way the phone is held: a 375 by 667 screen gives
  // width 375 and height 667 both ways. The landscape bars are therefore laid out with height as
  // their width.
  width = std::min(screen.size.width, screen.size.height);
  height = std::max(screen.size.width, screen.size.height);
  showCnt = 0;
  defaults().setBool(true, live::kCreatHVVideo);
  defaults().setBool(false, live::kShowHold);
  closeVideo = false;
  showChangePWDTip = true;
  supportTalk = true;
  dncutDict = Json::Value(Json::objectValue);
  if (!defaults().boolForKey(live::kOpenAudio)) defaults().setBool(false, live::kOpenAudio);
  defaults().synchronize();
  view()->setBackgroundColor(UIColor::colorWithRed(249 / 255.0, 249 / 255.0, 249 / 255.0, 1));
  // The video area has to come before the button and the bars: initNavRightButton asks the current
  // tile whether it is on its access point, and initToolBar takes the tile's height. Adding the
  // picture first also leaves the bars above it.
  initVideoView();
  const std::string name = textOf(safe::objectForKey(deviceModel, "deviceName"));
  setTitle(name.empty() ? textOf(safe::objectForKey(deviceModel, "deviceGuid")) : name);
  initNavRightButton();
  initToolBar();
  initOperationView();
  setupObservers();
  creatLightAlarmBtn();
  auto weak = weakSelf();
  auto& center = NSNotificationCenter::defaultCenter();
  center.addObserver(
      std::static_pointer_cast<void>(self()),
      [weak](const NSNotification& n) {
        if (auto s = weak.lock()) s->getRefreshLightStatusForAlarm(n.object.value());
      },
      "getLightAlarmStatus");
  for (const char* n : {live::kBackToRoot, live::kBackToRootView}) {
    center.addObserver(
        std::static_pointer_cast<void>(self()),
        [weak](const NSNotification&) {
          if (auto s = weak.lock()) s->back();
        },
        n);
  }
  center.addObserver(
      std::static_pointer_cast<void>(self()),
      [weak](const NSNotification&) {
        if (auto s = weak.lock()) s->getVideoCard();
      },
      "getVideoCard");
  if (const std::string shutter = NSBundle::mainBundle().pathForResource("aaa", "wav"); !shutter.empty() && !_play)
    if ((_play = AVAudioPlayer::initWithContentsOfURL(shutter))) {
      _play->prepareToPlay();
      _play->setVolume(1.0f);
    }
  defaults().setBool(true, live::kCreatHVVideo);
  second = 20;
  initToolBarForLand();
  // A fisheye camera cannot change its stream, turn, talk or play back from here.
  if (textOf(safe::objectForKey(deviceModel, "isFish")) == "1") {
    if (realTimeBar && realTimeBar->streamBtn) {
      realTimeBar->streamBtn->setHighlighted(true);
      realTimeBar->streamBtn->setEnabled(false);
    }
    if (OperationView) {
      OperationView->ptzBtn->setEnabled(false);
      OperationView->chatBtn->setEnabled(false);
      OperationView->playbackBtn->setEnabled(false);
    }
    if (CatOperationView) {
      CatOperationView->chatBtn->setEnabled(false);
      CatOperationView->fileManagerBtn->setEnabled(false);
    }
    if (landToolBar) landToolBar->changeBtnEnable(false, {"1", "5"});
    if (catLandToolBar) catLandToolBar->changeBtnEnable(false, {"1", "5"});
  }
  p2pChangeConnectDic = Json::Value(Json::objectValue);
  initTimer();
  if (videoTest) {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
    autoLand = true;
    setTitle(NSLocalizedString("device_experience"));
    if (changeMoreBtn) changeMoreBtn->setHidden(true);
    if (!defaults().boolForKey("isShowBugDeviceTip")) {
      // Set before the tip is shown, so it comes up once and not on later visits.
      defaults().setBool(true, "isShowBugDeviceTip");
      defaults().synchronize();
      alertDevcieTip =
          QLAlertView::initWithTitle(NSLocalizedString("tip_tips"), NSLocalizedString("testDevice_tip_one"), weakSelf(),
                                     "", NSLocalizedString("I_know"));
      // The tag is how alertViewClickedButtonAtIndex tells the page's alerts apart; 500 just
      // closes the tip and sets the flag.
      alertDevcieTip->setTag(500);
      live::showUnturned(*alertDevcieTip);
    }
  }
  versionNew = std::make_shared<UIButton>(CGRectMake(width - 44, 8, 36, 36), UIButtonTypeCustom);
  versionNew->setImage(UIImage::imageNamed("new_version"), UIControlStateNormal);
  versionNew->setAccessibilityIdentifier("versionNew");
  // Stays hidden until OutVideoFrameDataCallBack hears of a picture while hasNewVersion is set.
  versionNew->setHidden(true);
  view()->addSubview(versionNew);
  // The bar starts hidden and the toggle shows it, with the mask buttons the device allows.
  realTimeBar->setHidden(true);
  showOrHideenBar();
  if (showAdBanner && !live::screenMode(640, 960) && !live::isPad()) showBannerAd();
}

// Chooses the button at the right of the bar from the device's kind, its route and the user's
// rights. On its access point a device gets none. Off it, an own device numbered C with a constyle
// other than "1" gets the siren and a shared one nothing. Of the rest, an own fisheye gets the add
// button unless isFishEyePushed is set, and the others get the window-layout button, except those
// numbered M. Example: a shared fisheye with constyle "1" fails the own test and ends with the
// layout button.
void HVVideoViewController::initNavRightButton() {
  if (videoTest) return;  // the demonstration player has no tile to act on
  const std::string number = textOf(safe::objectForKey(deviceModel, "deviceGuid"));
  // An empty number gives a blank, which matches no kind; the letter is compared in upper case, so
  // "m12" and "M12" are the same kind.
  const char kind = number.empty() ? ' ' : char(std::toupper(static_cast<unsigned char>(number[0])));
  auto tile = currentTile();
  const bool apConnect = tile ? tile->APConnect : isDirect;
  const std::string constyle = textOf(safe::objectForKey(deviceModel, "constyle"));
  const bool own = permission == "0";
  const bool fish = textOf(safe::objectForKey(deviceModel, "isFish")) == "1";
  // Devices reached on their own access point, and cat-eye viewers, get the siren button (own devices only).
  const bool alarmKind = constyle == "1" ? apConnect : (kind == 'C' || apConnect);
  if (alarmKind) {
    if (!own || apConnect) return;
    alarmBtn = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30), UIButtonTypeCustom);
    alarmBtn->setImage(UIImage::imageNamed("icon_alarm_normal"), UIControlStateNormal);
    alarmBtn->setImage(UIImage::imageNamed("icon_alarm_normal-s"), UIControlStateSelected);
    alarmBtn->setAccessibilityIdentifier("alarmBtn");
    alarmBtn->addTarget(self(), &HVVideoViewController::rightBarClicked, UIControlEventTouchUpInside);
    navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(alarmBtn)};
    return;
  }
  if (!(fish && own)) {
    if (kind == 'M') return;
    if (allConnectViewCManager) allConnectViewCManager->isMoreVideo = true;
    changeMoreBtn = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30), UIButtonTypeCustom);
    changeMoreBtn->setImage(UIImage::imageNamed("btn-nav-more"), UIControlStateNormal);
    changeMoreBtn->setImage(UIImage::imageNamed("btn-nav-more"), UIControlStateSelected);
    changeMoreBtn->setAccessibilityIdentifier("changeMoreBtn");
    changeMoreBtn->addTarget(self(), &HVVideoViewController::changeScreenWindow, UIControlEventTouchUpInside);
    navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(changeMoreBtn)};
    return;
  }
  // An own fisheye camera: view points are added to it (the fisheye page takes the button's action).
  if (isFishEyePushed || kind == 'M') return;
  fishEyeAddBtn = std::make_shared<UIButton>(CGRectMake(0, 0, 44, 44), UIButtonTypeCustom);
  fishEyeAddBtn->setBackgroundColor(UIColor::clearColor());
  fishEyeAddBtn->setImage(UIImage::imageNamed("nav_icon_addDev_new"), UIControlStateNormal);
  fishEyeAddBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  fishEyeAddBtn->setAccessibilityIdentifier("fishEyeAddBtn");
  fishEyeAddBtn->addTarget(self(), &HVVideoViewController::fishEyeAddBtnClick, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(fishEyeAddBtn)};
}

void HVVideoViewController::rightBarClicked() {
  auto tile = currentTile();
  // Without a connected picture (videoStatus 3) nothing is sent and the button keeps its state.
  if (!tile || tile->videoStatus != 3) return toast("Operation_video_alert");
  if (!alarmBtn) return;
  alarmBtn->setSelected(!alarmBtn->isSelected());
  auto& facade = *HVLiveFacade::shared();
  facade.setNbrNWTDDelegate(weakSelf());
  const bool connectLibrary = live::tileField(tile, "constyle") == "1";
  const int channel = tile->nLocalChannelNumber;
  if (alarmBtn->isSelected()) {
    // Ten counts: secondRun is called once at the end of this branch and then each second by the
    // timer. The direct call takes 10 to 9, and the ninth tick finds 1 and ends it, so the button
    // stays lit for about nine seconds.
    second = 10;
    stopAlarmTimer();
    auto weak = weakSelf();
    timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>&) {
      if (auto s = weak.lock()) s->secondRun();
    });
    if (connectLibrary)
      facade.QLKSendOperation(channel, 1033, 1);
    else
      facade.remoteOperationDeviceInfoCat(channel, 1055, "");
    secondRun();
    return;
  }
  // A second press within the countdown sends the counterpart of the start: 1034 after 1033, or
  // 1068 after 1055.
  stopAlarmTimer();
  if (connectLibrary)
    facade.QLKSendOperation(channel, 1034, 1);
  else
    facade.remoteOperationDeviceInfoCat(channel, 1068, "");
}

void HVVideoViewController::secondRun() {
  // The button returns to normal after its countdown; the device's siren runs its own course.
  if (second-- > 1) return;
  stopAlarmTimer();
  if (alarmBtn) alarmBtn->setSelected(false);
}

// Sets the controls that depend on a running picture. A relay device's pan-tilt and talk buttons
// follow its saved abilities and not `enable`; for the others they follow `enable`.
void HVVideoViewController::changeBtnEnable(bool enable, const std::vector<std::string>& tags) {
  // The manager is shared: while another page shows it, its changes concern that page's device and
  // must not reach these buttons.
  if (managerShownElsewhere()) return;
  if (allConnectViewCManager) selectLocalChannel = allConnectViewCManager->selectedChannel;
  if (realTimeBar)
    if (auto stream = realTimeBar->streamBtn) {
      stream->setHighlighted(!enable);
      stream->setEnabled(enable);
    }
  auto tile = currentTile();
  const std::string number =
      tile ? live::tileField(tile, "deviceGuid") : textOf(safe::objectForKey(deviceModel, "deviceGuid"));
  if (tile && live::tileConstyle(tile) == 3) {
    // With no saved dictionary both abilities read as false, so the two buttons go off.
    const Json::Value caps = defaults().dictionaryForKey("SecondDeviceInfo_" + number);
    const bool ptz = caps.isObject() && flagOf(safe::objectForKey(caps, "bPtzSupport"));
    const bool chat = caps.isObject() && flagOf(safe::objectForKey(caps, "bChatSupport"));
    if (OperationView) {
      OperationView->ptzBtn->setEnabled(ptz);
      OperationView->chatBtn->setEnabled(chat);
    }
    if (landToolBar) {
      landToolBar->changeBtnEnable(chat, {"5"});
      landToolBar->changeBtnEnable(enable, {"1"});
    }
  } else {
    if (OperationView) {
      OperationView->ptzBtn->setEnabled(enable);
      OperationView->chatBtn->setEnabled(enable);
    }
    if (landToolBar) landToolBar->changeBtnEnable(enable, tags);
  }
  if (OperationView) {
    // A shared device ("1") also needs a '1' as the third mark of its rights: "001" allows
    // playback, while "110" and the shorter "11" do not.
    bool playback = enable;
    if (OperationView->permission() == "1") {
      const std::string rights = OperationView->all_switch.value_or("");
      playback = enable && rights.size() > 2 && rights[2] == '1';
    }
    OperationView->playbackBtn->setEnabled(playback);
  }
}

// Prepares the shared manager for this page and takes its views into the page. The record and the
// two delegates are set before setCloudSDKInit, so they are in place for what the manager does in
// it.
void HVVideoViewController::initVideoView() {
  auto& facade = *HVLiveFacade::shared();
  facade.setNbrNWHDelegate(weakSelf());
  facade.setNbrNWTDDelegate(weakSelf());
  allConnectViewCManager = QLKAllConnectViewController::shareAllVideoManageVC();
  allConnectViewCManager->isFishEyePushed = false;
  allConnectViewCManager->isMoreVideo = false;
  allConnectViewCManager->isFishEyePushed = isFishEyePushed;
  allConnectViewCManager->operationVideoDelegate = weakSelf();
  allConnectViewCManager->changeSingleWindowDelgate = weakSelf();
  allConnectViewCManager->deviceModel = live::recordFromDictionary(deviceModel);
  if (videoTest) {
    initZerviaPlaySDK();  // the demonstration player has no tile
    return;
  }
  // During the build the manager's scroll view does not lie in this page yet, which
  // videoTakenByAnotherPage would read as another page having it. The flag keeps
  // managerShownElsewhere false, so calls back into changeBtnEnable or
  // changeSingleWindowNlocalChannel meanwhile are not turned away.
  buildingVideo_ = true;
  allConnectViewCManager->setCloudSDKInit();
  buildingVideo_ = false;
  // A swipe that would turn a masked camera asks the page to explain.
  for (const auto& t : allConnectViewCManager->videosArray)
    if (t) t->ytDelegate = std::static_pointer_cast<HVVideoYTBtnClickDelegate>(self());
  view()->addSubview(allConnectViewCManager->videosScrollView);
  view()->addSubview(allConnectViewCManager->moreVideoView);
  creatYTAlertViews();
  if (auto tile = currentTile()) {
    if (tile->videoBackView) {
      tile->videoBackView->delegate = std::static_pointer_cast<UIScrollViewDelegate>(self());
      tile->videoBackView->setZoomScale(1);
    }
    // The earlier recogniser goes first: with two on the tile, one tap would run tapClicked twice.
    if (tapHidden) tile->removeGestureRecognizer(tapHidden);
    tapHidden = std::make_shared<UITapGestureRecognizer>();
    tapHidden->addTarget(self(), &HVVideoViewController::tapClicked);
    tile->addGestureRecognizer(tapHidden);
  }
  defaults().setFloat(1.0f, live::kCurrentScale);
  getReloadDataDeviceModel(deviceModel);
}

// A ring's call page (door bell, cat-eye) answered over the page builds the manager's tiles for its own device and
// takes the scroll view holding them into its view, and its hang-up disconnects the channel. Shown again, the page
// would keep a black, empty video area whose buttons act on the other device's dead tile, with nothing to tap to
// connect again. The manager's scroll view lying outside this page tells it.
bool HVVideoViewController::videoTakenByAnotherPage() {
  // With no manager, no scroll view or no loaded view there is nothing to compare, and the answer
  // is no.
  if (!allConnectViewCManager || !allConnectViewCManager->videosScrollView || !isViewLoaded()) return false;
  return allConnectViewCManager->videosScrollView->superview() != view();
}

bool HVVideoViewController::managerShownElsewhere() { return !buildingVideo_ && videoTakenByAnotherPage(); }

void HVVideoViewController::buildVideoAgain() {
  // The scroll views the page held are the manager's old ones, empty now; the turn arrows are made again.
  for (const auto& v : std::vector(view()->subviews())) {
    // The loop walks a copy, because removeFromSuperview changes the list it came from. Tags 801
    // to 804 and 901 to 904 go too: initVideoView calls creatYTAlertViews again, and the old set
    // would be left beside the new.
    const long tag = v->tag();
    if (v->accessibilityIdentifier() == "videosScrollView" || v->accessibilityIdentifier() == "moreVideoView" ||
        (tag >= 801 && tag <= 804) || (tag >= 901 && tag <= 904))
      v->removeFromSuperview();
  }
  initVideoView();
  // At the back, where the load put them: the tool bar lies over the picture's lower edge.
  if (allConnectViewCManager) {
    // The later call wins the lowest place: videosScrollView ends at the very back, with
    // moreVideoView just above it and the page's other views over both.
    if (allConnectViewCManager->moreVideoView) view()->sendSubviewToBack(allConnectViewCManager->moreVideoView);
    if (allConnectViewCManager->videosScrollView) view()->sendSubviewToBack(allConnectViewCManager->videosScrollView);
  }
}

void HVVideoViewController::initToolBar() {
  // Over the lower edge of the picture (the demonstration player's when there is no tile).
  const double h = live::shortSide() * 120 / 720;
  // Without a tile the picture is taken as 720 to 488. A width of 360 gives 244; with a short side
  // of 360 the bar is 60 high, so it starts at 184 and ends with the picture.
  double videoHeight = width * 488.0 / 720.0;
  if (auto tile = currentTile()) videoHeight = tile->frame().size.height;
  const std::string number = textOf(safe::objectForKey(deviceModel, "deviceGuid"));
  realTimeBar = HVRealTimeVideoToolBar::initWithFrame(CGRectMake(0, videoHeight - h, width, h),
                                                      number.substr(0, number.empty() ? 0 : 1), nullptr, true);
  // The mask button is there but hidden until the page learns the device has the mask.
  if (realTimeBar->privacyHideBtn) realTimeBar->privacyHideBtn->setHidden(true);
  view()->addSubview(realTimeBar);
  realTimeBar->videoTest = videoTest;
  realTimeBar->operationVC = weakSelf();
  realTimeBar->all_switch = textOf(safe::objectForKey(deviceModel, "all_switch"));
  realTimeBar->setPermission(permission);
  realTimeBar->selectLocalChannel = 1;
  TwinkleView::sharedInstance()->hide();
}

void HVVideoViewController::initToolBarForLand() {
  // The landscape bars wait hidden until the interface turns.
  widthForIphoneX1 = live::screenMode(1125, 2436) ? 44 : 0;
  // On that screen 44 points are kept free at either end. With height 812 the bars start at 44 and
  // are 812 - 88 = 724 wide, ending at 768.
  widthForIphoneX2 = live::screenMode(1125, 2436) ? 88 : 0;
  navBar = HVLandscapeNavBarView::initWithFrame(CGRectMake(widthForIphoneX1, 0, height - widthForIphoneX2, 70));
  navBar->landscapeVC = weakSelf();
  navBar->setHidden(true);
  // The title strip takes no touches, so a tap on it goes to what lies beneath.
  navBar->setUserInteractionEnabled(false);
  const std::string name = textOf(safe::objectForKey(deviceModel, "deviceName"));
  navBar->setTitleWithString(name.empty() ? textOf(safe::objectForKey(deviceModel, "deviceGuid")) : name);
  view()->addSubview(navBar);
  landBackBtn = std::make_shared<UIButton>(CGRectMake(widthForIphoneX1 + 20, 20, 30, 30), UIButtonTypeCustom);
  landBackBtn->setImage(UIImage::imageNamed("btn-land-back-n"), UIControlStateNormal);
  landBackBtn->setImage(UIImage::imageNamed("btn-land-back-h"), UIControlStateHighlighted);
  landBackBtn->setAccessibilityIdentifier("landBackBtn");
  landBackBtn->setHidden(true);
  landBackBtn->addTarget(self(), &HVVideoViewController::backBtnClicked, UIControlEventTouchUpInside);
  view()->addSubview(landBackBtn);
  // At the lower edge of the turned screen: with a short side of 375 the bar runs from 285 to 375.
  landToolBar = HVRealVideoLandToolBar::initWithFrame(
      CGRectMake(widthForIphoneX1, width - 90, height - widthForIphoneX2, 90), true);
  // The mask switch shows once the device says it has the mask.
  if (landToolBar->privacyHideLandBtn) landToolBar->privacyHideLandBtn->setHidden(true);
  landToolBar->videoVC = weakSelf();
  landToolBar->videoTest = videoTest;
  landToolBar->selectLocalChannel = selectLocalChannel;
  landToolBar->all_switch = textOf(safe::objectForKey(deviceModel, "all_switch"));
  landToolBar->setPermission(permission);
  landToolBar->deviceModel = live::recordFromDictionary(deviceModel);
  landToolBar->delegate = std::static_pointer_cast<HVRealVideoLandClickDelegate>(self());
  landToolBar->delegateVC = weakSelf();
  landToolBar->connectStyle = live::smallIntegerOf(safe::objectForKey(deviceModel, "constyle"));
  landToolBar->setHidden(true);
  view()->addSubview(landToolBar);
  initCatLandToolBar(landToolBar->frame());
}

// Runs on the first showing and on each return, so its steps must bear repeating: it puts the
// layout back, rebuilds the video area if another page took it, and then names this page again for
// the picture and the library's roles.
void HVVideoViewController::viewWillAppear(bool animated) {
  defaults().setBool(true, live::kDelGusterBack);
  showAdBanner = defaults().boolForKey(live::kBoolShowBannerAd);
  if (!showAdBanner && bannerView) {
    // Adverts went off: the banner goes and the panel takes its room.
    clickRemoveAd();
    if (OperationView && realTimeBar) {
      // The panel starts right below the bar and fills the rest, less 34 points on a notched
      // screen: with a view 700 high and a bar ending at 244 it is 700 - 244 - 34 = 422 high.
      const double top = realTimeBar->frame().origin.y + realTimeBar->frame().size.height;
      CGRect f = OperationView->frame();
      f.origin.y = top;
      f.size.height = view()->bounds().size.height - top - (live::notchedScreen() ? 34 : 0);
      OperationView->setFrame(f);
    }
  }
  if (!landView) {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
    // A landscape playback page lends itself this page's tile, whose taps toggle these bars while the page lies
    // covered in portrait: shown again in portrait, the page keeps its landscape bars away.
    for (const auto& bar :
         {std::static_pointer_cast<UIView>(navBar), std::static_pointer_cast<UIView>(landBackBtn),
          std::static_pointer_cast<UIView>(landToolBar), std::static_pointer_cast<UIView>(catLandToolBar)})
      if (bar) bar->setHidden(true);
  }
  reachMoreCon = false;
  // Back from the Wi-Fi configuration: the page follows the application's trips to the background again.
  keyConfig = false;
  if (isFishEyePush && !videoTest) {
    // Back from a fisheye view point: the video view is built again and the view points come back. The view
    // point's page took the manager's picture; the one this page held goes, as after a ring's page.
    buildVideoAgain();
    isFishEyePush = false;
    if (auto tile = currentTile(); tile && allConnectViewCManager) {
      allConnectViewCManager->addFisheyeView(tile, true);
      // Copied first because removal changes the tile's list. The recognisers on the tile, with
      // the tap that buildVideoAgain has just added, make way for the fisheye ones set below.
      for (const auto& r : std::vector(tile->gestureRecognizers())) tile->removeGestureRecognizer(r);
      if (fishEyeAddBtn && fishEyeAddBtn->isSelected()) {
        allConnectViewCManager->addMoveFisheyeView(tile, allConnectViewCManager->getMoveFisheyeViewRegion().empty()
                                                             ? "0.5-0.5"
                                                             : allConnectViewCManager->getMoveFisheyeViewRegion());
        allConnectViewCManager->addMoveTapGestureRecognizer(tile);
      } else {
        allConnectViewCManager->resetOneTapGestureRecognizer(tile);
      }
    }
  } else if (!videoTest && videoTakenByAnotherPage()) {
    buildVideoAgain();
  }
  BaseViewController::viewWillAppear(animated);
  // Keeps the screen from going dark while the page shows; viewWillDisappear lets it again.
  UIApplication::sharedApplication().idleTimerDisabled = true;
  auto tile = currentTile();
  if (allConnectViewCManager && allConnectViewCManager->moreVideoView &&
      allConnectViewCManager->moreVideoView->isHidden()) {
    if (tile && tile->videoBackView) {
      tile->videoBackView->delegate = std::static_pointer_cast<UIScrollViewDelegate>(self());
      tile->videoBackView->scrollEnabled = true;
      tile->videoBackView->setZoomScale(1);
      tile->videoBackView->maximumZoomScale = 1;
    }
    callBackTime = 0;
    isShow = true;
    auto& facade = *HVLiveFacade::shared();
    if (tile) facade.setVideoView(tile->videoView, selectLocalChannel);
    // A page shown over this one may have named itself for these roles, and the answers would go
    // on to it.
    facade.setNbrNWHDelegate(weakSelf());
    facade.setNbrNWTDDelegate(weakSelf());
    if (tile) {
      if (tapHidden) tile->removeGestureRecognizer(tapHidden);
      tapHidden = std::make_shared<UITapGestureRecognizer>();
      tapHidden->addTarget(self(), &HVVideoViewController::tapClicked);
      tile->addGestureRecognizer(tapHidden);
    }
    if (auto app = AppDelegate::shared()) app->hiddenAlarmTip();
    defaults().setBool(true, live::kCreatHVVideo);
    NSNotificationCenter::defaultCenter().postNotificationName(live::kCloseAlarmView);
    defaults().setFloat(1.0f, live::kCurrentScale);
    ++showCnt;
    // From the second showing on, a constyle 1 tile shows the buffering text once if kShowHold was
    // set meanwhile; the flag is cleared so the next return does not repeat it.
    if (tile && live::tileConstyle(tile) == 1 && showCnt >= 2 && defaults().boolForKey(live::kShowHold)) {
      defaults().setBool(false, live::kShowHold);
      tile->changeStatusLabel(NSLocalizedString("connectResultInfo_buffer"));
    }
    if (captureShareView) captureShareView->removeFromSuperview();
    captureShareView.reset();
    if (isDirect) defaults().setObject(textOf(safe::objectForKey(deviceModel, "deviceGuid")), live::kDirectDeviceGuid);
    // Registered on each appearance; the earlier registration goes first so one post is handled once.
    auto& center = NSNotificationCenter::defaultCenter();
    center.removeObserver(this, live::kChangeTalkButtonStatus);
    center.addObserver(self(), &HVVideoViewController::changeTalkButtonStatus, live::kChangeTalkButtonStatus);
    if (tile && live::tileField(tile, "constyle") == "3") facade.setVTLSETDEVICEDelegate(weakSelf());
  }
  if (tile && tile->videoStatus == 3) getShowCloudView();
  // The mask view comes back on the tile after a visit to playback that set this flag, if the mask
  // is still on; the flag is spent either way.
  if (privacyPushToPlayback) {
    privacyPushToPlayback = false;
    if (tile && tile->isPrivacyHideOpen) tile->showPrivacyHideView();
  }
  catchUpOnAMissedReturn();
}

// A post without "TalkButtonStatus" counts as hide. The button is moved to the front or the back
// of its parent along with its visibility.
void HVVideoViewController::changeTalkButtonStatus(const NSNotification& notification) {
  if (!talkButton) return;
  const bool shown = safe::boolean(notification.userInfo, "TalkButtonStatus").value_or(false);
  talkButton->setHidden(!shown);
  if (auto parent = talkButton->superview())
    shown ? parent->bringSubviewToFront(talkButton) : parent->sendSubviewToBack(talkButton);
}

void HVVideoViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  if (defaults().boolForKey("gotoSettingFromLanch")) {
    live::orientationNotificationsOn();
    setControllerOrientation(1);
    defaults().setBool(false, "gotoSettingFromLanch");
    defaults().synchronize();
  }
  if (needLand || defaults().boolForKey(live::kHVLand)) {
    setControllerOrientation(1);
    // The turn back can be refused (the page holds its turns off once it went to the background while a
    // landscape page stood over it): the page then keeps the layout of the window it stands in, as laid out
    // for landscape inside an upright window its picture and bars would run past the window's edge.
    if (UIScreen::isInterfaceLandscape())
      willRotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft, 0.3);
    else if (landView)
      willRotateToInterfaceOrientation(UIInterfaceOrientationPortrait, 0);
    needLand = false;
  }
}

void HVVideoViewController::viewWillDisappear(bool animated) {
  UIApplication::sharedApplication().idleTimerDisabled = false;
  defaults().setBool(false, live::kDelGusterBack);
  BaseViewController::viewWillDisappear(animated);
  removeTipView();
  if (captureShareView) captureShareView->removeFromSuperview();
  captureShareView.reset();
  isShow = false;
  if (landToolBar) landToolBar->setHidden(true);
  if (catLandToolBar) catLandToolBar->setHidden(true);
  if (blackBackView) blackBackView->setHidden(true);
  ProgressHUD::dismiss();
  hideAlerts();
  // The device chooser and its dimmer lie on the window, over every page: covered (a ring's page) or left, this
  // page takes them along, or they would stay over the next page, and once this page is gone nothing would
  // close them.
  if (isShowAddChannelView) endSelectChannel();
  if (CloudAdView) closeCloudAD();  // on the window too, and it holds the turns off while it is up
  // A landscape snapshot's picture lies on the tile for three seconds: a playback page that borrows the tile
  // within them would show it over its own tools.
  dropShareImageView();
  if (videoTest)
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
  // Closed while turned (by its back, a lost connection or another screen's pop), the page cannot turn back
  // itself once its leave has begun: the stack it leaves gets back the bar and the status bar that landscape hid.
  auto nav = navigationController();
  // A page that is merely covered is still in the stack's list, while one being popped is not.
  // Just the second gives the bars back to the stack below.
  const bool leaving = nav && std::find(nav->viewControllers().begin(), nav->viewControllers().end(), self()) ==
                                  nav->viewControllers().end();
  if (leaving && landView && !videoTest) {
    nav->setNavigationBarHidden(false);
    UIApplication::sharedApplication().statusBarHidden = false;
  }
}

void HVVideoViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  if (helperView) helperView->removeFromSuperview();
  helperView.reset();
  if (blackBackView) blackBackView->removeFromSuperview();
  blackBackView.reset();
}

bool HVVideoViewController::shouldAutorotate() const {
  if (videoTest) return true;
  // A card on the window (the page's own alerts, the lock operator's tip and PIN prompt) is laid out for the window
  // as it lay when it came, and is not laid out again: the page does not turn under it. The device's turns are held
  // while such a card shows, but whatever else lets them come again meanwhile turned the page under the card, which
  // was then cut at the window's edge.
  if (auto w = UIApplication::sharedApplication().keyWindow())
    for (const auto& v : w->subviews())
      if (auto card = std::dynamic_pointer_cast<QLAlertView>(v); card && card->isOnShowing()) return false;
  // No turn while the manager is between two window layouts: both flags have to be set, the same
  // test changeScreenWindow makes before it opens the chooser.
  if (allConnectViewCManager && !(allConnectViewCManager->isChangeSingle && allConnectViewCManager->isChnageMore))
    return false;
  return autoLand;
}

// A mask of UIKit orientation bits: 2 (portrait) + 8 and 16 (the two landscapes) = 26; 4, upside
// down, is left out.
unsigned HVVideoViewController::supportedInterfaceOrientations() const { return 26; }

// Writes empty texts instead of removing the keys. The switch type becomes "-1", apart from the
// "1" and "0" that ConnectMessageCallBackMath stores for the TURN and P2P routes.
void HVVideoViewController::clearDate() {
  for (const char* k : {"startTime", live::kSucTime, "OFrameTime", "IFrameTime", live::kStatus, live::kErrorCode})
    defaults().setObject("", k);
  defaults().setObject("-1", live::kSwitchType);
}

// Lets go of what the page registered for. The role setters clear a role without asking whether
// this page holds it, so this has to run before the next page names itself; popVC calls it first,
// ahead of the pop.
void HVVideoViewController::setReleaseObject() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  stopTimer();
  stopAlarmTimer();
  auto& facade = *HVLiveFacade::shared();
  facade.setNbrNWTDDelegate({});
  facade.setVTLSETDEVICEDelegate({});
  facade.setQlkAudioDelegate({});
  facade.setNbrNWHDelegate({});
  facade.setQlkVideoDelegate({});
}

// ---- connection results ----

void HVVideoViewController::stopAlarmTimer() {
  if (!timer) return;
  timer->invalidate();
  timer.reset();
}

void HVVideoViewController::hideAlerts() {
  for (auto* a : {&alertConfirm, &alertConfirmChange, &alertModified, &privacyHideAlert, &videoCardAlert})
    if (*a) (*a)->hide();
  // The lock operator's tip and PIN prompt lie on the window for this page: they leave with it.
  if (lockHandedOver) {
    // Cleared along with the prompts, so a later call leaves the lock operator alone until the
    // page has handed over to it again.
    lockHandedOver = false;
    HVLiveLockPort::current()->closePrompts();
  }
}

// Brings the page back on top after its connection ended under another page. Alerts go even where
// kDisconnectNoBack then keeps the pages above in place.
void HVVideoViewController::returnToScreen() {
  auto nav = navigationController();
  if (!nav || nav->topViewController() == shared_from_this()) return;
  hideAlerts();
  if (defaults().boolForKey(live::kDisconnectNoBack)) return;
  popPagesAbove(nav);
}

// Pops the pages above and closes the alerts they left on the window. The list is taken before the
// pop, and its shared references also keep those pages alive: an alert holds its owner weakly, so
// a freed page could not be matched any more. For a stack of list, live, settings, `above` holds
// settings if that page takes alert answers.
void HVVideoViewController::popPagesAbove(const std::shared_ptr<UINavigationController>& nav) {
  std::vector<std::shared_ptr<QLAlertViewDelegate>> above;
  bool past = false;
  for (const auto& page : nav->viewControllers()) {
    if (past)
      if (auto d = std::dynamic_pointer_cast<QLAlertViewDelegate>(page)) above.push_back(d);
    past = past || page == shared_from_this();
  }
  nav->popToViewController(shared_from_this(), false);
  auto window = UIApplication::sharedApplication().keyWindow();
  if (!window || above.empty()) return;
  const auto views = window->subviews();  // a hide may change the window's list
  for (const auto& v : views) {
    auto alert = std::dynamic_pointer_cast<QLAlertView>(v);
    if (!alert || !alert->isOnShowing()) continue;
    const auto owner = alert->delegate.lock();
    if (owner && std::find(above.begin(), above.end(), owner) != above.end()) alert->hide();
  }
}

void HVVideoViewController::failureText(const std::shared_ptr<HVVideoView>& tile, const std::string& key) {
  tile->showSingleLabel(NSLocalizedString(key));
  ProgressHUD::dismiss();
}

void HVVideoViewController::ConnectMessageCallBackMath(const std::string& message, int localChannel, int type) {
  if (handedToMain([=](HVVideoViewController& s) { s.ConnectMessageCallBackMath(message, localChannel, type); }))
    return;
  // Flags and settings change here, in the order the results come; every view step is queued to the main loop.
  auto tile = getCurrentVideoView(localChannel);
  if (!tile) return;
  defaults().setBool(false, live::kJustUserInLandVC);
  auto& facade = *HVLiveFacade::shared();
  // Type 1 is the success; with another result the picture is taken down before the texts are
  // chosen.
  if (type != 1) {
    tile->isShowVideoView = 1;
    facade.hiddenOpenGLView(localChannel);
  }
  // Whether the disconnection that comes is wanted (a restart or a reset sent from the settings): read before the
  // fisheye hand-over clears the request, or an own fisheye camera's page would never leave after it and wait on
  // behind "Connecting video…" for a connection that nothing makes again.
  const bool wantedBack = defaults().boolForKey(live::kNeedBack);
  fisheyeHandOver(tile, type);
  auto weak = weakSelf();
  // Two families part here: constyle 1 handles its result types in the switch, the others go on to
  // classicResult. The same number can mean different things: 8 shows a failure text for constyle
  // 1, but "connecting" for a classic device.
  if (live::tileConstyle(tile) == 1) {
    switch (type) {
      case 1:
        if (defaults().boolForKey(live::kIsDirect)) {
          facade.setNbrNWTDDelegate(weak);
          // The device's clock, set from the phone's: date and time joined by a hyphen.
          std::time_t now = std::time_t(tv::defaultClock().nowUs() / 1000000);
          // The clock counts microseconds, so the division above gives whole seconds. localtime_r
          // fills this local struct instead of shared storage; the formatted text has 19
          // characters and fits the 32 bytes.
          std::tm local{};
          localtime_r(&now, &local);
          char clock[32];
          std::strftime(clock, sizeof clock, "%Y-%m-%d-%H:%M:%S", &local);
          facade.QLKSendOperationText(localChannel, 1036, clock, 1, live::tileField(tile, "deviceGuid"),
                                      live::tileField(tile, "deviceUsername"), live::tileField(tile, "devicePassword"));
        }
        isOffLine = false;
        streamNeedDisConnect = true;
        defaults().setBool(true, live::kJustUserInLandVC);
        defaults().setBool(false, live::kRefreshToLink);
        // Success leaves through here: connectedSteps sets the tile up, and the buffering text
        // stays until OutVideoFrameDataCallBack reports a picture.
        onMain([weak, tile, message] {
          auto s = weak.lock();
          if (!s) return;
          s->connectedSteps(tile, false, message);
          tile->changeStatusLabel(NSLocalizedString("connectResultInfo_buffer"));
        });
        return;
      case 2:
      case 4:
      case 6:
      case 8:
      case 9:
      case 11:
      case 12:
      case 13:
      case 14:
      case 15:
        isDataBack = false;
        streamNeedDisConnect = false;
        tile->videoStatus = 1;
        break;
      case 10:
        tile->videoStatus = 1;
        break;
      default:
        return;
    }
    onMain([weak, tile, type, localChannel, wantedBack] {
      if (auto s = weak.lock()) s->connectLibraryResult(tile, type, localChannel, wantedBack);
    });
    return;
  }
  if (!message.empty() && defaults().boolForKey(live::kLogDebug))
    onMain([message] { ProgressHUD::showSuccess("视频连接方式:" + message); });
  // The route is told by the exact text: "(TURN)" stores "1", "(P2P)" stores "0", and a different
  // message leaves the stored value as it was.
  if (message == "(TURN)") {
    defaults().setObject("1", live::kSwitchType);
    defaults().synchronize();
    tile->videoConnectType = 1;
  } else if (message == "(P2P)") {
    defaults().setObject("0", live::kSwitchType);
    defaults().synchronize();
    p2pConnectSuccessVideo(tile);
  }
  onMain([weak, tile, type, message, localChannel, wantedBack] {
    if (auto s = weak.lock()) s->classicResult(tile, type, message, localChannel, wantedBack);
  });
}

// Common end of a successful connection. classicPath marks the devices whose label, picture and
// success time are set here; the connect-library caller sets its label itself.
void HVVideoViewController::connectedSteps(const std::shared_ptr<HVVideoView>& tile, bool classicPath,
                                           const std::string& message) {
  (void)message;
  tile->videoStatus = 3;
  tile->isShowVideoView = 2;
  const Json::Value d = live::tileRecord(tile);
  const std::string password = textOf(safe::objectForKey(d, "devicePassword"));
  const bool needShowAp = flagOf(safe::objectForKey(d, "isNeedShowAp"));
  // A device to be remembered from its access point is written down under its number, so
  // connecting again replaces its entry. modifyDeviceInfoSuccessCallBack writes the same form when
  // the password changes.
  if (needShowAp && !password.empty()) {
    // The password itself stays out of the settings file (the secure store keeps remembered passwords).
    Json::Value dict = defaults().dictionaryForKey(live::kApDeviceDic);
    if (!dict.isObject()) dict = Json::Value(Json::objectValue);
    Json::Value entry(Json::objectValue);
    entry["deviceGuid"] = textOf(safe::objectForKey(d, "deviceGuid"));
    entry["deviceUsername"] = textOf(safe::objectForKey(d, "deviceUsername"));
    entry["constyle"] = textOf(safe::objectForKey(d, "constyle"));
    dict[textOf(d["deviceGuid"])] = entry;
    tv::SecureStore::setPassword(password, live::kApDeviceDic, textOf(safe::objectForKey(d, "deviceGuid")));
    defaults().setObject(dict, live::kApDeviceDic);
    defaults().synchronize();
  }
  if (classicPath) {
    tile->changeStatusLabel(NSLocalizedString("connectResultInfo_buffer"));
    if (tile->videoView) tile->videoView->setHidden(false);
    defaults().setDouble(double(tv::defaultClock().nowUs() / 1000000), live::kSucTime);
    defaults().setObject("1", live::kStatus);
    defaults().synchronize();
  }
  if (!defaults().boolForKey(live::kHVLand)) autoLand = true;
  const bool own = integerOf(safe::objectForKey(d, "permission")) == 0;
  const bool singleShown = allConnectViewCManager && allConnectViewCManager->videosScrollView &&
                           !allConnectViewCManager->videosScrollView->isHidden();
  // An own device still on "admin" with no password must get one. With a single picture the prompt
  // comes now; over the grid the tile is just marked, and changeSingleWindowNlocalChannel prompts
  // when it is shown alone. The cloud view waits for that change too, hence needrRegetCloudShow
  // and the early return.
  if (own && password.empty() && textOf(safe::objectForKey(d, "deviceUsername")) == "admin") {
    if (!singleShown) {
      tile->isModifyPassWord = true;
    } else {
      tile->isModifyPassWord = false;
      autoLand = false;
      needrRegetCloudShow = true;
      showModifiedAlert();
    }
    return;
  }
  if (textOf(safe::objectForKey(d, "cloudStorage")) == "1") tile->isFountionCloudTip = !singleShown;
}

// View side of a constyle 1 result, on the main loop; ConnectMessageCallBackMath has already set
// videoStatus and, for most types, the stream flags. wantedBack was read there, before the request
// could be cleared.
void HVVideoViewController::connectLibraryResult(const std::shared_ptr<HVVideoView>& tile, int type, int localChannel,
                                                 bool wantedBack) {
  (void)localChannel;
  switch (type) {
    case 2:
      if (isDirect) {
        stopAlarmTimer();
        return;
      }
      // When the user is already leaving, no pages are popped on top of that.
      if (backClickState)
        stopAlarmTimer();
      else
        returnToScreen();
      if (wantedBack) {
        stopAlarmTimer();
        disconnectSuccess();
      }
      tile->changeStatusLabel(NSLocalizedString("video_connecting"));
      return;
    case 4:
    case 9:
    case 11:
      failureText(tile, "connectResultInfo_4");
      return;
    case 6:
      stopAlarmTimer();
      returnToScreen();
      // Takes the place of the 1 that ConnectMessageCallBackMath set for this type.
      tile->videoStatus = 4;
      backClickState = false;
      releaseRecordAndAudioNlocalChannel(selectLocalChannel);
      failureText(tile, "connectResultInfo_6");
      return;
    case 8:
      failureText(tile, "connectErr30");
      return;
    case 10:
      failureText(tile, "connectErr20");
      if (isDirect) showPwdConfirmView(tile);
      return;
    case 12:
      failureText(tile, "HVNetError205");
      return;
    case 13:
      returnToScreen();
      tile->videoStatus = 4;
      backClickState = false;
      failureText(tile, "device_online_false");
      return;
    case 14:
      failureText(tile, "wakeUpDeviceTimeout");
      return;
    case 15:
      failureText(tile, "connectErr29");
      return;
    default:
      return;
  }
}

// View side of a result from a classic or relay device. A relay device's own error numbers are
// dealt with first and leave early; the switch below then serves what the two kinds share, and the
// relay numbers 25, 26 and 50.
void HVVideoViewController::classicResult(const std::shared_ptr<HVVideoView>& tile, int type,
                                          const std::string& message, int localChannel, bool wantedBack) {
  // The tile's channel as text is the key in p2pChangeConnectDic, for example "1". A true entry
  // says that the drop now reported belongs to a change of connection, so the page connects again
  // instead of giving up; a missing entry reads as false.
  const std::string mark = std::to_string(tile->nLocalChannelNumber);
  const Json::Value& mode = safe::objectForKey(p2pChangeConnectDic, mark);
  const bool switching = mode.isBool() && safe::boolean(mode).value_or(false);
  if (!isEnterBackGround) tile->changeConnectionStatue(type);
  defaults().setObject(std::to_string(type), live::kErrorCode);
  defaults().synchronize();
  const bool relay = live::tileField(tile, "constyle") == "3";
  if (relay && type != 1 && type != 2 && type != 25 && type != 26 && type != 50) {
    if (type > 53) return;
    std::string key;
    // Type 17 gives "VTLconnectErr17" and type 4 has a text of its own. Type 5 has none and leaves
    // before videoStatus is touched.
    if ((type >= 16 && type <= 24) || (type >= 27 && type <= 49) || type == 51 || type == 53)
      key = "VTLconnectErr" + std::to_string(type);
    else if (type == 4)
      key = "connectResultInfo_4";
    else
      return;
    tile->videoStatus = 1;
    defaults().setObject("0", live::kStatus);
    defaults().synchronize();
    tile->secondShowConnectERR(key);
    return;
  }
  // Shared by types 2, 7 and 9. The order counts: the state is reset first, a connection being
  // changed is started again, pages above are popped if the settings allow it, and a wanted
  // disconnection is finished last.
  auto endOfConnection = [&] {
    tile->videoStatus = 1;
    defaults().setObject("0", live::kStatus);
    defaults().synchronize();
    if (switching && !backClickState) {
      // Removed before connecting again, so that a later plain drop is not taken for part of the
      // same change.
      safe::safe_removeObjectForKey(p2pChangeConnectDic, mark);
      reconnectVideoView(tile);
    }
    auto nav = navigationController();
    if (nav && nav->topViewController() != shared_from_this() && needBackToSelf &&
        defaults().boolForKey(live::kNeedBackToSelf))
      returnToScreen();
    if (wantedBack) closeAlterViewAllDic();
  };
  switch (type) {
    case 1: {
      if (!message.empty() && live::tileConstyle(tile) == 3) {
        const Json::Value parsed = safe::parseObject(message).value_or(Json::Value());
        const long streams = integerOf(safe::objectForKey(parsed, "sub_stream_num"));
        // Two sub-streams make a device of two qualities; any other count (or none) reads as three.
        tile->secondStreamNumber = streams == 2 ? 2 : 3;
        // A relay connection starts out shown as LD: 3 is LD in qualityKey, and
        // operationStreamView reads it back as the chooser's current entry.
        realTimeBar->streamLable->setText(NSLocalizedString("LD"));
        defaults().setInteger(3, live::kSecondCurrentStream);
        defaults().synchronize();
      }
      connectedSteps(tile, true, message);
      return;
    }
    case 2:
      tile->changeStatusLabel(NSLocalizedString("video_connecting"));
      endOfConnection();
      return;
    case 7:
    case 9:
      endOfConnection();
      return;
    case 4: {
      tile->videoStatus = 1;
      tile->showConnectERR(message);
      // The message carries the reason as a number; a text that is not one gives -1. Reason 19 on
      // an own, direct device brings the login prompt, as long as showChangePWDTip is still set.
      const long index = integerOfText(message, -1);
      const std::string text = connectFailureText(index);
      if (!text.empty()) defaults().setObject(text, live::kErrorInfo);
      defaults().synchronize();
      if (index == 19 && integerOf(safe::objectForKey(live::tileRecord(tile), "permission")) == 0 && showChangePWDTip &&
          isDirect)
        showPwdConfirmView(tile);
      return;
    }
    case 6:
    case 26:
    case 50:
      // A lost connection. Unless the user is leaving, the page connects again if a change was
      // under way and comes back on top; the picture is hidden last.
      tile->videoStatus = 1;
      releaseRecordAndAudioNlocalChannel(selectLocalChannel);
      defaults().setObject("0", live::kStatus);
      defaults().synchronize();
      if (live::tileConstyle(tile) == 3) tile->secondShowConnectERR("VTLconnectErr" + std::to_string(type));
      if (switching && !backClickState) {
        safe::safe_removeObjectForKey(p2pChangeConnectDic, mark);
        reconnectVideoView(tile);
      }
      if (!backClickState) returnToScreen();
      HVLiveFacade::shared()->hiddenOpenGLView(localChannel);
      return;
    case 8:
      ProgressHUD::dismiss();
      tile->changeStatusLabel(NSLocalizedString("video_connecting"));
      return;
    case 10:
      defaults().setObject("0", live::kStatus);
      defaults().synchronize();
      return;
    case 11:
      reachMoreCon = true;
      defaults().setObject("0", live::kStatus);
      defaults().synchronize();
      return;
    case 25:
      failureText(tile, "connectErr20");
      if (isDirect) showPwdConfirmView(tile);
      return;
    default:
      return;
  }
}

// Leaves the page for good. Roles and observers are released first, so a result that comes during
// the pop finds no page listening. The alerts have to be closed here because they lie on the
// window and would outstay the page.
void HVVideoViewController::popVC() {
  setReleaseObject();
  setControllerOrientation(0);
  ProgressHUD::dismiss();
  hideAlerts();
  auto nav = navigationController();
  if (!nav) return;
  if (isDirect || isConfigWifi)
    nav->popToRootViewControllerAnimated(false);
  else
    nav->popViewControllerAnimated(false);
}

// ---- stream start, parameters, thumbnail ----

void HVVideoViewController::sendStreamInfoChannel(int n) {
  // Starts the questions to a device, and may be called off the main thread. What is asked depends
  // on the device: constyle 1 gets operation 1001, a device whose text-chat channel has answered
  // is asked for its details at once, a relay device is asked by VTLGetDeviceInfo, and a classic
  // one has the channel opened with command 80 first.
  if (handedToMain([=](HVVideoViewController& s) { s.sendStreamInfoChannel(n); })) return;
  auto tile = getCurrentVideoView(n);
  if (!tile) return;
  auto facade = HVLiveFacade::shared();
  auto weak = weakSelf();
  const long style = live::tileConstyle(tile);
  const bool relay = live::tileField(tile, "constyle") == "3";
  const std::string user = live::tileField(tile, "deviceUsername"), password = live::tileField(tile, "devicePassword");
  // Each request runs on a worker of its own: the facade's sends may block on the device.
  if (style == 1) {
    facade->setNbrNWTDDelegate(weak);
    needSceneCapture = true;
    // The block holds the facade itself and not the page, so it can finish after the page has
    // gone.
    dispatch_async(dispatch_get_global_queue(0, 0), [facade, n] { facade->QLKSendOperation(n, 1001, 0); });
    tile->videoStatus = 3;
  } else if (tile->isReqTextChatBack) {
    // isReqTextChatBack was set by RequestTextChatStatusCallBack, so the channel need not be
    // opened again.
    askDeviceDetails(n, relay, user, password);
  } else {
    facade->setNbrNWTDDelegate(weak);
    facade->setNbrNWHDelegate(weak);
    if (relay) {
      // The relay library answers the question on the asking thread, waiting up to its time-out (5 s over a
      // connection that drops meanwhile): asked on the main loop, it froze the page. The page is named the listener
      // here, on the main loop: named from the pooled queue, a late block would put it over a page opened since.
      facade->setVTLSETDEVICEDelegate(weak);
      dispatch_async(dispatch_get_global_queue(0, 0),
                     [facade, n, user, password] { facade->VTLGetDeviceInfo(n, user, password); });
    } else {
      // The answer comes back as RequestTextChatStatusCallBack, which then asks for the details.
      onMain([facade, n] { facade->RemoteOperationSendDataToDeviceCommand(n, 80); });
    }
    tile->videoStatus = 3;
  }
  sceneCaptureChannel(n);
}

void HVVideoViewController::RequestTextChatStatusCallBack(int n, int status) {
  if (handedToMain([=](HVVideoViewController& s) { s.RequestTextChatStatusCallBack(n, status); })) return;
  (void)status;
  auto tile = getCurrentVideoView(n);
  if (!tile) return;
  auto facade = HVLiveFacade::shared();
  auto more = allConnectViewCManager ? allConnectViewCManager->moreVideoView : nullptr;
  // Nine and sixteen windows take key frames only; one and four the full stream.
  if (more && !more->isHidden()) facade->RemoteOperationSendDataToDevicenLocalChannel(n, currentWindowNumber > 4);
  // Remembered on the tile, so the next sendStreamInfoChannel goes straight to the details.
  tile->isReqTextChatBack = true;
  const bool relay = live::tileField(tile, "constyle") == "3";
  const std::string user = live::tileField(tile, "deviceUsername"), password = live::tileField(tile, "devicePassword");
  askDeviceDetails(n, relay, user, password);
}

// Relay devices answer to the VTL listener, the others to the text-data listener, so the role that
// is named has to match the question sent.
void HVVideoViewController::askDeviceDetails(int n, bool relay, const std::string& user, const std::string& password) {
  auto facade = HVLiveFacade::shared();
  // The page is named the listener here, on the main loop, and only the question leaves: named from the pooled
  // queue, a late block would put this page over the listener of a page opened since, which would never hear its own.
  if (relay)
    facade->setVTLSETDEVICEDelegate(weakSelf());
  else
    facade->setNbrNWTDDelegate(weakSelf());
  dispatch_async(dispatch_get_global_queue(0, 0), [facade, relay, n, user, password] {
    if (relay)
      facade->VTLGetDeviceInfo(n, user, password);
    else
      facade->getBasicInfoRemoteOperation(n, 1027);
  });
}

void HVVideoViewController::sceneCaptureChannel(int n) {
  HVLiveFacade::shared()->RemoteOperationSendDataToDevice(n, 8, -1);
}

// Saves a captured picture under the device's number. The tile is looked up inside the queued
// block, so a channel that has lost its tile by then is passed over.
void HVVideoViewController::sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int n) {
  auto weak = weakSelf();
  onMain([weak, image, n] {
    auto s = weak.lock();
    auto tile = s ? s->getCurrentVideoView(n) : nullptr;
    if (!tile || !image) return;
    s->sceneOutImage = image;
    const std::string number = live::tileField(tile, "deviceGuid");
    if (!isPlainDeviceNumber(number)) return;  // never a path from a device's record
    const double w = s->view()->bounds().size.width;
    QLKImageHelper::shareQlkImageHelper().saveImageDate(UIImageJPEGRepresentation(image, 1.0), number, w,
                                                        w * 9.0 / 16.0);
  });
}

// Marks the moment a picture is really there: the tile goes to videoStatus 3 and isShowVideoView
// 3, and the waiting text leaves. Page and tile are both looked up on the main loop, as either may
// be gone by then.
void HVVideoViewController::OutVideoFrameDataCallBack(int n) {
  auto weak = weakSelf();
  onMain([weak, n] {
    auto s = weak.lock();
    auto tile = s ? s->getCurrentVideoView(n) : nullptr;
    if (!tile) return;
    auto manager = s->allConnectViewCManager;
    if (s->isDirect && live::tileField(tile, "constyle") == "1") s->showAPConfigBtn();
    // The cloud view is for an own device with cloud storage, shown alone, and not while a
    // password change is still owed (needrRegetCloudShow); modifyDeviceInfoSuccessCallBack shows
    // it after that change.
    if (flagOf(safe::objectForKey(live::tileRecord(tile), "cloudStorage")) &&
        integerOfText(live::tileField(tile, "permission"), 0) == 0 && !s->needrRegetCloudShow && manager &&
        manager->videosScrollView && !manager->videosScrollView->isHidden())
      s->getShowCloudView();
    s->showVideo = true;
    // In the grid the picture is drawn one point inside its tile on each side, so a 180 by 120
    // tile gets 178 by 118.
    if (n == s->selectLocalChannel && manager && manager->moreVideoView && !manager->moreVideoView->isHidden()) {
      const CGRect f = tile->frame();
      HVLiveFacade::shared()->RemoteChangeGlViewFrame(CGRectMake(1, 1, f.size.width - 2, f.size.height - 2), n);
    }
    const long style = live::tileConstyle(tile);
    if (style == 1) {
      s->stopAlarmTimer();
      s->isDataBack = true;
    }
    tile->videoStatus = 3;
    if (s->hasNewVersion && s->versionNew) s->versionNew->setHidden(false);
    tile->dismissStatusLabel();
    tile->isShowVideoView = 3;
    s->refreshCatBars(tile);
    // A relay stream in nine or sixteen windows is cut to key frames, while in four windows it is
    // sent whole. The request goes from a worker because a send may block on the device.
    if (style == 3 && manager && manager->moreVideoView && !manager->moreVideoView->isHidden()) {
      const int keyOnly = s->currentWindowNumber > 4 ? 1 : 0;
      dispatch_async(dispatch_get_global_queue(0, 0),
                     [n, keyOnly] { HVLiveFacade::shared()->VTLSendOnlykeyframeChannel(n, keyOnly); });
    }
  });
}

// Puts the tile back to 1 in both states, the values a failed or ended connection gets in
// ConnectMessageCallBackMath and classicResult.
void HVVideoViewController::videoDisconnectDelegate(int n) {
  if (handedToMain([=](HVVideoViewController& s) { s.videoDisconnectDelegate(n); })) return;
  auto tile = getCurrentVideoView(n);
  if (!tile) return;
  tile->isShowVideoView = 1;
  tile->videoStatus = 1;
}

// ---- parameter replies ----

void HVVideoViewController::showQuality(int n, long quality) {
  // A report for a channel other than the selected one is dropped, because the bars describe the
  // selected tile.
  if (n != selectLocalChannel || !realTimeBar) return;
  // Quality 2 shows the SD text. An unknown one such as 0 has an empty key, and a text under two
  // characters falls back to LD.
  std::string text = NSLocalizedString(qualityKey(quality));
  if (text.size() < 2) text = NSLocalizedString("LD");
  realTimeBar->streamLable->setText(text);
  // Both landscape bars follow the report: the cat-eye's bar would otherwise keep the quality it was built with.
  if (landToolBar) {
    landToolBar->selectStream = int(quality);
    landToolBar->updateStream();
  }
  if (catLandToolBar) {
    catLandToolBar->selectStream = int(quality);
    catLandToolBar->updateStream();
  }
}

// ---- prompts ----

void HVVideoViewController::showModifiedAlert() {
  auto weak = weakSelf();
  onMain([weak] {
    auto s = weak.lock();
    if (!s) return;
    // An earlier prompt is hidden before the new one replaces it, or it would stay on the window
    // with nothing here pointing to it. Tag 100 leads in alertViewClickedButtonAtIndex to the
    // prompt for the new password, or out of the page.
    if (s->alertModified) s->alertModified->hide();
    s->alertModified =
        QLAlertView::initWithTitle(NSLocalizedString("Tip"), NSLocalizedString("forceModifyNote"), s->weakSelf(),
                                   NSLocalizedString("exit_video"), NSLocalizedString("modifySoon"));
    s->alertModified->setTag(100);
    live::showUnturned(*s->alertModified);
  });
}

void HVVideoViewController::showPwdConfirmView(const std::shared_ptr<HVVideoView>& tile) {
  // Turns are held while the prompt is open; alertViewClickedButtonAtIndex lets them come again
  // once it is answered.
  autoLand = false;
  if (alertConfirm) alertConfirm->hide();
  alertConfirm = QLAlertView::initWithLoginAndPassword(
      NSLocalizedString("add_dev_password"), NSLocalizedString("devPasswordError"),
      NSLocalizedString("add_dev_username"), NSLocalizedString("add_dev_password"), weakSelf(),
      NSLocalizedString("exit_video"), NSLocalizedString("save"));
  // Tag 200 has no case of its own: the answer is handled by the code after the switch.
  alertConfirm->setTag(200);
  const std::string number = tile ? live::tileField(tile, "deviceGuid") : "";
  // The name is filled in and locked, so the user types just the password: a number starting with
  // C or c gets one fixed name, others "admin".
  alertConfirm->setUserName(!number.empty() && (number[0] == 'C' || number[0] == 'c') ? "quenlar" : "admin");
  alertConfirm->setUserEditEnable(false);
  live::showUnturned(*alertConfirm);
}

void HVVideoViewController::showChangPwdConfirmView() {
  autoLand = false;
  if (alertConfirmChange) alertConfirmChange->hide();
  alertConfirmChange = QLAlertView::initWithLoginAndPassword(
      NSLocalizedString("modifyDevicePassword"), "", NSLocalizedString("add_dev_username"),
      NSLocalizedString("add_dev_password"), weakSelf(), NSLocalizedString("exit_video"), NSLocalizedString("sure"));
  // Tag 300: the typed password becomes the device's new one, unlike tag 200, where it is used to
  // log in.
  alertConfirmChange->setTag(300);
  alertConfirmChange->setUserName("admin");
  alertConfirmChange->setUserEditEnable(false);
  live::showUnturned(*alertConfirmChange);
}

// Accepts 1 to 12 characters without control characters, ';' or '='. The callers pass the text
// already trimmed.
bool HVVideoViewController::acceptableDevicePassword(const std::string& p) {
  if (p.empty()) return false;
  // Counted in characters, not bytes.
  size_t characters = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "é1" is C3 A9 31
  // and counts 2.
  for (unsigned char c : p) characters += (c & 0xC0) != 0x80;
  if (characters > 12) return false;
  return std::none_of(p.begin(), p.end(),
                      [](unsigned char c) { return c < 0x20 || c == 0x7f || c == ';' || c == '='; });
}

// Handles the answers of the page's alerts, told apart by tag. The listed cases return by
// themselves; what runs after the switch is for a tag without a case, the login prompt.
void HVVideoViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                          const std::string&, int) {
  const bool cancel = index == alert.cancelButtonIndex();
  auto tile = currentTile();
  switch (alert.tag()) {
    case 100:
      alert.hide();
      autoLand = true;
      if (cancel)
        BackClickLive();
      else
        showChangPwdConfirmView();
      return;
    case 300: {
      if (cancel) {
        alert.hide();
        autoLand = true;
        BackClickLive();
        return;
      }
      const std::string p = trimmed(alert.password());
      // The new login travels in the device's "key=value;" text: a separator in it would change the request.
      if (!acceptableDevicePassword(p)) {
        // The prompt stays open, so the user can correct the password.
        toast("modifyDevicePassword_error");
        return;
      }
      tv::SecureStore::setPassword(p, "DirectPwd", "DirectPwd");
      alert.hide();
      autoLand = true;
      // Kept until the device confirms: modifyDeviceInfoSuccessCallBack writes devicePwd into the
      // tile's record, so a refused change leaves the old login there.
      devicePwd = p;
      const std::string u = trimmed(alert.userName());
      if (!tile) return;
      auto& facade = *HVLiveFacade::shared();
      const std::string style = live::tileField(tile, "constyle");
      // The listener role has to fit the family of the request: text data for "1", VTL for "3",
      // and the modify delegate for the rest.
      if (style == "1") {
        facade.setNbrNWTDDelegate(weakSelf());
        facade.TurnRemoteSetToModifyDeviceInfo(selectLocalChannel, u, p, 1, live::tileField(tile, "deviceUsername"),
                                               live::tileField(tile, "deviceGuid"),
                                               live::tileField(tile, "devicePassword"));
      } else if (style == "3") {
        facade.setVTLSETDEVICEDelegate(weakSelf());
        facade.VTLModifyDevPwd(selectLocalChannel, u, "", p);
      } else {
        facade.setQlkModifyDeviceInfoDelegate(weakSelf());
        facade.RemoteSetToModifyDeviceInfo(selectLocalChannel, u, p, "");
      }
      return;
    }
    case 500:
      alert.hide();
      defaults().setBool(true, "isShowBugDeviceTip");
      return;
    case 600:
      claimFreeCloudDay();
      return;
    case 700:
      alert.hide();
      live::orientationNotificationsOn();
      return;
    case 1000: {
      alert.hide();
      live::orientationNotificationsOn();
      // Button 1 agrees to switch the mask off; a different one just closes the alert.
      if (index != 1 || !allConnectViewCManager) return;
      auto target = allConnectViewCManager->getCurrentVideoView(allConnectViewCManager->selectedChannel);
      if (!target) return;
      if (target->isPrivacyHideSetting) return toast("privacy_hide_operation_more_function_tip");
      privacyHideSetting = true;
      privacySetStatus = false;
      target->hidePrivacyHideView();
      // The parameters the page holds are sent back with just the switch changed. The worker gets
      // a copy, so the page may change its own meanwhile.
      privacyHideParamDict["bEnable"] = false;
      const Json::Value params = privacyHideParamDict;
      const int channel = allConnectViewCManager->selectedChannel;
      const std::string user = live::tileField(target, "deviceUsername");
      const std::string password = live::tileField(target, "devicePassword");
      auto facade = HVLiveFacade::shared();
      // Named on the main loop, and only the request leaves (a late pooled block would name this page over a newer
      // one).
      facade->setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate>(weakSelf()));
      dispatch_async(dispatch_get_global_queue(0, 0), [facade, channel, params, user, password] {
        facade->VTLPrivacyHideSetParam(channel, params, user, password);
      });
      return;
    }
    case 10000:
      copyVideoCard();
      return;
    case 10001:
      return;
    case 400:
      if (!cancel) getCloudURL();
      return;
    default:
      break;
  }
  // The password prompt after a wrong device password: leave, or connect again with the typed login.
  alert.hide();
  autoLand = true;
  if (cancel) {
    defaults().setBool(false, live::kCreatHVVideo);
    defaults().removeObjectForKey(live::kDeviceParamInfo);
    defaults().synchronize();
    popVC();
    return;
  }
  const std::string p = trimmed(alert.password());
  if (!acceptableDevicePassword(p) || !tile) {
    toast("modifyDevicePassword_error");
    return;
  }
  tv::SecureStore::setPassword(p, "DirectPwd", "DirectPwd");
  // The typed login goes into both the page's record and the tile's before connectVideo, so that
  // the new connection starts from it.
  Json::Value record = live::tileRecord(tile);
  record["devicePassword"] = p;
  record["deviceUsername"] = trimmed(alert.userName());
  deviceModel = record;
  live::updateTileRecord(tile, record);
  tile->showViewConnectVideoDelegate = weakSelf();
  tile->connectVideo();
}

// ---- password change completion ----

void HVVideoViewController::modifyDeviceInfoSuccessCallBack() {
  // Two endings. A direct or access-point device has its new password kept on the phone and that
  // is all; for the others the account's service is told as well, through sendDeviceModify. With
  // isNeedShowAp set, an entry without the password goes to the settings and the password itself
  // to the secure store.
  auto weak = weakSelf();
  onMain([weak] {
    auto s = weak.lock();
    auto tile = s ? s->currentTile() : nullptr;
    if (!tile) return;
    Json::Value record = live::tileRecord(tile);
    const std::string number = textOf(safe::objectForKey(record, "deviceGuid"));
    const bool needShowAp = flagOf(safe::objectForKey(record, "isNeedShowAp"));
    if (needShowAp || defaults().boolForKey(live::kIsDirect)) {
      ProgressHUD::dismiss();
      if (s->isShow) toast("changeSuccess");
      if (needShowAp) {
        Json::Value dict = defaults().dictionaryForKey(live::kApDeviceDic);
        if (!dict.isObject()) dict = Json::Value(Json::objectValue);
        Json::Value entry(Json::objectValue);
        entry["deviceGuid"] = number;
        entry["deviceUsername"] = textOf(safe::objectForKey(record, "deviceUsername"));
        entry["constyle"] = textOf(safe::objectForKey(record, "constyle"));
        dict[number] = entry;
        tv::SecureStore::setPassword(s->devicePwd, live::kApDeviceDic, number);
        defaults().setObject(dict, live::kApDeviceDic);
        defaults().synchronize();
      }
      record["devicePassword"] = s->devicePwd;
      live::updateTileRecord(tile, record);
      return;
    }
    record["deviceUsername"] = "admin";
    record["devicePassword"] = s->devicePwd;
    live::updateTileRecord(tile, record);
    s->deviceModel = record;
    // The service keeps the device's login too: until it has taken the new password the update stays
    // pending (the password in the secure store, never in the settings) and is sent again.
    HVDeviceManager::setPendingDevicePassword(number, s->devicePwd);
    ProgressHUD::show(NSLocalizedString("device_modify_service"));
    s->sendDeviceModify(number, "admin", 0);
    // The cloud view that connectedSteps held back for the password change can come now.
    if (s->needrRegetCloudShow) {
      s->needrRegetCloudShow = false;
      s->getShowCloudView();
    }
  });
}

// Reports a new device password to the service and repeats on failure. The password is read afresh
// from the pending store each time, so a repeat sends the newest one, and stops if another attempt
// has got through.
void HVVideoViewController::sendDeviceModify(const std::string& number, const std::string& user, int attempt,
                                             int relayChannel) {
  const auto password = HVDeviceManager::pendingDevicePassword(number);
  if (!password) return;  // taken already
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  params["deviceGuid"] = number;
  params["deviceUsername"] = user;
  params["devicePassword"] = *password;
  const std::string command = "/deviceManage/deviceModify.do";
  auto weak = weakSelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("deviceService", command), command, params,
      [weak, number, relayChannel, password](const Json::Value&) {
        // Done whether or not the page is still there, as a password left pending would be sent
        // again.
        HVDeviceManager::clearPendingDevicePassword(number);
        NSNotificationCenter::defaultCenter().postNotificationName("reloadMyDeviceList");
        // A channel above 0 names an open relay connection; calls without one end with the plain
        // message.
        if (relayChannel > 0) {
          // A relay device's open channel logs in with the new password from now on.
          ProgressHUD::showSuccess(NSLocalizedString("changeSuccess"));
          HVLiveFacade::shared()->updateDevicePassword(*password, relayChannel);
          return;
        }
        ProgressHUD::dismiss();
        toast("changeSuccess");
      },
      [weak, number, user, attempt, relayChannel](const HVNetError& error) {
        ProgressHUD::dismiss();
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(error.errormsg);
        // Tried again a little later, a few times, while the screen lives; the pending entry stays for the
        // next change otherwise.
        if (attempt >= 4) return;
        // The wait doubles: 10 << attempt gives 10, 20, 40 and 80 seconds for attempts 0 to 3,
        // turned into microseconds. Attempt 4 is the last, so one run makes at most five sends.
        tv::RunLoop::main().postAfter(int64_t(10 << attempt) * 1000000, [weak, number, user, attempt, relayChannel] {
          if (auto s = weak.lock()) s->sendDeviceModify(number, user, attempt + 1, relayChannel);
        });
      });
}

// ---- windows ----

void HVVideoViewController::changeSingleWindowNlocalChannel(int ch) {
  // Moves the page to another channel, unless another page has the manager. The bars, panels and
  // choosers hold the channel number themselves, so they have to change together with
  // selectLocalChannel, or a button would act on the tile shown before.
  if (managerShownElsewhere()) return;
  auto tile = getCurrentVideoView(ch);
  if (realTimeBar) {
    realTimeBar->setPermission(live::tileField(tile, "permission"));
    realTimeBar->selectLocalChannel = ch;
  }
  if (landToolBar) landToolBar->selectLocalChannel = ch;
  if (landChangeStreamView) landChangeStreamView->selectLocalChannel = ch;
  if (streamView) streamView->selectLocalChannel = ch;
  if (OperationView) OperationView->selectLocalChannel = ch;
  // An open pan-tilt panel belongs to the former tile: it goes, and the operation panel slides
  // back to the left edge.
  if (PTZView) {
    CGRect f = OperationView->frame();
    f.origin.x = 0;
    OperationView->setFrame(f);
    PTZView->removeFromSuperview();
  }
  selectLocalChannel = ch;
  if (navBar && !navBar->isHidden() && tile) {
    const std::string name = live::tileField(tile, "deviceName");
    navBar->setTitleWithString(name.empty() ? live::tileField(tile, "deviceGuid") : name);
  }
  auto manager = allConnectViewCManager;
  // What follows concerns a picture shown alone; with the grid up, selecting a tile ends here.
  if (!tile || !manager || !manager->videosScrollView || manager->videosScrollView->isHidden()) return;
  if (defaults().boolForKey(live::kHVLand) && currentWindowNumber > 1 && landToolBar) {
    const std::string number = live::tileField(tile, "deviceGuid");
    const bool catEye = !number.empty() && (number[0] == 'C' || number[0] == 'c');
    // One landscape bar shows at a time: a number starting with C or c gets the cat-eye bar,
    // others the common one.
    landToolBar->setHidden(catEye);
    if (catLandToolBar) catLandToolBar->setHidden(!catEye);
  }
  const bool own = integerOfText(live::tileField(tile, "permission"), 0) == 0;
  if (!tile->isModifyPassWord && tile->videoStatus == 3 && own) getShowCloudView();
  // The prompt that connectedSteps put off while the grid was up. The mark is cleared first, so
  // coming to the tile again does not ask twice.
  if (tile->isModifyPassWord && (tile->videoStatus == 3 || tile->videoStatus == 2)) {
    tile->isModifyPassWord = false;
    autoLand = false;
    if (!isDirect && tile->isShowVideoView == 3 && tile->videoView) tile->videoView->setHidden(true);
    needrRegetCloudShow = true;
    showModifiedAlert();
  }
  changeOperationButtonStatusVideoView(tile);
}

void HVVideoViewController::changeScreenWindow() {
  if (!allConnectViewCManager || !(allConnectViewCManager->isChangeSingle && allConnectViewCManager->isChnageMore))
    return;
  removeTipView();
  changeMoreBtn->setSelected(!changeMoreBtn->isSelected());
  showChangeScreenNumber(changeMoreBtn->isSelected());
}

void HVVideoViewController::showChangeScreenNumber(bool show) {
  auto tile = currentTile();
  const std::string number = tile ? live::tileField(tile, "deviceGuid") : "";
  if (!number.empty() && std::toupper(static_cast<unsigned char>(number[0])) == 'M') return;
  // The two choosers would cover the same area, so an open quality chooser closes first.
  if (streamView) {
    if (realTimeBar && realTimeBar->streamBtn) realTimeBar->streamBtn->setSelected(false);
    operationStreamView(false);
  }
  if (!show) {
    if (changeMoreView) {
      // Hidden and sent back rather than dropped, so it can be shown again; the touchBlock below
      // does drop it, and the next opening then builds a new one.
      view()->sendSubviewToBack(changeMoreView);
      changeMoreView->setHidden(true);
    }
    return;
  }
  if (changeMoreBtn) changeMoreBtn->setSelected(true);
  if (changeMoreView) {
    changeMoreView->setHidden(false);
    view()->bringSubviewToFront(changeMoreView);
    return;
  }
  const double w = view()->bounds().size.width;
  changeMoreView = HVChangeMoreView::initWithFrame(CGRectMake(0, 0, w, w / 720 * 488), 0);
  auto weak = weakSelf();
  changeMoreView->delegate = weak;
  changeMoreView->touchBlock = [weak] {
    auto s = weak.lock();
    if (!s || !s->changeMoreView) return;
    s->changeMoreView->removeFromSuperview();
    s->changeMoreView.reset();
  };
  view()->addSubview(changeMoreView);
}

void HVVideoViewController::switchScreenNumber(int n) {
  // Layouts other than these three are ignored; this also keeps a zero from reaching the division
  // below.
  if (n != 4 && n != 9 && n != 16) return;
  removeTipView();
  if (changeMoreBtn) changeMoreBtn->setSelected(false);
  if (changeMoreView) {
    view()->sendSubviewToBack(changeMoreView);
    changeMoreView->setHidden(true);
  }
  currentWindowNumber = n;
  if (!allConnectViewCManager) return;
  // Rounds up to the page that holds the selected channel, counted from 1: with four windows
  // channel 4 gives 7 / 4 = 1 and channel 5 gives 8 / 4 = 2.
  allConnectViewCManager->moreVideoCurrentPage = (allConnectViewCManager->selectedChannel + n - 1) / n;
  allConnectViewCManager->setMoreVideoViewWithWindowNumber(n);
  // The first grid explains itself once, over the windows.
  showMoreTipViewOne();
}

// ---- stream quality ----

void HVVideoViewController::operationStreamView(bool show) {
  if (!show) {
    if (streamView) streamView->removeFromSuperview();
    streamView.reset();
    return;
  }
  auto tile = currentTile();
  if (!tile) return;
  if (privacyStatus) return toast("privacy_hide_ohther_function_tip");
  if (tile->videoStatus != 3) return toast("Operation_video_alert");
  // The chooser needs the stream parameters; until they have come the page asks for them again and
  // leaves the opening to another press.
  if (!tile->isStreamMediaBack) {
    toast("pleaseWaitForStable");
    sendStreamInfoChannel(selectLocalChannel);
    return;
  }
  auto hideLayoutChooser = [this] {
    if (!changeMoreView) return;
    view()->sendSubviewToBack(changeMoreView);
    changeMoreView->setHidden(true);
  };
  hideLayoutChooser();
  // On a shared device the second mark of the rights must be 1 to 9: "12" opens the chooser, "10"
  // and the single "1" do not.
  if (integerOfText(live::tileField(tile, "permission"), 0) == 1) {
    const std::string rights = live::tileField(tile, "all_switch");
    if (!(rights.size() > 1 && rights[1] >= '1' && rights[1] <= '9')) return toast("share_noPermission_now");
  }
  if (changeMoreView && changeMoreBtn) changeMoreBtn->setSelected(false);
  hideLayoutChooser();
  // The stream button opens the chooser, and a second press closes it.
  if (streamView) {
    streamView->removeFromSuperview();
    streamView.reset();
    return;
  }
  // The current quality comes from a different place by family: one setting for relay devices, and
  // for the others the parameters cached under the device number, whose field name differs with
  // constyle 1.
  long q = 0;
  if (live::tileField(tile, "constyle") == "3") {
    q = defaults().integerForKey(live::kSecondCurrentStream);
  } else {
    const Json::Value cache = defaults().dictionaryForKey("DeviceParamInfo-1-" + live::tileField(tile, "deviceGuid"));
    q = integerOf(live::member(cache, live::tileField(tile, "constyle") == "1" ? "nMobileQuality" : "MobileQuality"));
  }
  const CGRect f = tile->frame();
  streamView = std::make_shared<HVChangeStreamView>(CGRectMake(0, 0, f.size.width, f.size.height), int(q), tile);
  streamView->build();
  streamView->videoVC = weakSelf();
  streamView->delegateVC = weakSelf();
  streamView->selectLocalChannel = selectLocalChannel;
  auto weak = weakSelf();
  // Without this the page would keep a closed chooser, and the next press would close it instead
  // of opening one.
  streamView->touchBlock = [weak] {
    if (auto s = weak.lock()) s->streamView.reset();
  };
  view()->addSubview(streamView);
  streamView->changeStreamBlock = [weak](int index) {
    if (auto s = weak.lock()) s->streamChanged(index, false);
  };
}

void HVVideoViewController::changeStreamStatus(int n) {
  if (landView) {
    hiddenLandChangeStreamView(true);
    hiddenLandBar(false);
  }
  std::string name;
  // Outside 1 to 3 the former streamTypeStyle stays and the name is empty.
  if (n >= 1 && n <= 3) {
    streamTypeStyle = qualityKey(n);
    name = NSLocalizedString(streamTypeStyle);
  }
  if (auto tile = currentTile(); tile && tile->videoBackView) tile->videoBackView->setZoomScale(1);
  std::string format = NSLocalizedString("change_success_stream");
  // The translated text carries "%@" where the name belongs: "Now %@" would become "Now " and the
  // quality's name. Without the mark the text is stored as it is.
  const auto at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, name);
  defaults().setObject(format, "change_stream");
}
