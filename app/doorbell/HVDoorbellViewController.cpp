// The screen's state, life cycle, no-network state, on-line look and layout.
#include "app/doorbell/HVDoorbellViewController.h"

#include <algorithm>
#include <cmath>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/CoveredPage.h"
#include "app/devices/HVDeviceManager.h"
#include "app/doorbell/BellCallCommon.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/image_extras.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"
#include "platform/uikit/window.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
// One layout unit is 1/720 of the screen's short side. On a short side of 360 points it is 0.5, so
// a bar of 88 units is 44 points high.
double u() { return alarms::shortSide() / 720; }
double textWidth(const std::string& text, double size) {
  // Rounded up, so a label of this width does not lose its last letter to a fraction of a point.
  return std::ceil(sizeWithAttributes(text, {{NSFontAttributeName, UIFont::systemFontOfSize(size)}}).width);
}
using bellcall::textOf;
std::shared_ptr<UIImage> colourImage(int r, int g, int b) { return tv::uikit::imageWithColor(alarms::rgb(r, g, b)); }
// Null picture names are skipped, and UIKit then draws that state with the normal picture. The
// last name covers a press on an already selected button, which is a state of its own and not a
// mix of the other two.
std::shared_ptr<UIButton> imageButton(const char* property, const char* normal, const char* selected,
                                      const char* highlighted, const char* both) {
  auto b = std::make_shared<UIButton>(CGRectZero);
  b->setBackgroundImage(UIImage::imageNamed(normal), UIControlStateNormal);
  if (selected) b->setBackgroundImage(UIImage::imageNamed(selected), UIControlStateSelected);
  if (highlighted) b->setBackgroundImage(UIImage::imageNamed(highlighted), UIControlStateHighlighted);
  if (both) b->setBackgroundImage(UIImage::imageNamed(both), UIControlStateSelected | UIControlStateHighlighted);
  b->setAccessibilityIdentifier(property);
  return b;
}
CGSize imageSize(const char* name) {
  auto i = UIImage::imageNamed(name);
  // A missing picture counts as 20 by 20, so layouts that divide up the remaining room still get a
  // usable size.
  return i ? i->size() : CGSizeMake(20, 20);
}
bool isXScreen() { return alarms::isXScreen(); }

// The tab bar does not scroll, so its four tabs and their counts must end inside it. Each tab takes its own width
// or its title's, whichever is wider, its count follows `pre` after it and the next tab `gap` after the count.
// When that runs past `right`, the gaps narrow first (to no less than `minGap`), then titles wider than their tab's
// own width give that room back (the title is then cut), and last the counts share what is left.
struct TabStrip {
  // Each entry of x is the left edge of a title. The count's own edge is not stored: callers work
  // it out as x + button + pre, with the same pre they passed in.
  double x[4], button[4], count[4];
};
TabStrip fitTabs(double left, double right, double pre, double gap, double minGap, const double own[4],
                 const double titles[4], const double counts[4]) {
  TabStrip s{};
  double buttons = 0, owns = 0, all = 0;
  for (int i = 0; i < 4; ++i) {
    // No tab starts narrower than its own width, which the later shrinking relies on: it takes
    // away only the surplus above that width.
    s.button[i] = std::max(own[i], titles[i]);
    s.count[i] = counts[i];
    buttons += s.button[i];
    owns += own[i];
    all += counts[i];
  }
  // The room left for titles, counts and gaps. There are four spaces before counts but only three
  // gaps, since none follows the last tab.
  const double room = right - left - 4 * pre;
  double g = gap;
  // With a room of 310, titles of 240, counts of 40 and a gap of 25, the sum of 355 is too wide,
  // so each gap becomes (310 - 280) / 3 = 10 and everything fits.
  if (buttons + all + 3 * g > room) g = std::max(minGap, (room - buttons - all) / 3);
  double over = buttons + all + 3 * g - room;
  // The tiny tolerance keeps rounding left by the gap division from counting as overflow.
  // Requiring a surplus also keeps the division by extra below from being a division by zero.
  if (over > 1e-9 && buttons > owns) {
    const double give = std::min(over, buttons - owns);
    const double extra = buttons - owns;
    // Each title gives back the same share of its surplus. With 39 over and a surplus of 60 in
    // all, a title 20 wider than its own width loses 20 * 39 / 60 = 13.
    for (int i = 0; i < 4; ++i) s.button[i] -= (s.button[i] - own[i]) * give / extra;
    over -= give;
  }
  if (over > 1e-9 && all > 0) {
    // All counts shrink by one factor: 10 over with 40 in counts leaves 0.75 of each. The lower
    // limit of zero prevents negative widths on a very narrow bar.
    const double keep = std::max(0.0, all - over) / all;
    for (double& c : s.count) c *= keep;
  }
  double x = left;
  for (int i = 0; i < 4; ++i) {
    s.x[i] = x;
    x += s.button[i] + pre + s.count[i] + g;
  }
  return s;
}

}  // namespace

// Builds the screen from loosely typed parameters. Anything missing or of the wrong type leaves
// the default, and a value that is no object gives a plain screen without a device.
std::shared_ptr<HVDoorbellViewController> HVDoorbellViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVDoorbellViewController>();
  if (!params.isObject()) return vc;
  if (const Json::Value& d = safe::objectForKey(params, "deviceModel"); d.isObject()) {
    auto m = std::make_shared<DeviceInfoModel>();
    m->setValuesForKeysWithDictionary(d);
    // The views do not exist yet, so the setter only stores the model; creatSubViews reads it
    // later for the battery and the look button.
    vc->setDeviceModel(m);
  }
  if (safe::hasKey(params, "permission")) vc->permission = textOf(params, "permission");
  // No permission given means 0, the value for which setNormalNavigation shows the settings
  // button.
  if (vc->permission.empty()) vc->permission = '0';
  if (const Json::Value& i = safe::objectForKey(params, "playIndex"); i.isIntegral())
    vc->playIndex = safe::integer<long>(i).value_or(vc->playIndex);
  return vc;
}

