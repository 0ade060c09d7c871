/*
 * Runs an alarm screen with two tables side by side in a paging scroll view; alarmType picks the
 * left one with 0 and the right one with 1. make fills the fields from JSON, viewDidLoad builds
 * the views in a fixed order, and tab taps go through selectKind, which moves the marker, scrolls
 * and requests the list. connectDeviceSuccess records the connection on channel 1: viewWillAppear
 * connects when it is false, while selectKind and back disconnect when it is true. back peels off
 * one layer per press: calendar, edit mode, then the screen.
 */
#include "app/alarm/HVAlarmViewController.h"

#include <algorithm>

#include "app/alarm/AlarmKeys.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/date.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
// The colours are held as functions, so each object is built when a label needs it and not during
// static initialisation.
const auto kGreen = [] { return alarms::rgb(33, 201, 184); };
const auto kDark = [] { return alarms::rgb(50, 54, 58); };

// Anything but a JSON object gives null, so one null test on the model covers an absent, null or
// wrongly typed value.
std::shared_ptr<DeviceInfoModel> modelFrom(const Json::Value& v) {
  if (!v.isObject()) return nullptr;
  auto m = std::make_shared<DeviceInfoModel>();
  m->setValuesForKeysWithDictionary(v);
  return m;
}

std::string textOf(const Json::Value& v) { return v.isString() || v.isIntegral() ? safe::text(v).value_or("") : ""; }
}  // namespace

// Returns a controller for every input: params that are not an object leave the fields at their
// defaults. The screen has to be owned by a shared_ptr, because self() depends on it.
std::shared_ptr<HVAlarmViewController> HVAlarmViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVAlarmViewController>();
  if (!params.isObject()) return vc;
  vc->deviceGuid = textOf(safe::objectForKey(params, "deviceGuid"));
  // Without the key the member keeps its default; a key with an unusable value overwrites it with
  // an empty string.
  if (safe::hasKey(params, "permission")) vc->permission = textOf(safe::objectForKey(params, "permission"));
  // The manager's own record when the list holds the device (it stays fresh), else the opener's copy.
  if (!vc->deviceGuid.empty() && safe::hasKey(params, "deviceModel")) {
    // Reached only with both a device id and a deviceModel entry, so without that entry the model
    // stays null even for a device the list knows. Later code therefore has to test deviceModel
    // before using it.
    const auto& known = HVDeviceManager::sharedInstance()->devDict;
    if (auto it = known.find(vc->deviceGuid); it != known.end()) vc->deviceModel = it->second;
    // Also covers a list entry that exists but holds a null pointer.
    if (!vc->deviceModel) vc->deviceModel = modelFrom(safe::objectForKey(params, "deviceModel"));
  }
  vc->gateWayModel = modelFrom(safe::objectForKey(params, "gateWayModel"));
  const Json::Value& gateway = safe::objectForKey(params, "isGateWayDevice");
  // Only a JSON boolean true counts; the number 1 or the string "true" leaves the flag false.
  vc->isGateWayDevice = gateway.isBool() && safe::boolean(gateway).value_or(false);
  return vc;
}

// Works only while a shared_ptr owns the object, so it can't be called from the constructor or the
// destructor; shared_from_this would throw there.
std::shared_ptr<HVAlarmViewController> HVAlarmViewController::self() {
  return std::static_pointer_cast<HVAlarmViewController>(shared_from_this());
}

void HVAlarmViewController::toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(alarms::text(key));
}

void HVAlarmViewController::takeTouches(bool on) {
  if (auto v = view()) v->setUserInteractionEnabled(on);
}

void HVAlarmViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  // A missing model or empty id gives false without asking the SDK; otherwise a check result of 0
  // gives true.
  isSecond = deviceModel && !deviceModel->deviceGuid.empty() && sdk->VTLCheckDeviceID(deviceModel->deviceGuid) == 0;
  alreadyDownloadFileArr.clear();
  dateList.clear();
  backClick = false;
  showAlarmRead = true;
  sdk->setRole(sdk->nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>(self()));
  // Starts on the right-hand table only if both cloudStorage and csSwitch read as true. This must
  // be settled before setNavigationBar, which reads alarmType to place the marker and open the
  // matching tab.
  alarmType = deviceModel && DeviceInfoModel::textIsTrue(deviceModel->cloudStorage) &&
                      DeviceInfoModel::textIsTrue(deviceModel->csSwitch)
                  ? 1
                  : 0;
  if (gateWayModel && gateWayModel->deviceType == "lock") alarmType = 0;
  showWait = true;
  setTitle(alarms::text("alarmMsg"));
  // Has to run before setNavigationBar and creatNoDataTip: the first scrolls or resizes
  // backScrollView and alarmTableView, the second adds its views to both tables.
  creatView();
  setupAlarmObservers();
  alarmInfoArr.clear();
  handelAlarmArr.clear();
  createCalendarView();
  setNavigationBar();
  getPushMsgPageDate();
  getPushMsgPageWithType(false);
  currentPage = 1;
  currentCloudPage = 1;
  creatNoDataTip();
  initRefresh();
  creatDeleteView();
  createAlarmVideoAlert();
}

void HVAlarmViewController::creatView() {
  const CGRect b = view()->bounds();
  const double m = alarms::isXScreen() ? 88 : 64;
  // Leaves 38 points at the top for the tab labels and takes m off the height. In a view 667 high
  // with m = 64, the scroll view is 667 - 64 - 38 = 565 high.
  backScrollView = std::make_shared<UIScrollView>(CGRectMake(0, 38, b.size.width, b.size.height - m - 38));
  backScrollView->pagingEnabled = true;
  backScrollView->bounces = false;
  backScrollView->directionalLockEnabled = true;
  backScrollView->showsHorizontalScrollIndicator = true;
  backScrollView->showsVerticalScrollIndicator = false;
  backScrollView->delegate = std::weak_ptr<UIScrollViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(self()));
  // Two pages wide, for example 750 in a view 375 wide. The height of 0 leaves nothing to scroll
  // vertically here, so vertical drags belong to the tables.
  backScrollView->setContentSize(CGSizeMake(b.size.width * 2, 0));
  view()->addSubview(backScrollView);
  const double h = backScrollView->frame().size.height;
  const auto& px = UIScreen::mainScreen().currentMode().size;
  const bool small =
      (px.width == 640 && px.height == 960) || UIDevice::currentDevice().model().find("iPad") != std::string::npos;
  // A 640 by 960 pixel screen or an iPad gets a fixed footer of 68; others scale with height, so
  // 667 points give 15 + 62.5, about 77.5.
  const double footerH = small ? 68 : 15 + UIScreen::mainScreen().bounds().size.height * 120 / 1280;
  auto makeTable = [&](double x, const char* id) {
    auto t = std::make_shared<UITableView>(CGRectMake(x, 0, b.size.width, h));
    t->separatorStyle = 0;
    t->dataSource = std::weak_ptr<UITableViewDataSource>(std::static_pointer_cast<UITableViewDataSource>(self()));
    t->delegate = std::weak_ptr<UITableViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(self()));
    t->setAccessibilityIdentifier(id);
    auto footerLabel = std::make_shared<UILabel>(CGRectMake(0, 0, b.size.width, footerH));
    footerLabel->setText(alarms::text("alarmVC_Alrealy_loadAll"));
    footerLabel->setFont(UIFont::systemFontOfSize(12));
    footerLabel->setTextColor(hintColor());
    footerLabel->setTextAlignment(NSTextAlignmentCenter);
    t->setTableFooterView(footerLabel);
    // The identifier is a plain lookup key, so code that dequeues cells must use exactly this
    // spelling.
    t->registerCellForReuseIdentifier(
        [](const std::string& id) { return std::make_shared<HVAlarmInfoTableViewCell>(id); }, "cellIndentifiy");
    backScrollView->addSubview(t);
    return t;
  };
  alarmTableView = makeTable(0, "alarmTableView");
  hlsAlarmTableView = makeTable(b.size.width, "hlsAlarmTableView");
}