// Returns a reference to one function shared by the whole process, so assigning to it changes how
// clips start on every screen of this kind. Unless replaced, it hands the clip's fields to the
// SDK.
std::function<void(const BellCloudClip&)>& HVDoorbellViewController::clipStarter() {
  static std::function<void(const BellCloudClip&)> start = [](const BellCloudClip& c) {
    QLKNimbrelSDK::shareQLKNimbrelSDK()->cloudPlayDeviceConnectVideoDeviceId(
        c.deviceId, c.localChannel, c.type, c.m3u8Path, c.url, c.fileName, c.cloudUrl, c.view);
  };
  return start;
}

// Works only while a shared pointer owns the object, so it must not be used in the constructor or
// the destructor; the destructor passes the plain pointer instead.
std::shared_ptr<HVDoorbellViewController> HVDoorbellViewController::self() {
  return std::static_pointer_cast<HVDoorbellViewController>(shared_from_this());
}

void HVDoorbellViewController::toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(alarms::text(key));
}

HVDoorbellViewController::~HVDoorbellViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

// Can be called from a worker, as the block of prepareOnline does: the task is added to the
// screen's list on the main queue. The weak pointer keeps a waiting block from holding the screen.
void HVDoorbellViewController::keepTask(const std::shared_ptr<NSURLSessionTask>& task) {
  if (!task) return;
  std::weak_ptr<HVDoorbellViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, task] {
    if (auto s = weak.lock()) s->addSessionDataTask(task);
  });
}

void HVDoorbellViewController::setDeviceModel(const std::shared_ptr<DeviceInfoModel>& model) {
  deviceModel_ = model;
  // Before the views are built there is no button to update, and creatSubViews then applies the
  // rule itself.
  if (lookVideoButton) applyLookRule();
}

// The selected state of the look button stands for a device that is on line and gives it the green
// background. Being on line also wins over a low battery, because the title is set back to the
// normal one.
void HVDoorbellViewController::applyLookRule() {
  if (!deviceModel_ || !lookVideoButton) return;
  if (DeviceInfoModel::textIsTrue(deviceModel_->online)) {
    lookVideoButton->setSelected(true);
    lookVideoButton->setTitle(alarms::text("bell_look_video"), UIControlStateNormal);
  } else {
    changeGrayLookVideo();
  }
}

void HVDoorbellViewController::changeGrayLookVideo() {
  if (!lookVideoButton) return;
  lookVideoButton->setSelected(false);
  // At a battery of 10 or less the title tells why the view is not offered. Otherwise, and without
  // a device, the old title stays and only the colour changes.
  if (deviceModel_ && DeviceInfoModel::textInt(deviceModel_->battery) <= 10)
    lookVideoButton->setTitle(alarms::text("bell_battery_alert"), UIControlStateNormal);
}

// The order matters: the navigation item needs the view, the empty-list pictures need the tables
// and the video, and the refresh controls need the tables. Requests start only once all of these
// exist.
void HVDoorbellViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  defaults().setBool(false, bell::kBellDirection);
  isShare = isLandShare = isEdit = false;
  selectIndex = 0;
  view()->setBackgroundColor(UIColor::whiteColor());
  allCurrentPage = moveCurrentPage = bellCurrentPage = destroyCurrentPage = 0;
  // Ten seconds until a clip gives its own length, matching the 00:10 that the end label starts
  // with.
  allTimeLength = 10;
  creatNavigationItem();
  creatSubViews();
  creatNoAlarmView();
  for (auto& t : {oneTableView, secondTableView, threeTableView, fourTableView}) addRefresh(t);
  if (defaults().boolForKey(bell::kNetCon)) {
    reloadFirstPages(true);
  } else {
    // Without a network nothing is requested. The flag lets bellHiddenNoNet load the pages when
    // the connection returns.
    isNoNetStaus = true;
  }
  auto& c = NSNotificationCenter::defaultCenter();
  c.addObserver(self(), &HVDoorbellViewController::applicationDidEnterBackgroundBellList,
                UIApplicationDidEnterBackgroundNotification);
  c.addObserver(self(), &HVDoorbellViewController::bellShowNoNet, bell::kShowNoNet);
  c.addObserver(self(), &HVDoorbellViewController::bellHiddenNoNet, bell::kHiddenNoNet);
  // Opens another tab by the same path as a tap on it. Index 0 is already the selected tab, and
  // other values are ignored.
  if (playIndex >= 1 && playIndex <= 3)
    scrollViewButtonClick(playIndex == 1 ? secondButton : (playIndex == 2 ? threeButton : fourButton));
}

// Counts, the four first pages and (on loading or the network's return) the alarm days, in that order, from one
// block on a global queue.
void HVDoorbellViewController::reloadFirstPages(bool withDays, bool withOnline) {
  // The requests are made here, on the main thread, from the screen's state; only their sending leaves it.
  std::vector<std::function<void()>> sends;
  sends.push_back(prepareCount());
  // Page 0 of each of the four kinds; the position in this list is also the order in which the
  // worker sends.
  for (unsigned long kind = 0; kind < 4; ++kind) sends.push_back(preparePage(0, kind));
  if (withDays) sends.push_back(prepareDays());
  if (withOnline) sends.push_back(prepareOnline());
  dispatch_async(dispatch_get_global_queue(0, 0), [sends] {
    // An empty entry has to be skipped, since calling an empty function throws. prepareOnline
    // returns one when there is no device.
    for (const auto& send : sends)
      if (send) send();
  });
}

void HVDoorbellViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Only the screen in front hears of a turn: a portrait-only page pushed over the turned page (its settings, a
  // ring's call page) brings the interface back to portrait unheard, and the page came back laid out in landscape
  // inside a portrait window, its video under the calendar and its clip's status standing over the list.
  if (videoView && isLandscape != UIScreen::isInterfaceLandscape())
    willRotateToInterfaceOrientation(
        static_cast<UIInterfaceOrientation>(UIApplication::sharedApplication().statusBarOrientation()), 0);
  if (goonPlay && videoView) videoView->bringSubviewToFront(goonPlay);
  if (videoView && videoView->videoBackView) {
    // The zoom goes back to 1 each time the page appears, so a clip does not stay enlarged from an
    // earlier visit.
    videoView->videoBackView->setZoomScale(1);
    videoView->videoBackView->minimumZoomScale = 1;
    videoView->videoBackView->maximumZoomScale = 3;
    videoView->videoBackView->scrollEnabled = true;
  }
  // Registered once per appearance. The flag is cleared when the page disappears, and it prevents
  // a second registration that would run the refresh twice for one notice.
  if (!observesRefresh_) {
    NSNotificationCenter::defaultCenter().addObserver(self(), &HVDoorbellViewController::bellRefreshList,
                                                      bell::kRefreshList);
    observesRefresh_ = true;
  }
  defaults().setBool(true, bell::kHVSmart);
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  // Taken on each appearance and not just once at loading, so the role returns to this page after
  // another one has held it. The SDK gets a weak pointer and does not keep the page alive.
  sdk->setRole(sdk->nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>(self()));
  defaults().setBool(true, bell::kDelGusterBack);
}

// Undoes what viewWillAppear set up. Only the list refresh is unregistered; the background and
// network notices stay until the destructor, so a covered page still reacts to a lost connection.
void HVDoorbellViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (alertview) alertview->hide();
  playOver = false;
  NSNotificationCenter::defaultCenter().removeObserver(this, bell::kRefreshList);
  observesRefresh_ = false;
  defaults().setBool(false, bell::kHVSmart);
  defaults().setBool(false, bell::kShowAlarm);
  // The timer has to be invalidated before the pointer is dropped: the run loop holds it as well,
  // and it would go on firing.
  if (allowListionTimer_) allowListionTimer_->invalidate();
  allowListionTimer_.reset();
  isAllowListion = false;
  defaults().setBool(false, bell::kDelGusterBack);
}

// Puts the page into its no-network state: empty lists, zero counts, a disabled settings button, a
// grey look button and a stopped clip. bellHiddenNoNet is the way back and loads everything anew.
void HVDoorbellViewController::bellShowNoNet() {
  allCurrentPage = moveCurrentPage = bellCurrentPage = destroyCurrentPage = 0;
  // All lists are emptied before any table reloads, because the tables take their rows from them.
  for (long k = 0; k < 4; ++k) listOf(k).clear();
  markAguid.clear();
  for (long k = 0; k < 4; ++k) {
    if (auto t = tableOf(k)) t->reloadData();
    showNoAlarmView(k, true);
  }
  if (setButton) {
    setButton->setImage(UIImage::imageNamed("btn_nav_bellSetting_p"), UIControlStateNormal);
    // The same picture for both states, so the disabled button shows no change on a press.
    setButton->setImage(UIImage::imageNamed("btn_nav_bellSetting_p"), UIControlStateHighlighted);
    setButton->setUserInteractionEnabled(false);
  }
  for (auto& l : {oneLabel, twoLabel, threeLabel, fourLabel}) l->setText("0");
  // Follows the new texts, since the tab layout measures the counts; a bar laid out for "128"
  // would leave too much room for "0". The marker line comes after it because the tabs may have
  // moved.
  changeCenterViewSubViewFrame();
  changeCenterButtonBottomLionFrame();
  changeGrayLookVideo();
  // An idle player has nothing to stop and keeps its waiting text instead of showing a failure.
  if (videoView->videoStatus != bell::kClipIdle) {
    // Under a call screen the stop is dated to when the page went under: the call's session on channel 1 is the
    // call's to end.
    QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(1, coveredpage::stopMark(*this));
    playVideoFailText("connectResultInfo_14", true);
  }
  ProgressHUD::dismiss();
  // Set on each call, so the next notice of a returned network gets past the check in
  // bellHiddenNoNet.
  isNoNetStaus = true;
  cancelButton();
}

void HVDoorbellViewController::bellHiddenNoNet() {
  // Repeated notices stop here, so the pages load once for each loss of the network.
  if (!isNoNetStaus) return;
  isNoNetStaus = false;
  if (setButton) {
    setButton->setImage(UIImage::imageNamed("btn_nav_bellSetting"), UIControlStateNormal);
    setButton->setImage(UIImage::imageNamed("btn_nav_bellSetting_p"), UIControlStateHighlighted);
    setButton->setUserInteractionEnabled(true);
  }
  // The on-line state is asked for as well, because the look button was turned grey without a word
  // from the device.
  reloadFirstPages(true, true);
}

// Prepares the request on the calling thread and returns a function that sends it, so the sending
// can happen on a worker. Without a device the function is empty. A failed request changes
// nothing: the last known state stays.
std::function<void()> HVDoorbellViewController::prepareOnline() {
  if (!deviceModel_) return {};
  // A copy, so the answer is compared with the device that was asked about even if the screen gets
  // another model meanwhile.
  const std::string number = deviceModel_->deviceGuid;
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuidArr"] = number;
  std::weak_ptr<HVDoorbellViewController> weak = self();
  return [=]() {
    auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
        HVAFNetWorkingHelp::serviceURL(bell::kDeviceService, "/deviceManage/deviceOnlineList.do"),
        "/deviceManage/deviceOnlineList.do" + number, p,
        [weak, number](const Json::Value& data) {
          auto s = weak.lock();
          if (!s || !data.isArray()) return;
          for (const auto& o : data) {
            if (!o.isObject()) continue;
            std::string guid = textOf(o, "deviceGuid");
            // Cuts blanks at both ends before comparing. For "  AB12 " the first letter is at 2
            // and the last at 5, so substr(2, 4) gives "AB12"; a text of blanks alone becomes
            // empty.
            const auto b = guid.find_first_not_of(" \t\r\n");
            const auto e = guid.find_last_not_of(" \t\r\n");
            guid = b == std::string::npos ? "" : guid.substr(b, e - b + 1);
            if (guid != number) continue;
            const Json::Value& v = safe::objectForKey(o, "online");
            // The state may come as a JSON boolean or as text, so both forms are read.
            const bool on = v.isBool() ? safe::boolean(v).value_or(false) : DeviceInfoModel::textIsTrue(textOf(v));
            // The database, the model and the button are changed together, so a later reading of
            // any of them agrees with the others.
            HVDatabaseHelper::sqliteEngine().setDeviceOnline(number, "online", on ? "1" : "0");
            if (s->deviceModel_) s->deviceModel_->online = on ? '1' : '0';
            s->applyLookRule();
          }
        },
        [](const HVNetError&) {});
    // The screen may have gone before the request was sent; the task is then simply not kept.
    if (auto s = weak.lock()) s->keepTask(task);
  };
}