std::shared_ptr<UIColor> HVAlarmViewController::hintColor() { return alarms::rgb(140, 144, 148); }

void HVAlarmViewController::creatNoDataTip() {
  const CGRect b = view()->bounds();
  const double s = alarms::shortSide();
  // Each tip is a subview of its table, so it scrolls along with it, and it starts hidden until
  // the code that knows the list is empty reveals it. The label sits below the 100-point image
  // with a scaled gap: a short side of 360 gives 30, so it starts at 130.
  auto make = [&](const std::shared_ptr<UITableView>& table) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 150, b.size.width, b.size.height - 200));
    auto img = std::make_shared<UIImageView>(CGRectMake((b.size.width - 220) / 2, 0, 220, 100));
    img->setImage(UIImage::imageNamed("pic-noAlarmMsg"));
    v->addSubview(img);
    auto l = std::make_shared<UILabel>(CGRectMake(0, 100 + s * 60 / 720, b.size.width, 40));
    l->setText(alarms::text("NO_AlarmMsg"));
    l->setFont(UIFont::systemFontOfSize(14));
    l->setTextColor(hintColor());
    l->setTextAlignment(NSTextAlignmentCenter);
    l->setNumberOfLines(0);
    v->addSubview(l);
    v->setHidden(true);
    table->addSubview(v);
    return v;
  };
  noDataView = make(alarmTableView);
  hlsNoDataView = make(hlsAlarmTableView);
}

void HVAlarmViewController::createAlarmVideoAlert() {
  alarmBgView = std::make_shared<UIView>(CGRectMake(0, 0, 240, 170));
  alarmVideoView = std::make_shared<UIImageView>(CGRectMake(0, 10, 240, 160));
  alarmVideoView->setImage(UIImage::imageNamed("alarm_image_Icon_new"));
  alarmBgView->addSubview(alarmVideoView);
  activity = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
  // Centres the 34-point spinner in the 240 by 160 image: its origin is (103, 63), its middle
  // (120, 80).
  activity->setFrame(CGRectMake(120 - 17, 80 - 17, 34, 34));
  activity->setTag(123);
  activity->setHidesWhenStopped(true);
  alarmVideoView->addSubview(activity);
}

void HVAlarmViewController::createCalendarView() {
  const double w = view()->bounds().size.width;
  hVCalendarView = HVCalendarView::initWithFrame(CGRectMake(0, 0, w, w + 44), view());
  // One time value serves both calls, so today and the selected date can't differ when midnight
  // passes between them.
  NSDate now;
  hVCalendarView->setToday(now);
  hVCalendarView->setDate(now);
  hVCalendarView->withoutNoDataTip = true;
  hVCalendarView->selectDateDelegate = std::weak_ptr<SelectDateDelegate>(self());
}

void HVAlarmViewController::setLeftBack() {
  auto space = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  space->width = -5;
  // backBtn must already exist. The items are stored even when there is no navigation controller
  // yet; only the refresh is skipped then.
  navigationItem().leftBarButtonItems = {space, UIBarButtonItem::itemWithCustomView(backBtn)};
  if (auto nav = navigationController()) nav->refreshNavigationBar();
}

void HVAlarmViewController::setRightItems() {
  // The delete button is offered only when permission reads as 0. The first item in the list sits
  // at the outer right edge, so deleteBtn takes the corner and dateBtn stands to its left.
  if (DeviceInfoModel::textInt(permission) != 0) {
    navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(dateBtn)};
  } else {
    navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(deleteBtn),
                                            UIBarButtonItem::itemWithCustomView(dateBtn)};
  }
  if (auto nav = navigationController()) nav->refreshNavigationBar();
}