// Sends at once on the calling thread, unlike reloadFirstPages, which passes the same prepared
// function to a worker.
void HVDoorbellViewController::getLionStatus() {
  if (auto send = prepareOnline()) send();
}

void HVDoorbellViewController::creatNavigationItem() {
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd");
  // The title's day is counted in GMT: at 01:00 in a zone eight hours ahead it is still the day
  // before.
  f.setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
  dateStr = f.stringFromDate(NSDate());
  auto titleView = std::make_shared<UIView>(CGRectMake(0, 0, 200, 44));
  titleView->setBackgroundColor(UIColor::clearColor());
  titleDateLable = std::make_shared<UILabel>(CGRectZero);
  titleDateLable->setText(dateStr);
  titleDateLable->setFont(UIFont::systemFontOfSize(18));
  titleDateLable->setTextColor(alarms::rgb(50, 54, 58));
  titleDateLable->setTextAlignment(NSTextAlignmentCenter);
  titleDateLable->sizeToFit();
  CGRect lf = titleDateLable->frame();
  lf.origin.x = (200 - lf.size.width) / 2;
  lf.origin.y = (44 - lf.size.height) / 2;
  lf.size.width += 10;
  titleDateLable->setFrame(lf);
  titleView->addSubview(titleDateLable);
  const CGSize arrow = imageSize("icon_Inverted_triangle");
  // Placed after the label's final frame is known. The arrow is drawn at 2 * u() of its size and
  // starts half of that above the label's middle, so it is centred on the text: a height of 10 at
  // a unit of 0.5 starts 5 points above.
  auto arrowView = std::make_shared<UIImageView>(CGRectMake(lf.origin.x + lf.size.width + 10 * u(),
                                                            lf.origin.y + lf.size.height / 2 - arrow.height * u(),
                                                            arrow.width * 2 * u(), arrow.height * 2 * u()));
  arrowView->setImage(UIImage::imageNamed("icon_Inverted_triangle"));
  titleView->addSubview(arrowView);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVDoorbellViewController::titleTap);
  titleView->addGestureRecognizer(tap);
  titleView->setAccessibilityIdentifier("titleDateLable");
  navigationItem().titleView = titleView;
  const double w = view()->bounds().size.width;
  hVCalendarView = HVCalendarView::initWithFrame(CGRectMake(0, 0, w, w + 44), view());
  NSDate now;
  hVCalendarView->setToday(now);
  hVCalendarView->setDate(now);
  hVCalendarView->selectDateDelegate = std::weak_ptr<SelectDateDelegate>(self());
  // Made whatever the permission is, because other methods change its picture; setNormalNavigation
  // decides whether it is shown.
  setButton = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  setButton->setImage(UIImage::imageNamed("btn_nav_bellSetting"), UIControlStateNormal);
  setButton->setImage(UIImage::imageNamed("btn_nav_bellSetting_p"), UIControlStateHighlighted);
  setButton->setAccessibilityIdentifier("setButton");
  setButton->addTarget(self(), &HVDoorbellViewController::settingButton, UIControlEventTouchUpInside);
  backButton = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  backButton->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  backButton->setAccessibilityIdentifier("backButton");
  backButton->addTarget(self(), &HVDoorbellViewController::BackClick, UIControlEventTouchUpInside);
  // Has to come last, as it wraps both buttons made above.
  setNormalNavigation();
}

void HVDoorbellViewController::setNormalNavigation() {
  auto space = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  // A negative fixed space moves the back button five points nearer to the screen's edge.
  space->width = -5;
  navigationItem().leftBarButtonItems = {space, UIBarButtonItem::itemWithCustomView(backButton)};
  // Only permission 0 gets the settings button; any other value clears the right side, including a
  // button left from an earlier state.
  if (DeviceInfoModel::textInt(permission) == 0) {
    navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(setButton)};
  } else {
    navigationItem().rightBarButtonItems = {};
  }
  if (auto nav = navigationController()) nav->refreshNavigationBar();
}

// A level equal to a limit belongs to the lower picture: 25 still shows one bar and 26 the second.
// An unknown level comes in as 0 and shows the low picture.
std::string HVDoorbellViewController::batteryImageName(long level) {
  if (level <= 10) return "icon_bell_batteryLow";
  if (level <= 25) return "icon_bell_batteryOne";
  if (level <= 50) return "icon_bell_batterySecond";
  if (level <= 75) return "icon_bell_batteryThree";
  return "icon_bell_batteryFour";
}

// Builds all views from top to bottom: video, playback row, alarm picture, tab bar, the four
// tables, the look button and the edit bar. Later views lie over earlier ones, so the order of the
// addSubview calls also decides what covers what.
void HVDoorbellViewController::creatSubViews() {
  const double k = u();
  const double W = view()->bounds().size.width;
  // The video keeps a ratio of 720 to 488 at any width; 360 points wide gives 244 high. The views
  // below are placed from this height.
  const double videoH = W * 488 / 720;
  videoView = HVVideoView::initWithFrame(CGRectMake(0, 0, W, videoH));
  videoView->changeStatusLabel(alarms::text("bell_wait_play"));
  videoView->videoStatus = bell::kClipIdle;
  videoView->noNeedReconnect = true;
  // Channel 1 is also the one that bellShowNoNet disconnects, so the two must stay the same.
  videoView->nLocalChannelNumber = 1;
  videoView->showViewConnectVideoDelegate = std::weak_ptr<showViewConnectVideoDelegate>(self());
  videoView->showViewPlaybackVideoDelegate = std::weak_ptr<showViewPlaybackVideoDelegate>(self());
  if (videoView->videoBackView) {
    videoView->videoBackView->scrollEnabled = true;
    videoView->videoBackView->minimumZoomScale = 1;
    videoView->videoBackView->maximumZoomScale = 3;
  }
  view()->addSubview(videoView);
  auto oneTap = std::make_shared<UITapGestureRecognizer>();
  std::weak_ptr<HVDoorbellViewController> weak = self();
  oneTap->addTarget(self(), &HVDoorbellViewController::oneTapClick);
  auto twoTap = std::make_shared<UITapGestureRecognizer>();
  twoTap->numberOfTapsRequired = 2;
  twoTap->addTarget(self(), &HVDoorbellViewController::pauseButtonClick);
  // A single tap waits until a double tap is ruled out. Without this, a double tap meant to pause
  // would trigger the single tap's action too.
  oneTap->requireGestureRecognizerToFail(twoTap);
  videoView->addGestureRecognizer(oneTap);
  videoView->addGestureRecognizer(twoTap);

  // The playback row along the video's bottom.
  const CGSize S = imageSize("btn_bellPlaying_n");
  const double rowH = S.height + 32 * k;
  toolView = std::make_shared<UIButton>(CGRectMake(0, videoH - rowH, W, rowH));
  toolView->setBackgroundImage(UIImage::imageNamed("backImage_down"), UIControlStateNormal);
  toolView->setAccessibilityIdentifier("toolView");
  view()->addSubview(toolView);
  pauseButton = imageButton("pauseButton", "btn_bellPlaying_n", "btn_alarmList_pause_n", "btn_bellPlaying_p",
                            "btn_alarmList_pause_p");
  pauseButton->setFrame(CGRectMake(16 * k, 16 * k, S.width, S.width));
  pauseButton->addTarget(self(), &HVDoorbellViewController::pauseButtonClick, UIControlEventTouchUpInside);
  toolView->addSubview(pauseButton);
  // Measured with the widest kind of time and at size 12, while the labels draw at 10. The width
  // is fixed, so the slider does not move as the digits change.
  const double T = textWidth("99:99", 12);
  auto timeLabel = [&](const char* text, double x) {
    auto l = std::make_shared<UILabel>(CGRectMake(x, (rowH - 20) / 2, T, 20));
    l->setText(text);
    l->setFont(UIFont::systemFontOfSize(10));
    l->setTextColor(UIColor::whiteColor());
    l->setTextAlignment(NSTextAlignmentCenter);
    toolView->addSubview(l);
    return l;
  };
  beginTimeLabel = timeLabel("00:00", 16 * k + S.width + 6 * k);
  const double sliderX = beginTimeLabel->frame().origin.x + T + 14 * k;
  // The slider gets what the other parts leave. With a width of 360, a unit of 0.5, pictures of 20
  // and times of 35 it starts at 73, and 360 - 73 - 139 leaves 148. The limit of zero below covers
  // screens with no room left.
  const double sliderW = W - sliderX - (14 * k + T + 3 * (18 * k + S.width) + 20 * k);
  progressSlider = std::make_shared<UISlider>(CGRectMake(sliderX, 16 * k, std::max(0.0, sliderW), S.width));
  progressSlider->minimumValue = 0;
  progressSlider->setValue(0);
  progressSlider->minimumTrackTintColor = UIColor::whiteColor();
  progressSlider->maximumTrackTintColor = UIColor::colorWithRed(0.56, 0.56, 0.57, 1);
  progressSlider->setThumbImage(UIImage::imageNamed("shixinyuan"), UIControlStateNormal);
  progressSlider->setAccessibilityIdentifier("progressSlider");
  progressSlider->addTarget(self(), &HVDoorbellViewController::changeSliderValue, UIControlEventValueChanged);
  progressSlider->addTarget(self(), &HVDoorbellViewController::sliderTouchDown, UIControlEventTouchDown);
  // A drag can end with the finger outside the slider or be cancelled by the system. All three
  // endings must reach the handler, or the drag begun by sliderTouchDown would never be finished.
  progressSlider->addTarget(self(), &HVDoorbellViewController::sliderTouchUpInSide,
                            UIControlEventTouchUpInside | UIControlEventTouchUpOutside | UIControlEventTouchCancel);
  toolView->addSubview(progressSlider);
  endTimeLabel = timeLabel("00:10", sliderX + std::max(0.0, sliderW) + 14 * k);
  double x = endTimeLabel->frame().origin.x + T + 18 * k;
  soundButton =
      imageButton("soundButton", "btn_silence_n", "btn_alarmList_sound_n", "btn_silence_p", "btn_alarmList_sound_p");
  downButton = imageButton("downButton", "btn_alarmList_down_n", "btn_alarmList_fDown_n", "btn_alarmList_down_p",
                           "btn_alarmList_fDown_p");
  changeScreenButton =
      imageButton("changeScreenButton", "btn_alarmList_allScreen_n", nullptr, "btn_alarmList_allScreen_p", nullptr);
  for (auto& b : {soundButton, downButton, changeScreenButton}) {
    b->setFrame(CGRectMake(x, (rowH - S.width) / 2, S.width, S.width));
    toolView->addSubview(b);
    // Three equal steps; the slider's width was worked out so that the last button ends 20 units
    // before the right edge.
    x += S.width + 18 * k;
  }
  soundButton->addTarget(self(), &HVDoorbellViewController::listionButtonClick, UIControlEventTouchUpInside);
  downButton->addTarget(self(), &HVDoorbellViewController::downButtonClick, UIControlEventTouchUpInside);
  changeScreenButton->addTarget(self(), &HVDoorbellViewController::allScreenButton, UIControlEventTouchUpInside);

  // The alarm picture over the video, the battery and the picture's full-screen button.
  bellAlarmImageView = BellAlarmImageView::initWithFrame(videoView->frame());
  bellAlarmImageView->setDownImage(UIImage::imageNamed("bell_first_back_image"));
  bellAlarmImageView->setAccessibilityIdentifier("bellAlarmImageView");
  // Added after the playback row, so the picture covers both the video and the row while it is
  // visible.
  view()->addSubview(bellAlarmImageView);
  const CGSize bat = imageSize("icon_bell_batteryLow");
  batteryImageView = std::make_shared<UIImageView>(CGRectMake((W - bat.width) / 2, 20 * k, bat.width, bat.height));
  // Without a device the level counts as 0 and the low picture is shown.
  batteryImageView->setImage(
      UIImage::imageNamed(batteryImageName(deviceModel_ ? DeviceInfoModel::textInt(deviceModel_->battery) : 0)));
  batteryImageView->setAccessibilityIdentifier("batteryImageView");
  view()->addSubview(batteryImageView);
  imageChangeLandBtn =
      std::make_shared<UIButton>(CGRectMake(W - 30 * k - S.width, videoH - 30 * k - S.width, S.width, S.width));
  imageChangeLandBtn->setImage(UIImage::imageNamed("btn_alarmList_allScreen_n"), UIControlStateNormal);
  imageChangeLandBtn->setImage(UIImage::imageNamed("btn_alarmList_allScreen_p"), UIControlStateHighlighted);
  imageChangeLandBtn->setAccessibilityIdentifier("imageChangeLandBtn");
  imageChangeLandBtn->addTarget(self(), &HVDoorbellViewController::allScreenButton, UIControlEventTouchUpInside);
  view()->addSubview(imageChangeLandBtn);

  // The tab bar.
  centerView = std::make_shared<UIView>(CGRectMake(0, videoH, W, 88 * k));
  centerView->setBackgroundColor(UIColor::whiteColor());
  auto line = std::make_shared<UIView>(CGRectMake(0, 88 * k - 0.5, W, 0.5));
  line->setBackgroundColor(alarms::rgb(236, 238, 240));
  centerView->addSubview(line);
  view()->addSubview(centerView);
  const char* titles[] = {"overview_of_today", "bell_body_reaction", "menling", "anti_demolition"};
  // Pointers to the members let one loop create the tabs and still fill the named fields that
  // other methods use.
  std::shared_ptr<UIButton>* tabs[] = {&oneButton, &secondButton, &threeButton, &fourButton};
  std::shared_ptr<UILabel>* counts[] = {&oneLabel, &twoLabel, &threeLabel, &fourLabel};
  for (int i = 0; i < 4; ++i) {
    auto b = std::make_shared<UIButton>(CGRectZero);
    b->setTitle(alarms::text(titles[i]), UIControlStateNormal);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    b->setTitleColor(alarms::rgb(110, 114, 118), UIControlStateNormal);
    b->setTitleColor(alarms::rgb(50, 54, 58), UIControlStateSelected);
    // The tag is the tab's index, the same number that stands for the kind of alarm in the lists
    // and tables.
    b->setTag(i);
    b->addTarget(self(), &HVDoorbellViewController::scrollViewButtonClick, UIControlEventTouchUpInside);
    centerView->addSubview(b);
    *tabs[i] = b;
    auto l = std::make_shared<UILabel>(CGRectZero);
    l->setText("0");
    l->setFont(UIFont::systemFontOfSize(10));
    l->setTextColor(alarms::rgb(170, 174, 178));
    l->setTextAlignment(NSTextAlignmentLeft);
    // Labels ignore touches by default, so the tap recogniser below would not fire without this.
    l->setUserInteractionEnabled(true);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    // The weak pointer avoids a circle: the screen owns the label, the label its recogniser, and
    // the recogniser this block. The index is copied because the loop variable is gone when the
    // tap comes.
    tap->addAction([weak, i](UIGestureRecognizer&) {
      if (auto s = weak.lock()) s->centerLabelTap(i);
    });
    l->addGestureRecognizer(tap);
    centerView->addSubview(l);
    *counts[i] = l;
  }
  oneButton->setSelected(true);
  // Building measures the first tab's own text; later layouts the fixed Chinese text (as the tabs always did).
  const double B = textWidth(alarms::text("overview_of_today"), 15);
  const bool chinese =
      defaults().stringForKey(bell::kLanguages) == "zh-Hans" || defaults().stringForKey(bell::kLanguages) == "zh-Hant";
  // B is the width of a long title and B / 2 of a short one. In Chinese the first two tabs are
  // long; in other languages the first and the last are.
  const double widths[] = {B, chinese ? B : B / 2, B / 2, chinese ? B / 2 : B};
  // A title longer than the Chinese tab's width takes the room it needs rather than losing letters, as far as
  // the bar holds it.
  double titleWidths[4], countWidths[4];
  for (int i = 0; i < 4; ++i) {
    titleWidths[i] = textWidth((*tabs[i])->titleForState(UIControlStateNormal), 14);
    // The counts still read "0" here, so a fixed ten points is enough;
    // changeCenterViewSubViewFrame measures the real texts later.
    countWidths[i] = 10;
  }
  const double pre = chinese ? 0 : 5;
  const TabStrip strip = fitTabs(30 * k, W - 30 * k, pre, 50 * k, 6 * k, widths, titleWidths, countWidths);
  for (int i = 0; i < 4; ++i) {
    (*tabs[i])->setFrame(CGRectMake(strip.x[i], 0, strip.button[i], 88 * k));
    (*counts[i])->setFrame(CGRectMake(strip.x[i] + strip.button[i] + pre, 0, strip.count[i], 88 * k));
  }
  lineView = std::make_shared<UIView>(CGRectMake(0, 0, 30 * k, 6 * k));
  lineView->setBackgroundColor(alarms::rgb(50, 54, 58));
  lineView->layer()->cornerRadius = 3 * k;
  lineView->setClipsToBounds(true);
  centerView->addSubview(lineView);
  changeCenterButtonBottomLionFrame();

  // The paging area with one table per kind.
  const double top = videoH + 88 * k;
  // What is left for the tables after the video, the tab bar and the 90 units of the look button,
  // with a further fixed part that is larger on X screens. The look button is placed by the same
  // value, so the two stay joined.
  const double pageH = view()->bounds().size.height - top - 90 * k - (isXScreen() ? 118 : 64);
  backScrollView = std::make_shared<UIScrollView>(CGRectMake(0, top, W, pageH));
  backScrollView->bounces = false;
  backScrollView->pagingEnabled = true;
  backScrollView->showsHorizontalScrollIndicator = false;
  // Four pages side by side, each as wide as the screen. Paging stops at whole widths, so an
  // offset of 2 * W shows the third kind.
  backScrollView->setContentSize(CGSizeMake(4 * W, pageH));
  // The cast goes by way of UITableViewDelegate, which is itself a UIScrollViewDelegate. The same
  // object therefore hears the paging area and the tables, and its scroll callbacks must tell them
  // apart.
  backScrollView->delegate = std::weak_ptr<UIScrollViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(self()));
  view()->addSubview(backScrollView);
  std::shared_ptr<UITableView>* tables[] = {&oneTableView, &secondTableView, &threeTableView, &fourTableView};
  const char* ids[] = {"oneTableView", "secondTableView", "threeTableView", "fourTableView"};
  for (int i = 0; i < 4; ++i) {
    auto t = std::make_shared<UITableView>(CGRectMake(i * W, 0, W, pageH));
    t->separatorStyle = 0;
    t->dataSource = std::weak_ptr<UITableViewDataSource>(std::static_pointer_cast<UITableViewDataSource>(self()));
    t->delegate = std::weak_ptr<UITableViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(self()));
    t->setAccessibilityIdentifier(ids[i]);
    t->registerCellForReuseIdentifier(
        [](const std::string& id) { return std::make_shared<HVBellAlarmTableViewCell>(id); }, "allTableViewCell");
    backScrollView->addSubview(t);
    *tables[i] = t;
  }

  // The look button and the edit bar in its place.
  lookVideoButton = std::make_shared<UIButton>(CGRectMake(0, top + pageH, W, 90 * k + (isXScreen() ? 30 : 0)));
  lookVideoButton->setTitle(alarms::text("bell_look_video"), UIControlStateNormal);
  lookVideoButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  lookVideoButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  // Grey has the same picture pressed and unpressed, green a darker one when pressed. The colour
  // follows the selected state alone, which applyLookRule and changeGrayLookVideo set.
  lookVideoButton->setBackgroundImage(colourImage(190, 194, 198), UIControlStateNormal);
  lookVideoButton->setBackgroundImage(colourImage(190, 194, 198), UIControlStateHighlighted);
  lookVideoButton->setBackgroundImage(colourImage(33, 201, 184), UIControlStateSelected);
  lookVideoButton->setBackgroundImage(colourImage(30, 184, 169), UIControlStateSelected | UIControlStateHighlighted);
  lookVideoButton->setAccessibilityIdentifier("lookVideoButton");
  lookVideoButton->addTarget(self(), &HVDoorbellViewController::lookButtonClick, UIControlEventTouchUpInside);
  view()->addSubview(lookVideoButton);
  if (deviceModel_ && DeviceInfoModel::textInt(deviceModel_->battery) <= 10)
    lookVideoButton->setTitle(alarms::text("bell_battery_alert"), UIControlStateNormal);
  // Runs only for a device that is on line, where it replaces a low battery title set just above.
  // An unselected button is already grey.
  if (deviceModel_ && DeviceInfoModel::textIsTrue(deviceModel_->online)) applyLookRule();

  // Starts 10 units higher than the look button and is added after it, so the bar lies over the
  // button when it is shown. It stays hidden until it is needed.
  boomView = std::make_shared<UIView>(CGRectMake(0, top + pageH - 10 * k, W, 100 * k));
  boomView->setBackgroundColor(UIColor::whiteColor());
  auto topLine = std::make_shared<UIView>(CGRectMake(0, 0, W, 0.5));
  topLine->setBackgroundColor(alarms::rgb(245, 246, 247));
  boomView->addSubview(topLine);
  auto midLine = std::make_shared<UIView>(CGRectMake(W / 2 - 0.5, 25 * k, 1, 50 * k));
  midLine->setBackgroundColor(alarms::rgb(245, 246, 247));
  boomView->addSubview(midLine);
  const CGSize shareSize = imageSize("xin_Edit_share_n");
  // Centred on a quarter of the width, and the delete button on three quarters, so each sits in
  // the middle of its half beside the dividing line.
  boomShareButton = std::make_shared<UIButton>(
      CGRectMake(W / 4 - shareSize.width / 2, 50 * k - shareSize.height / 2, shareSize.width, shareSize.height));
  boomShareButton->setImage(UIImage::imageNamed("xin_Edit_share_n"), UIControlStateNormal);
  boomShareButton->setImage(UIImage::imageNamed("xin_Edit_share_p"), UIControlStateSelected);
  boomShareButton->setAccessibilityIdentifier("boomShareButton");
  boomShareButton->addTarget(self(), &HVDoorbellViewController::shareButton, UIControlEventTouchUpInside);
  boomView->addSubview(boomShareButton);
  const CGSize delSize = imageSize("xin_Edit_delete_n");
  boomDeleteButton = std::make_shared<UIButton>(
      CGRectMake(3 * W / 4 - delSize.width / 2, 50 * k - delSize.height / 2, delSize.width, delSize.height));
  boomDeleteButton->setImage(UIImage::imageNamed("xin_Edit_delete_n"), UIControlStateNormal);
  boomDeleteButton->setAccessibilityIdentifier("deleteButton");
  boomDeleteButton->addTarget(self(), &HVDoorbellViewController::deleteButtonClick, UIControlEventTouchUpInside);
  boomView->addSubview(boomDeleteButton);
  boomView->setHidden(true);
  view()->addSubview(boomView);
  creatLandscapeViews();
}