void HVAlarmViewController::setNavigationBar() {
  // The buttons and labels are owned by this screen and own their actions. A strong capture would
  // close a cycle, and the destructor would never run.
  std::weak_ptr<HVAlarmViewController> weak = self();
  backBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  backBtn->setFrame(CGRectMake(0, 0, 30, 30));
  backBtn->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  backBtn->setAccessibilityIdentifier("backBtn");
  backBtn->addAction(
      [weak](UIControl& c) {
        // Passes the button itself so that back can disable it for a while; the notification route
        // passes null instead.
        if (auto s = weak.lock()) s->back(std::static_pointer_cast<UIButton>(c.shared_from_this()));
      },
      UIControlEventTouchUpInside);
  setLeftBack();
  dateBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  dateBtn->setFrame(CGRectMake(0, 7, 35, 35));
  dateBtn->setImage(UIImage::imageNamed("icon_remote_list_new"), UIControlStateNormal);
  dateBtn->setAccessibilityIdentifier("dateBtn");
  dateBtn->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->dateBtnClick();
      },
      UIControlEventTouchUpInside);
  deleteBtn = UIButton::buttonWithType(UIButtonTypeCustom);
  deleteBtn->setFrame(CGRectMake(0, 0, 21.5, 21));
  deleteBtn->setBackgroundImage(UIImage::imageNamed("pushMsg_control_Icon"), UIControlStateNormal);
  deleteBtn->setAccessibilityIdentifier("deleteBtn");
  deleteBtn->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->deleteClick();
      },
      UIControlEventTouchUpInside);
  setRightItems();

  const std::string kind = gateWayModel ? gateWayModel->deviceType : "";
  const CGRect b = view()->bounds();
  if (kind != "lock" && kind != "gateWay") {
    const double s = alarms::shortSide() * 40 / 720;
    // The two tabs meet in the middle. With a width and short side of 360, s is 20 and tabW is
    // 160, so they start at 20 and 180.
    const double tabW = (b.size.width - 2 * s) / 2;
    auto tab = [&](double x, const std::string& key, void (HVAlarmViewController::*action)()) {
      auto l = std::make_shared<UILabel>(CGRectMake(x, 0, tabW, 38));
      l->setText(alarms::text(key));
      l->setTextAlignment(NSTextAlignmentCenter);
      l->setBackgroundColor(UIColor::clearColor());
      l->setUserInteractionEnabled(true);
      auto tap = std::make_shared<UITapGestureRecognizer>();
      tap->addAction([weak, action](UIGestureRecognizer&) {
        if (auto sc = weak.lock()) ((*sc).*action)();
      });
      l->addGestureRecognizer(tap);
      view()->addSubview(l);
      return l;
    };
    picLabel = tab(s, "alarm_Normal", &HVAlarmViewController::picLabelClick);
    videoLabel = tab(b.size.width / 2, "alarm_Cloud", &HVAlarmViewController::videoLabelClick);
    orderImageView = std::make_shared<UIImageView>();
    auto marker = UIImage::imageNamed("icon-tab-pic");
    // Without the image the marker still gets a 20 by 3 frame, which keeps the arithmetic in
    // moveMarker valid.
    CGSize ms = marker ? marker->size() : CGSizeMake(20, 3);
    orderImageView->setImage(marker);
    orderImageView->setFrame(CGRectMake(0, 0, ms.width, ms.height));
    view()->addSubview(orderImageView);
    // Places the marker at once, because the tab handlers below leave selectKind before their own
    // moveMarker call when the network status is 2.
    moveMarker(false);
    if (alarmType == 0)
      picLabelClick();
    else
      videoLabelClick();
    auto line = std::make_shared<UIView>(CGRectMake(0, 38, b.size.width, 0.5));
    line->setBackgroundColor(alarms::rgb(236, 238, 240));
    view()->addSubview(line);
    haveImageView = true;
  } else {
    alarmType = 0;
    const double m = alarms::isXScreen() ? 88 : 64;
    // With no tab strip, the scroll view and left table take back its 38 points. Content one page
    // wide keeps the second table out of reach, which is why alarmType is forced to 0.
    backScrollView->setFrame(CGRectMake(0, 0, b.size.width, b.size.height - m));
    alarmTableView->setFrame(CGRectMake(0, 0, b.size.width, b.size.height - m));
    backScrollView->setContentSize(CGSizeMake(b.size.width, 0));
    haveImageView = false;
  }
}