// Gives each table its own empty-list picture and adds the strip that resumes a clip. It relies on
// the tables and the video being there, so it follows creatSubViews.
void HVDoorbellViewController::creatNoAlarmView() {
  const double k = u();
  // With a network the pictures start hidden, as the first pages are on their way; without one
  // they show at once, since nothing will be loaded.
  const bool hidden = defaults().boolForKey(bell::kNetCon);
  for (long kind = 0; kind < 4; ++kind) {
    auto table = tableOf(kind);
    const CGRect tb = table->bounds();
    auto v =
        std::make_shared<UIView>(CGRectMake((tb.size.width - 440 * k) / 2, (tb.size.height - 200) / 2, 440 * k, 200));
    // showNoAlarmView finds the picture again by this tag, so both places must use 200 plus the
    // kind: 202 is the third table's.
    v->setTag(200 + kind);
    auto img = std::make_shared<UIImageView>(CGRectMake((440 * k - 220) / 2, 50, 220, 100));
    img->setImage(UIImage::imageNamed("pic-noAlarmMsg"));
    v->addSubview(img);
    auto l = std::make_shared<UILabel>(CGRectMake(0, 150 + 60 * k, 440 * k, 40));
    l->setText(alarms::text("NO_AlarmMsg"));
    l->setFont(UIFont::systemFontOfSize(14));
    l->setTextColor(alarms::rgb(140, 144, 148));
    l->setTextAlignment(NSTextAlignmentCenter);
    l->setNumberOfLines(0);
    v->addSubview(l);
    v->setHidden(hidden);
    table->addSubview(v);
  }
  // A strip 20 points high across the middle of the video, whose tap does the same as the pause
  // button. It is a child of the video, and viewWillAppear brings it to the front there.
  goonPlay = std::make_shared<UIView>(
      CGRectMake(0, (videoView->frame().size.height - 20) / 2, videoView->frame().size.width, 20));
  goonPlay->setAccessibilityIdentifier("goonPlay");
  goonPlay->setHidden(true);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self(), &HVDoorbellViewController::pauseButtonClick);
  goonPlay->addGestureRecognizer(tap);
  videoView->addSubview(goonPlay);
}