void HVAlarmViewController::moveMarker(bool animated) {
  // Screens for "lock" and "gateWay" have no tabs, so there is nothing to move.
  if (!orderImageView || !picLabel) return;
  auto chosen = alarmType == 0 ? picLabel : videoLabel;
  auto place = [this, chosen] {
    CGRect f = orderImageView->frame();
    const CGRect t = chosen->frame();
    // Centres the marker on the tab's bottom edge. A tab at x 20, 160 wide and 38 high, with a 20
    // by 3 marker, gives x = 20 + 80 - 10 = 90 and y = 38 - 1.5 = 36.5.
    f.origin.x = t.origin.x + t.size.width / 2 - f.size.width / 2;
    f.origin.y = t.origin.y + t.size.height - f.size.height / 2;
    orderImageView->setFrame(f);
  };
  picLabel->setTextColor(alarmType == 0 ? kGreen() : kDark());
  videoLabel->setTextColor(alarmType == 0 ? kDark() : kGreen());
  if (animated)
    UIView::animateWithDuration(0.25, place);
  else
    place();
}

void HVAlarmViewController::picLabelClick() { selectKind(0); }

void HVAlarmViewController::videoLabelClick() {
  if (dateBtn) dateBtn->setHidden(false);
  selectKind(1);
}

void HVAlarmViewController::selectKind(long kind) {
  if (isEdit) eixtEdit();
  // Checked before alarmType changes, so a refused switch leaves the old tab, marker and
  // connection as they were. Edit mode has already ended by then.
  if (auto app = AppDelegate::shared(); app && app->currentNetStatus == 2) {
    toast("noNetConnect");
    return;
  }
  alarmType = kind;
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  if (connectDeviceSuccess) {
    // Cleared before the disconnect, so anything that runs because of the closing already sees the
    // screen as not connected.
    connectDeviceSuccess = false;
    sdk->disconnect(1);
  }
  moveMarker(true);
  const double w = view()->bounds().size.width;
  const double x = backScrollView->contentOffset().x;
  // Scrolls only when the wanted page is not in place, so choosing a kind whose page is already
  // showing causes no second movement.
  if (kind == 0 && x != 0) backScrollView->setContentOffset(CGPointMake(0, 0));
  if (kind == 1 && x == 0) backScrollView->setContentOffset(CGPointMake(w, 0));
  getPushMsgPageWithType(false);
}

void HVAlarmViewController::dateBtnClick() {
  if (isEdit) {
    toast("catLocal_manager_can'tChangeDate");
    return;
  }
  if (hVCalendarView->isShow)
    hVCalendarView->hide();
  else
    hVCalendarView->show();
  // Copied back from the calendar after the call, so the flag follows what the view really did.
  calendarIsShow = hVCalendarView->isShow;
}

void HVAlarmViewController::selectDay(const std::string& day) {
  calendarIsShow = false;
  // The request below takes no day as an argument, so the chosen day has to be stored first.
  dateStr = day;
  getPushMsgPageWithType(false);
}

// A null sender means the call came from the kClosePlayBack notification: the same steps run, but
// no button is disabled.
void HVAlarmViewController::back(const std::shared_ptr<UIButton>& sender) {
  if (dateBtn) dateBtn->setHidden(false);
  if (hVCalendarView && hVCalendarView->isShow) {
    hVCalendarView->hide();
    calendarIsShow = false;
    return;
  }
  if (sender) {
    sender->setEnabled(false);
    // Blocks repeated presses for three seconds. The weak reference lets the button go with its
    // screen if that is released before the timer fires.
    std::weak_ptr<UIButton> weakSender = sender;
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 3 * NSEC_PER_SEC), dispatch_get_main_queue(), [weakSender] {
      if (auto b = weakSender.lock()) b->setEnabled(true);
    });
  }
  ProgressHUD::dismiss();
  // Selections are cleared before the reload, so the visible cells are redrawn unselected.
  for (auto& group : handelAlarmArr)
    for (auto& r : group) r->isSelected = false;
  if (auto t = tableInFront()) t->reloadData();
  if (isEdit) {
    eixtEdit();
    return;
  }
  HVDeviceManager::sharedInstance()->refreshUnReadAlarm(deviceGuid);
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  // Must come before connectDeviceSuccess is tested below, since a stale true would lead into the
  // branch that waits for a closing report.
  forgetALostChannel();
  if (!deviceModel || deviceModel->constyleValue() != 1) {
    sdk->setRole(sdk->qlkRemoteDownloadVideoDelegate, std::weak_ptr<QLKremoteDownloadDelegate>());
    sdk->setRole(sdk->vTLGetDeviceRecDownloadProgressDelegate,
                 std::weak_ptr<VTLGetDeviceRecDownloadProgressDelegate>());
    if (connectDeviceSuccess) {
      ProgressHUD::show("");
      // This path returns without popping; leaving waits for the connection to close. backClick
      // and backMark are set before the disconnect, so they are in place however soon its report
      // arrives.
      backClick = true;
      backMark = StackLeave::of(shared_from_this());
      sdk->disconnect(1);
      return;
    }
    ProgressHUD::dismiss();
    defaults().setBool(false, alarms::kHVAlarm);
    // With a constyle value of 1 the screen doesn't wait: it asks for the disconnect and is popped
    // straight away.
    defaults().synchronize();
  } else if (connectDeviceSuccess) {
    sdk->disconnect(1);
  }
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

// A page over this one may have taken channel 1 and closed it (a door bell's call answered from an alarm's video
// connects the bell there and disconnects it on hang-up), and its reports went to that page: this one still took
// itself as connected. Shown again it would not connect, and its back would wait behind the busy indicator for the
// closing report of a connection that is gone, or close another device's.
void HVAlarmViewController::forgetALostChannel() {
  // The SDK is asked only when the flag is true, and the answer can only lower it; a live channel
  // never raises it here.
  if (connectDeviceSuccess && !QLKNimbrelSDK::shareQLKNimbrelSDK()->checknLocalChannelExistConnect(1, deviceGuid))
    connectDeviceSuccess = false;
}

void HVAlarmViewController::pushNotice() {
  NSNotificationCenter::defaultCenter().addObserver(self(), &HVAlarmViewController::refreshList, alarms::kRefreshList);
}

void HVAlarmViewController::setUserInteractionEnabled() { takeTouches(true); }

// These observers are added once, from viewDidLoad, and stay until the destructor, so they also
// act while another page covers this one.
void HVAlarmViewController::setupAlarmObservers() {
  auto& c = NSNotificationCenter::defaultCenter();
  std::weak_ptr<HVAlarmViewController> weak = self();
  c.addObserver(self(), &HVAlarmViewController::enterForegroundNote, "UIApplicationWillEnterForegroundNotification");
  c.addObserver(self(), &HVAlarmViewController::enterBackgroundNote, "UIApplicationDidEnterBackgroundNotification");
  c.addObserver(
      std::weak_ptr<void>(self()),
      [weak](const NSNotification&) {
        if (auto s = weak.lock()) s->back(nullptr);
      },
      alarms::kClosePlayBack);
}

void HVAlarmViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  defaults().setBool(true, alarms::kHVAlarm);
  auto& c = NSNotificationCenter::defaultCenter();
  // Removing first prevents a double registration when the screen appears again. pushNotice adds
  // the observer back a second later, so refresh notices posted in between don't reach
  // refreshList.
  c.removeObserver(this, alarms::kRefreshList);
  std::weak_ptr<HVAlarmViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC), dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->pushNotice();
  });
  c.addObserver(self(), &HVAlarmViewController::playAlarmVideo, alarms::kPlayVideo);
  c.addObserver(self(), &HVAlarmViewController::setUserInteractionEnabled, alarms::kSetUserInteractionEnabled);
  defaults().setBool(true, alarms::kIsRefresh);
  defaults().synchronize();
  takeTouches(true);
  // The right-hand list ends here without opening a connection; only alarmType 0 with an SD card
  // in the device goes on to connect.
  if (alarmType == 1) return;
  showAlarmRead = true;
  forgetALostChannel();
  if (deviceModel && deviceModel->hasSdcard()) {
    if (connectDeviceSuccess) {
      takeTouches(true);
    } else {
      // Touches are blocked while connecting. They can return through the
      // kSetUserInteractionEnabled notice, the prompt alert or the next appearance.
      takeTouches(false);
      if (deviceModel->constyleValue() != 1) isLoadImage = false;
      connetDevice();
    }
  }
  if (auto t = tableInFront()) t->reloadData();
  if (!connectDeviceSuccess) connectDeviceSuccess = false;
}

void HVAlarmViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  // Claimed again on every appearance, because a page shown over this one may have taken the roles
  // in the meantime.
  sdk->setRole(sdk->nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>(self()));
  sdk->setRole(sdk->nbrNWTDDelegate, std::weak_ptr<nbrNetWorkHelpTextDataDelegate>(self()));
}

void HVAlarmViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  ProgressHUD::dismiss();
  auto& c = NSNotificationCenter::defaultCenter();
  c.removeObserver(this, alarms::kRefreshList);
  c.removeObserver(this, alarms::kPlayVideo);
  c.postNotificationName(alarms::kCloseAlarmView);
  if (deleteAlert) deleteAlert->hide();
  // The list holds copies of the pointers, so an alert stays alive through its own hide() even if
  // hiding it clears the member.
  for (auto a : {msgView, alarmVideoAlert})
    if (a && a->isOnShowing()) a->hide();
}

void HVAlarmViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  std::weak_ptr<HVAlarmViewController> weak = self();
  // Queued for a later turn of the main queue, so it also removes an indicator raised after the
  // dismissal in viewWillDisappear. It captures nothing from the screen and may run after its
  // release.
  dispatch_async(dispatch_get_main_queue(), [] { ProgressHUD::dismiss(); });
  showAlarmRead = false;
  defaults().setBool(false, alarms::kIsRefresh);
  defaults().synchronize();
}

HVAlarmViewController::~HVAlarmViewController() {
  // shared_from_this no longer works here, so the observers are matched by raw address. It is the
  // address of this class's own object, the same one self() gave at registration.
  NSNotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  // The roles hold this screen weakly: a released screen is already gone from them.
  if (msgView && msgView->isOnShowing()) msgView->hide();
  if (alarmVideoAlert && alarmVideoAlert->isOnShowing()) alarmVideoAlert->hide();
  if (auto app = AppDelegate::shared()) app->isPlay = false;
  (void)sdk;
}

void HVAlarmViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                          const std::string&, int) {
  const long tag = alert.tag();
  // Alerts are told apart by tag alone, and a tag not matched here or below is treated as the
  // delete confirmation. A new kind of alert needs its own branch ahead of that point.
  if (tag == alarms::kInfoAlertTag || tag == alarms::kNoVideoTag) {
    alert.hide();
    return;
  }
  if (tag == alarms::kPromptTag) {
    defaults().setBool(false, alarms::kShowAlarmViewForRead);
    defaults().synchronize();
    ProgressHUD::dismiss();
    takeTouches(true);
    // Button 1 starts playback; any other index just ends the prompt, with the stored flag already
    // cleared and touches restored.
    if (index == 1) {
      alert.hide();
      playAlarmVideo();
    }
    return;
  }
  // The delete confirmation.
  if (index == 0) return;
  alert.hide();
  // Tested before the busy indicator appears and the button is disabled, so a refused delete
  // leaves neither behind.
  if (!defaults().boolForKey(alarms::kNetCon)) {
    QLKAlertHelper::shareAlertHelper().alertToastWithController(shared_from_this(), alarms::text("noNetConnect"));
    return;
  }
  ProgressHUD::show("", false);
  // Disabled before the request goes out, so a second tap can't send the same delete twice.
  if (selectDeleteBtn) selectDeleteBtn->setEnabled(false);
  deleteAlarmPushInfo(deleteType);
  // Reset only after the call, so deleteAlarmPushInfo still runs with the old value in place.
  selectAllType = false;
}