// Shows or hides the empty-list picture of one kind and does nothing if the table or the picture
// has not been built.
void HVDoorbellViewController::showNoAlarmView(long kind, bool show) {
  auto table = tableOf(kind);
  if (!table) return;
  auto v = table->viewWithTag(200 + kind);
  if (!v) return;
  const CGRect tb = table->bounds();
  CGRect f = v->frame();
  // Centred anew each time, because the table may have had another size when the picture was made
  // or last shown.
  f.origin.x = (tb.size.width - f.size.width) / 2;
  f.origin.y = (tb.size.height - f.size.height) / 2;
  v->setFrame(f);
  v->setHidden(!show);
}

// Lays the tabs out again from the texts they hold now, so new counts must be set before the call.
// Positions come from fitTabs, as in the first layout, but with measured count widths.
void HVDoorbellViewController::changeCenterViewSubViewFrame() {
  if (!centerView) return;
  const double k = u();
  const bool chinese =
      defaults().stringForKey(bell::kLanguages) == "zh-Hans" || defaults().stringForKey(bell::kLanguages) == "zh-Hant";
  // Four fixed characters, so the basic tab widths do not depend on the language; half of it is
  // the room for a title of two.
  const double B = textWidth("今日概览", 15);
  const double widths[] = {B, chinese ? B : B / 2, B / 2, chinese ? B / 2 : B};
  const auto& px = UIScreen::mainScreen().currentMode().size;
  // Phones 640 pixels wide start from a gap of 30 units instead of 50; fitTabs can still narrow it
  // to 6.
  const bool small = px.width == 640 && (px.height == 1136 || px.height == 960);
  std::shared_ptr<UIButton> tabs[] = {oneButton, secondButton, threeButton, fourButton};
  std::shared_ptr<UILabel> counts[] = {oneLabel, twoLabel, threeLabel, fourLabel};
  double titleWidths[4], countWidths[4];
  for (int i = 0; i < 4; ++i) {
    titleWidths[i] = textWidth(tabs[i]->titleForState(UIControlStateNormal), 14);
    // Measured at size 12 although the counts are drawn at 10, which leaves a little spare room
    // behind the digits.
    countWidths[i] = textWidth(counts[i]->text(), 12);
  }
  const double pre = chinese ? 0 : 5;
  const double W = centerView->frame().size.width;
  const TabStrip strip =
      fitTabs(30 * k, W - 30 * k, pre, (small ? 30 : 50) * k, 6 * k, widths, titleWidths, countWidths);
  for (int i = 0; i < 4; ++i) {
    tabs[i]->setFrame(CGRectMake(strip.x[i], 0, strip.button[i], 88 * k));
    // The count follows its title by the same pre that fitTabs allowed for; another value here
    // would push the last count past the edge.
    counts[i]->setFrame(CGRectMake(strip.x[i] + strip.button[i] + pre, 0, strip.count[i], 88 * k));
  }
}

// Runs the scroll handler with the current offset, so the marker line follows the same code as
// during a swipe. It does nothing until both the line and the paging area exist.
void HVDoorbellViewController::changeCenterButtonBottomLionFrame() {
  if (!lineView || !backScrollView) return;
  scrollViewDidScroll(*backScrollView);
}
