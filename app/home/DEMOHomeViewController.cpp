/*
 * Runs the home screen's device list: it shows the records HVDeviceManager holds, opens the page
 * that fits a tapped device and keeps loading, empty and filled states apart. One shared instance
 * is created on demand and released by DEMOHomeVCDealloc. Manager callbacks and notifications lead
 * to refreshTable or refreshTableView, which copy the manager's sorted records into
 * deviceSourceArray and redraw. When APDeviceSourceArray holds rows, it takes the place of that
 * array in the table. The chosen group, list size and many screen flags live in the user defaults,
 * so a caller that changes them must store them before asking for a reload.
 */
#include "app/home/DEMOHomeViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <sstream>

#include "app/devices/HomeDeviceSdk.h"
#include "app/devices/HomeGatewayLogin.h"
#include "app/devices/HomeKeys.h"
#include "app/home/DEMOGroupViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/PELLIXIntModel.h"
#include "app/shell/QLKImageHelper.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/location.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/side_menu.h"
#include "platform/uikit/window.h"

namespace {

// A function-local static is built on first use, so the lock exists however early the first caller
// comes. The mutex is not recursive: code that holds it must not call shareDEMOHomeVC or existing.
std::mutex& classLock() {
  static std::mutex m;
  return m;
}
// Hands out a reference to the one owning pointer, so a caller can fill, move or clear it. The
// reference must not be used after the lock is released.
std::shared_ptr<DEMOHomeViewController>& instance() {
  static std::shared_ptr<DEMOHomeViewController> home;  // guarded by classLock()
  return home;
}

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
// A member that is a text; "" for any other value.
std::string textMember(const Json::Value& d, const char* key) {
  // The type is checked before the text is read, so a number stored under the key gives "" as
  // well: {"groupId": 7} counts as having no text.
  return safe::objectForKey(d, key).isString() ? safe::text(d, key).value_or("") : "";
}
// The string check matters for an empty id: textMember gives "" for a missing groupId too, and
// without the check a group lacking the member would match the ungrouped choice "".
bool isGroup(const Json::Value& g, const std::string& id) {
  return safe::objectForKey(g, "groupId").isString() && textMember(g, "groupId") == id;
}

// rfind with position 0 is a prefix test: "IPC-V-123" passes, "Home-IPC-1" does not. Without a
// Wi-Fi name the text is empty and the answer is false.
bool onDeviceAccessPoint() { return HVNetInfoHelper::getWifiName().value_or("").rfind("IPC-", 0) == 0; }
bool tallPhone() {
  // Compares pixels of the screen mode, not points, and rounds them first because the sizes are
  // floating-point. A size outside the three pairs counts as not tall.
  const auto mode = UIScreen::mainScreen().currentMode().size;
  const int w = int(std::lround(mode.width)), h = int(std::lround(mode.height));
  return (w == 1125 && h == 2436) || (w == 1242 && h == 2688) || (w == 828 && h == 1792);
}
// A string-table format with "%@" places filled in turn.
std::string format(const std::string& pattern, const std::vector<std::string>& values) {
  // With pattern "%@ of %@" and values {"2"} the result is "2 of ": a place without a value
  // becomes empty, and surplus values are ignored.
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "%@") == 0) {
      out += next < values.size() ? values[next++] : "";
      // Steps over the "@" of the place just filled; the loop's own increment steps over the "%".
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// Three conditions must hold together: Simplified Chinese, the in-China flag and the model's own
// switch. loadNoDeviceUI uses the answer to leave room for the banner above the empty-list
// picture.
bool bannerEdition() {
  return defaults().stringForKey(home::kLanguages) == "zh-Hans" && defaults().boolForKey(home::kIsInChina) &&
         PELLIXIntModel::sharedInstance().showAdScroll();
}

// The access-point devices remembered under `key`, as records marked as access-point entries.
std::vector<std::shared_ptr<DeviceInfoModel>> withApDevices(std::vector<std::shared_ptr<DeviceInfoModel>> rows,
                                                            const Json::Value& wifiDevices) {
  // Anything but an object leaves the rows as they came. The vector is a copy, but its records are
  // shared with the caller's list.
  if (!wifiDevices.isObject()) return rows;
  for (const auto& name : safe::keys(wifiDevices)) {
    auto r = std::make_shared<DeviceInfoModel>();
    const Json::Value& entry = safe::objectForKey(wifiDevices, name);
    // An entry that is not an object still gives a row, carrying nothing but the two marks set
    // below.
    if (entry.isObject()) r->setValuesForKeysWithDictionary(entry);
    r->isNeedShowAp = true;
    r->isDirect = true;
    // Inserting at the front puts the access-point rows above the others and turns the key order
    // round: keys a, b before row x give b, a, x.
    rows.insert(rows.begin(), r);
  }
  return rows;
}

// The device table: the pull-up footer sits under the content however the content's height changes (the
// pull-to-refresh package moves it only on a scroll).
class DeviceTable : public UITableView {
 public:
  using UITableView::UITableView;
  // Weak, so the table does not own the footer; the screen holds it in footer_. Once it is gone,
  // layout simply skips the placing.
  std::weak_ptr<UIView> footer;
  void layoutSubviews() override {
    // The base layout runs first, so the content height read below is the one that belongs to this
    // pass.
    UITableView::layoutSubviews();
    if (auto f = footer.lock())
      f->setFrame(CGRectMake(0, contentSize().height, bounds().size.width, f->frame().size.height));
  }
};

}  // namespace

// --- Single instance ------------------------------------------------------------------------------------------------

std::shared_ptr<DEMOHomeViewController> DEMOHomeViewController::shareDEMOHomeVC() {
  // Test and creation share one lock, so two threads asking at once get the same screen and not
  // two.
  std::lock_guard<std::mutex> lk(classLock());
  if (!instance()) instance() = std::make_shared<DEMOHomeViewController>();
  return instance();
}

// For callers that must not bring the screen into being: the result is null before the first
// shareDEMOHomeVC and after DEMOHomeVCDealloc.
std::shared_ptr<DEMOHomeViewController> DEMOHomeViewController::existing() {
  std::lock_guard<std::mutex> lk(classLock());
  return instance();
}

// Ends the single instance. The pointer is moved out under the lock, the work is stopped outside
// it, and the manager is released last, even when there was no screen. The next shareDEMOHomeVC
// then builds a fresh one.
void DEMOHomeViewController::DEMOHomeVCDealloc() {
  std::shared_ptr<DEMOHomeViewController> old;
  {
    std::lock_guard<std::mutex> lk(classLock());
    // The local pointer keeps the screen alive through the stopping calls below, although
    // instance() is already empty. If the lock were still held there, a callback asking for the
    // shared screen would block for good.
    old = std::move(instance());
    instance().reset();
  }
  // Outside the class lock: the listener's stop and the observers call out.
  if (old) {
    old->stopTimer();
    old->stopBCBroadcast();
    old->cancelRefresh();
    old->removeMyObserver();
  }
  HVDeviceManager::deviceManagerDealloc();
}

// me() cannot be used here, because shared ownership has already ended when a destructor runs. The
// observers are therefore removed by plain address.
DEMOHomeViewController::~DEMOHomeViewController() {
  if (lanSerchtimer) lanSerchtimer->invalidate();
  for (auto* t :
       {&redrawTimer_, &rowTimer_, &endPullTimer_, &gatewayTimer_, &statusTimer_, &autoLoginTimer_, &listWaitTimer_})
    if (*t) (*t)->invalidate();
  NSNotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

// Works only while a shared_ptr owns the screen: calling it from the constructor or destructor
// would throw. Closures that outlive a call should take a weak pointer made from it, or they keep
// the screen alive.
std::shared_ptr<DEMOHomeViewController> DEMOHomeViewController::me() {
  return std::static_pointer_cast<DEMOHomeViewController>(shared_from_this());
}

// --- Life cycle ------------------------------------------------------------------------------------------------------

void DEMOHomeViewController::viewDidLoad() {
  // The order matters: tableHeightDel and the list size come before setTableView, the table before
  // loadNoDeviceUI, which adds its view to it, and the rows before the final reload.
  BaseViewController::viewDidLoad();
  auto& d = defaults();
  // Height taken off the view's for the table frame in setTableView, larger on the tall phones.
  tableHeightDel = tallPhone() ? 172 : 113;
  const std::string size = d.stringForKey(home::kListSize);
  // An unset size means big, so a first launch gets the large rows; any stored text other than
  // "big" means small.
  isSmallDeviceList = !(size.empty() || size == "big");
  firstPull = true;
  const CGRect screen = UIScreen::mainScreen().bounds();
  width = screen.size.width;
  height = screen.size.height;
  isShowAPTip = false;
  APDeviceSourceArray.clear();
  APDeviceArr = Json::Value(Json::arrayValue);
  AddFailDeviceArr = Json::Value(Json::arrayValue);
  deviceSourceArray.clear();
  firstStart = 0;
  view()->setBackgroundColor(UIColor::whiteColor());

  auto manager = HVDeviceManager::sharedInstance();
  // The delegate is set before the list is asked for, so that an early answer already finds this
  // screen.
  manager->delegate = std::static_pointer_cast<HVDeviceManagerDelegate>(me());
  reloadMyDeviceList();

  titleVC = std::make_shared<UILabel>(CGRectMake(0, 0, 150, 44));
  titleVC->setTextAlignment(NSTextAlignmentCenter);
  titleVC->setTextColor(rgb(50, 54, 58));
  titleVC->setFont(UIFont::systemFontOfSize(18));
  navigationItem().titleView = titleVC;
  // The stored group may have been deleted since the last run. It is looked up among the manager's
  // groups, and if none matches, the stored choice and the member are both cleared so that title
  // and rows agree on the ungrouped list.
  selectGroupId = d.stringForKey(home::kSelectGroup);
  std::string title = NSLocalizedString("device_list");
  if (!selectGroupId.empty()) {
    bool found = false;
    for (const auto& g : manager->GroupDeviceArr)
      if (isGroup(g, selectGroupId)) {
        title = textMember(g, "groupName");
        found = true;
      }
    if (!found) {
      d.setObject("", home::kSelectGroup);
      selectGroupId.clear();
    }
  }
  titleVC->setText(title);

  setNavBarItem();
  setTableView();

  // Remembered access-point rows are added only if both dictionaries hold something. With an empty
  // access-point dictionary the remembered Wi-Fi entries are dropped from the defaults instead, so
  // later redraws do not bring them back.
  const Json::Value ap = apDeviceDic();
  const Json::Value wifi = d.dictionaryForKey(home::kApWifiDeviceDic);
  deviceSourceArray = manager->getSortDevicesArrays();
  if (ap.isObject() && !ap.empty()) {
    if (wifi.isObject() && !wifi.empty()) deviceSourceArray = withApDevices(deviceSourceArray, wifi);
  } else {
    d.removeObjectForKey(home::kApWifiDeviceDic);
  }
  deviceSourceDic = manager->devDict;
  addNotice();
  creatErrorTip();
  startLanSearchDeviceTimer();
  startBCBroadcast();
  // Starts from the stored login state; the one-shot timer below calls setAutoLoginValue five
  // seconds later. The timer's block holds the screen weakly, so it does not delay its release.
  autoLogin = d.boolForKey(home::kUserLoginStatus);
  std::weak_ptr<DEMOHomeViewController> weak = me();
  autoLoginTimer_ = NSTimer::scheduledTimerWithTimeInterval(5, false, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->setAutoLoginValue();
  });
  creatPushTip();
  showPushTip();
  d.setBool(false, home::kIsAPLink);
  // Needs the table from setTableView and ends with showListState, which picks the loading, empty
  // or filled state for the rows just read.
  loadNoDeviceUI();
  tableview->reloadData();
}

void DEMOHomeViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  getLocationPower();
  isCurrentView = true;
  // Taken again at each appearance: delegate is a plain field with room for one receiver, so
  // another assignment while this screen was covered would have ended the callbacks here.
  HVDeviceManager::sharedInstance()->delegate = std::static_pointer_cast<HVDeviceManagerDelegate>(me());
  setPlayStatus();
  // The flag is set only when a side menu is in place and its left page really is the group menu;
  // otherwise the step is passed over.
  if (auto menu = SideMenuViewController::of(me()))
    if (auto groups = std::dynamic_pointer_cast<DEMOGroupViewController>(menu->leftMenuViewController()))
      groups->isMenuView = true;
  auto& d = defaults();
  d.setBool(true, home::kIsRefresh);
  d.setBool(true, home::kShowSetHelp);
  d.setBool(true, home::kIsDemoHomeController);
  d.setBool(false, home::kHVLand);
  d.setBool(false, home::kNeedBack);
  d.setBool(false, home::kShowAlarm);
  d.synchronize();
  // The type check tells a stored "no" from a missing value. boolForKey alone gives false for
  // both, and a fresh install would show the no-network bar.
  if (d.objectForKey(home::kNetCon).isBool() && !d.boolForKey(home::kNetCon)) showNoNet();
  if (tableview && tableview->tableHeaderView()) {
    const bool store = d.stringForKey(home::kLanguages) == "zh-Hans" && d.boolForKey(home::kIsInChina) &&
                       PELLIXIntModel::sharedInstance().showStore();
    tableview->tableHeaderView()->setHidden(!store);
  }
  loadWifi(true);
  // The list is the root of its tab and always shows its bar (title, side menu, add): a page above it that hid
  // the bar and was left by another road (turned, a ring, the tab switched) must not take it away.
  if (auto nav = navigationController()) {
    nav->setNavigationBarHidden(false, false);
    if (auto hairline = getLineViewInNavigationBar(nav->navigationBar())) hairline->setHidden(true);
  }
  showListState();
  layoutTipBars();
  if (d.boolForKey("showAD"))
    if (auto app = AppDelegate::shared()) app->showStartAdView();
}

void DEMOHomeViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  isCurrentView = true;
  // Offers an access-point device when no such offer is showing and the phone is not already on a
  // device's own Wi-Fi.
  if (!isShow && !onDeviceAccessPoint()) addApDeviceToList();
  // The app-update notice: "flag_latest_chinese_english", shown when the installed version is lower.
  auto& d = defaults();
  const Json::Value pellix = d.objectForKey(home::kPellix);
  const std::string version = pellix.isString() ? safe::text(pellix).value_or("") : "";
  // Without notice text the method ends here, so anything added below runs only when there is a
  // version to compare.
  if (version.empty()) return;
  std::vector<std::string> parts;
  std::stringstream in(version);
  for (std::string part; std::getline(in, part, '_');) parts.push_back(part);
  // Fills up to four parts so the reads of parts[0] to parts[3] stay in range. "1_3.2.0" gives
  // "1", "3.2.0" and two empty texts, which leaves the message empty.
  parts.resize(std::max<size_t>(parts.size(), 4));
  d.setObject(parts[0], home::kUpdateDeviceVersion);
  // compareStr is true only for a strictly lower version: 3.1.0 installed against 3.2.0 gives the
  // notice, 3.2.0 against 3.2.0 does not.
  if (compareStr(d.stringForKey(home::kStreamId), parts[1])) {
    d.setBool(true, home::kSaveBackView);
    if (!isUpdateDeviceVersion) {
      const std::string title = format(NSLocalizedString("DEMOHOME_upload"), {parts[1]});
      const std::string message = d.stringForKey(home::kLanguages) == "en" ? parts[3] : parts[2];
      updateAlert = QLAlertView::initWithTitle(title, message, std::static_pointer_cast<QLAlertViewDelegate>(me()),
                                               NSLocalizedString("cancel"), NSLocalizedString("DEMOHOME_go_upload"));
      updateAlert->setTag(106);
      updateAlert->show();
    }
    // With flag "1" the mark is not set here, so the notice returns the next time the screen
    // appears. With another flag it is set after the first notice and holds back the later ones.
    if (parts[0] != "1") isUpdateDeviceVersion = true;
  }
}

void DEMOHomeViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  isCurrentView = false;
  auto& d = defaults();
  d.setBool(false, home::kIsRefresh);
  d.setBool(false, home::kShowSetHelp);
  d.setBool(false, home::kIsDemoHomeController);
  d.synchronize();
  // The pop-up views sit outside this screen's own life cycle, so they are removed by hand; the
  // superview goes last, after the views that may lie in it.
  if (moreBtnView) {
    if (moreBtnView->connectBackView) moreBtnView->connectBackView->removeFromSuperview();
    if (moreBtnView->settingBackView) moreBtnView->settingBackView->removeFromSuperview();
    if (auto back = moreBtnView->superview()) back->removeFromSuperview();
  }
  // Alerts left open would stay above the next page. The pointers are kept, so hide may be called
  // on an alert that was closed long ago.
  for (auto& a : {updateAlert, tipAlert, alertAddAPDevice, deleteAlert, editAlert})
    if (a) a->hide();
  if (auto app = AppDelegate::shared()) {
    // A tag of 0 means that no alarm alert is recorded, so there is nothing to hide.
    if (app->alarmAlert.tag != 0) app->ui().hideAlert(app->alarmAlert.tag);
    app->hiddenAdView(true);
  }
}

// The album moved to the application's own folder: told once.
void DEMOHomeViewController::showPhotoTip() {
  auto& d = defaults();
  if (!d.boolForKey("albumCopyAlready")) return;
  tipAlert =
      QLAlertView::initWithTitle(NSLocalizedString("Tip"), NSLocalizedString("photoMoveTip"),
                                 std::static_pointer_cast<QLAlertViewDelegate>(me()), "", NSLocalizedString("sure"));
  tipAlert->show();
  d.setBool(false, "albumCopyAlready");
}

void DEMOHomeViewController::setLoadWait() {
  // Also guards showListState, which can run before the table exists. That caller asks for a new
  // indicator only while there is none; a direct second call would add another on top.
  if (!tableview) return;
  activityIndicatorView = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  activityIndicatorView->setCenter(view()->center());
  activityIndicatorView->setHidesWhenStopped(true);
  tableview->addSubview(activityIndicatorView);
  activityIndicatorView->startAnimating();
}

// The table takes the tab bar's room too.
void DEMOHomeViewController::hideTabBar() {
  auto tabs = tabBarController();
  if (!tabs || !tabs->tabBar() || tabs->tabBar()->isHidden()) return;
  auto root = tabs->view();
  const auto& subs = root->subviews();
  if (subs.empty()) return;
  // The tab bar may be the first subview. If it is and another view follows, that other view is
  // the content; otherwise the first one is taken.
  auto content = subs.size() > 1 && subs[0] == tabs->tabBar() ? subs[1] : subs[0];
  CGRect b = content->bounds();
  b.size.height += tabs->tabBar()->frame().size.height;
  content->setFrame(b);
  if (tableview) {
    tableview->setFrame(
        CGRectMake(0, 0, tableview->frame().size.width, UIScreen::mainScreen().bounds().size.height - 64));
    tableview->setTableHeaderView(nullptr);
  }
}

// Dotted versions compared part by part (major, then minor, then patch), so 3.0.0 is not lower than 2.9.9.
bool DEMOHomeViewController::compareStr(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& s) {
    std::vector<long> out;
    std::stringstream in(s);
    // Parts are compared as numbers, not as text, so 3.10.0 is higher than 3.9.0.
    for (std::string p; std::getline(in, p, '.');) out.push_back(DeviceInfoModel::textInt(p));
    out.resize(3, 0);
    return out;
  };
  const auto x = parts(a), y = parts(b);
  // The first differing part decides. Equal versions run through the loop and give false, so the
  // comparison is strict.
  for (int i = 0; i < 3; ++i)
    if (x[i] != y[i]) return x[i] < y[i];
  return false;
}

// --- Notifications ---------------------------------------------------------------------------------------------------

void DEMOHomeViewController::addNotice() {
  auto& c = NSNotificationCenter::defaultCenter();
  auto self = me();
  c.addObserver(self, &DEMOHomeViewController::reloadMyDeviceList, home::kReloadMyDeviceList);
  c.addObserver(self, &DEMOHomeViewController::refreshDeviceList, home::kRefreshDeviceList);
  c.addObserver(self, &DEMOHomeViewController::refreshTableView, home::kRefreshTableView);
  c.addObserver(self, &DEMOHomeViewController::refreshNum, home::kRefreshNum);
  c.addObserver(self, &DEMOHomeViewController::showNoNet, home::kShowNoNet);
  c.addObserver(self, &DEMOHomeViewController::hiddenNoNet, home::kHiddenNoNet);
  c.addObserver(self, &DEMOHomeViewController::showErrorTip, home::kShowErrorTip);
  c.addObserver(self, &DEMOHomeViewController::hiddenErrorTip, home::kHiddenErrorTip);
  c.addObserver(self, &DEMOHomeViewController::bellLionStatusNotification, "bellLionStatusNotification");
  c.addObserver(self, &DEMOHomeViewController::uploadNotifacation, "uploadNotifacation");
  // Despite their names, the two handlers are tied to resigning and becoming active. They
  // therefore also run when a system prompt or an incoming call covers the app for a moment, not
  // just on a real move to the background.
  c.addObserver(self, &DEMOHomeViewController::applicationDidEnterBackground,
                UIApplicationWillResignActiveNotification);
  c.addObserver(self, &DEMOHomeViewController::applicationDidEnterForeground, UIApplicationDidBecomeActiveNotification);
  // The door bell just added (object {"deviceGuid"}), and the cloud purchase (user info {"deviceGuid"}).
  auto numberIn = [](const Json::Value& v) { return textMember(v, "deviceGuid"); };
  // The blocks below are held by the notification center, so they capture the screen weakly; a
  // strong pointer would keep it alive after DEMOHomeVCDealloc.
  std::weak_ptr<DEMOHomeViewController> me_ = self;
  c.addObserver(
      std::weak_ptr<void>(self),
      [me_, numberIn](const NSNotification& n) {
        if (auto s = me_.lock()) s->addBellGetData(numberIn(n.object.value()));
      },
      "addBellGetData");
  c.addObserver(
      std::weak_ptr<void>(self),
      [me_, numberIn](const NSNotification& n) {
        if (auto s = me_.lock()) s->getVideoMemeber(numberIn(n.userInfo));
      },
      "getVideoCardGuid");
  // Captures nothing and goes through the static method, because this notification releases the
  // very screen that registered for it.
  c.addObserver(
      std::weak_ptr<void>(self), [](const NSNotification&) { DEMOHomeViewController::DEMOHomeVCDealloc(); },
      home::kClear);
  // On a first launch the service addresses may arrive after the list was first asked for: ask again then, and
  // search the LAN again, since the first search found no list to match its devices against.
  std::weak_ptr<DEMOHomeViewController> weak = self;
  c.addObserver(
      std::weak_ptr<void>(self),
      [weak](const NSNotification&) {
        auto s = weak.lock();
        // Once the manager has loaded its list, the notification has nothing left to do here.
        if (!s || HVDeviceManager::sharedInstance()->hasLoadInfo) return;
        s->reloadMyDeviceList();
        s->StartLANSerchAllDevice();
      },
      home::kGetUrl);
}

void DEMOHomeViewController::removeMyObserver() {
  // Called by DEMOHomeVCDealloc while the screen is still alive, so no notification reaches it
  // between that call and its destruction.
  NSNotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
  stopTimer();
}

void DEMOHomeViewController::bellLionStatusNotification() {
  auto& d = defaults();
  // A stored bell push takes precedence over the ordinary alarm push. The same flag picks both the
  // dictionary and the device number key, so that the two belong together.
  const bool bell = !d.objectForKey("BellalarmDict").isNull();
  const Json::Value push = d.dictionaryForKey(bell ? "BellalarmDict" : "alarmDict");
  const std::string number = d.stringForKey(bell ? "BellrefreshDeviceGuid" : "refreshDeviceGuid");
  const std::string other = textMember(push, "other");
  if (other != "BellOnline" && other != "BellOffline") return;
  std::weak_ptr<DEMOHomeViewController> weak = me();
  // The values are read here and captured, but the record is looked up on the main queue, in the
  // dictionary as it stands then. The table may only be touched on that queue.
  dispatch_async(dispatch_get_main_queue(), [weak, number, other] {
    auto s = weak.lock();
    if (!s) return;
    auto m = HVDeviceManager::sharedInstance();
    // find is used instead of the index operator, so a push for an unknown number does not add an
    // empty entry.
    auto it = m->devDict.find(number);
    if (it != m->devDict.end() && it->second) it->second->online = other == "BellOnline" ? "1" : "0";
    if (s->tableview) s->tableview->reloadData();
  });
}

// Asks for the state of all door bells in one request. Records whose number starts with M or m are
// gathered, and their numbers joined with commas: M1 and m2 are sent as "M1,m2". Without such a
// record no request goes out.
void DEMOHomeViewController::reloadBellOnlionStatus() {
  DeviceDict bells;
  std::string numbers;
  for (const auto& [number, record] : HVDeviceManager::sharedInstance()->devDict)
    if (record && !record->deviceGuid.empty() && (record->deviceGuid[0] == 'M' || record->deviceGuid[0] == 'm')) {
      // The map holds the same record objects as the manager, so the answer's writes show in the
      // list without copying anything back. A bell that was removed meanwhile stays valid until
      // the answer is done.
      bells[record->deviceGuid] = record;
      numbers += (numbers.empty() ? "" : ",") + record->deviceGuid;
    }
  if (numbers.empty()) return;
  Json::Value params(Json::objectValue);
  params["sid"] = home::sessionId();
  params["deviceGuidArr"] = numbers;
  std::weak_ptr<DEMOHomeViewController> weak = me();
  const std::string path = "/deviceManage/deviceOnlineList.do";
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(home::kDeviceService, path), path + numbers, params,
      [weak, bells](const Json::Value& data) {
        auto s = weak.lock();
        if (!s || !data.isArray()) return;
        for (const auto& e : data) {
          if (!e.isObject()) continue;
          // The state is accepted as text, as true or false, or as a number. A missing member or
          // another type counts as offline.
          const Json::Value& o = safe::objectForKey(e, "online");
          const bool on = o.isString() ? DeviceInfoModel::textIsTrue(textMember(e, "online"))
                                       : (o.isBool() || o.isNumeric()) && safe::number(o).value_or(0) != 0;
          std::string number = textMember(e, "deviceGuid");
          // Blanks around the number would make the lookup below miss. A number of blanks only is
          // emptied by the first erase, and the second then starts at 0 of an empty text, which is
          // allowed.
          number.erase(0, number.find_first_not_of(" \t\r\n"));
          number.erase(number.find_last_not_of(" \t\r\n") + 1);
          // The stored state is written for an entry even if its number is not among the bells
          // asked for; the record in memory changes only when it is.
          HVDatabaseHelper::sqliteEngine().setDeviceOnline(number, "online", on ? "1" : "0");
          auto it = bells.find(number);
          if (it != bells.end()) it->second->online = on ? "1" : "0";
        }
        if (s->tableview) s->tableview->reloadData();
      },
      [](const HVNetError&) {});
}

void DEMOHomeViewController::refreshNum() {
  auto manager = HVDeviceManager::sharedInstance();
  // The numbers are copied first, so the second loop does not walk devDict while
  // refreshUnReadAlarm works on the manager, which would break the iteration if it changed the
  // dictionary.
  std::vector<std::string> numbers;
  for (const auto& [number, record] : manager->devDict) numbers.push_back(number);
  for (const auto& n : numbers) manager->refreshUnReadAlarm(n);
}

// --- Layout ----------------------------------------------------------------------------------------------------------

void DEMOHomeViewController::setNavBarItem() {
  auto self = me();
  auto group = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  group->setImage(UIImage::imageNamed("nav_icon_group_new"), UIControlStateNormal);
  group->setAccessibilityIdentifier("groupBtn");
  std::weak_ptr<DEMOHomeViewController> weak = self;
  group->addAction(
      [weak](UIControl&) {
        auto s = weak.lock();
        if (!s) return;
        if (auto nav = std::dynamic_pointer_cast<DEMONavigationController>(s->navigationController())) nav->showMenu();
      },
      UIControlEventTouchUpInside);
  auto add = std::make_shared<UIButton>(CGRectMake(0, 0, 35, 35));
  add->setImage(UIImage::imageNamed("nav_icon_addDev_new"), UIControlStateNormal);
  add->setAccessibilityIdentifier("addDeviceBtn");
  add->addTarget(self, &DEMOHomeViewController::addDeviceClick, UIControlEventTouchUpInside);
  auto space = [] {
    auto s = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
    // A negative width in front of the button pulls it closer to the screen edge than the bar's
    // standard margin.
    s->width = -5;
    return s;
  };
  navigationItem().leftBarButtonItems = {space(), UIBarButtonItem::itemWithCustomView(group)};
  navigationItem().rightBarButtonItems = {space(), UIBarButtonItem::itemWithCustomView(add)};
}

void DEMOHomeViewController::setTableView() {
  const CGRect b = view()->bounds();
  // tableHeightDel leaves the room for the bars below the table, so it must be set before this
  // runs. The local pointer keeps the derived type, since the footer member is not reachable
  // through tableview.
  auto table = std::make_shared<DeviceTable>(CGRectMake(0, 0, b.size.width, b.size.height - tableHeightDel),
                                             UITableViewStylePlain);
  tableview = table;
  tableview->separatorStyle = 0;
  tableview->dataSource = std::static_pointer_cast<UITableViewDataSource>(me());
  tableview->delegate = std::static_pointer_cast<UITableViewDelegate>(me());
  tableview->setBackgroundColor(UIColor::whiteColor());
  tableview->setAccessibilityIdentifier("deviceTable");
  if (bannersEnabled()) setHeadView();
  setFootView();
  // The pull-down header and the pull-up footer.
  std::weak_ptr<DEMOHomeViewController> weak = me();
  header_ = std::make_shared<PullRefreshHeader>([weak] {
    if (auto s = weak.lock()) s->headerRefreshingData();
  });
  // An image that cannot be found is left out, and a state without any images is not set at all,
  // so missing pictures shorten the animation but do not stop the header from working.
  std::vector<std::shared_ptr<UIImage>> idle, refreshing;
  for (int i = 1; i <= 18; ++i)
    if (auto p = UIImage::imageNamed(std::string("p") + std::to_string(i))) idle.push_back(p);
  for (int i = 1; i <= 46; ++i)
    if (auto r = UIImage::imageNamed(std::string("r") + std::to_string(i))) refreshing.push_back(r);
  if (!idle.empty()) header_->setImagesForState(idle, PullRefreshStateIdle);
  if (!refreshing.empty()) header_->setImagesForState(refreshing, PullRefreshStateRefreshing);
  header_->setBackgroundColor(UIColor::whiteColor());
  header_->attachTo(tableview);
  footer_ = std::make_shared<PullRefreshFooter>([weak] {
    if (auto s = weak.lock()) s->footerRefreshingData();
  });
  // testEndRefreshing ends the footer in this state, and the empty title is what makes it end
  // without a word.
  footer_->setTitleForState("", PullRefreshStateNoMoreData);
  footer_->attachTo(tableview);
  table->footer = footer_;
  view()->addSubview(tableview);
  addGesture();
  // Zero turns off estimated heights, so the table's content size comes from the real row heights.
  // DeviceTable places the footer by that size, and an estimate would put it in the wrong place.
  tableview->estimatedRowHeight = 0;
}

void DEMOHomeViewController::changeTitle(const std::string& title) {
  // Rereads the choice from the defaults, so the caller must store the new group before it changes
  // the title. selectGroupId and the title then change together.
  selectGroupId = defaults().stringForKey(home::kSelectGroup);
  if (titleVC) titleVC->setText(title);
}

void DEMOHomeViewController::reloadView() {
  const std::string size = defaults().stringForKey(home::kListSize);
  isSmallDeviceList = !(size.empty() || size == "big");
  if (!tableview) return;
  // On a device's own Wi-Fi the rows stay as they are and are only drawn again, in the new size if
  // that changed.
  if (onDeviceAccessPoint()) return tableview->reloadData();
  auto manager = HVDeviceManager::sharedInstance();
  const std::string group = defaults().stringForKey(home::kSelectGroup);
  // Checks the stored group against the manager's groups. A deleted group, or an empty choice that
  // matches none, goes back to the ungrouped list with its standard title before the rows are
  // fetched.
  bool known = false;
  for (const auto& g : manager->GroupDeviceArr) known = known || isGroup(g, group);
  if (!known) {
    defaults().setObject("", home::kSelectGroup);
    changeTitle(NSLocalizedString("device_list"));
  }
  deviceSourceArray = manager->getSortDevicesArrays();
  // Runs after the rows are replaced, because it decides between empty and filled by the length of
  // the arrays.
  showListState();
  tableview->reloadData();
}

void DEMOHomeViewController::setPlayStatus() {
  auto& d = defaults();
  for (const char* flag : {"HVPlayBack", "HVLand", "HVAlarm", "HVSetting", "PlayList", "HVPlayBackLand", "CreatHVVideo",
                           "HVSmart", "searchDevice"})
    d.setBool(false, flag);
  d.synchronize();
}

// Resigning active: the access-point alert goes (and is offered again on return), touches come back.
void DEMOHomeViewController::applicationDidEnterBackground() {
  if (alertAddAPDevice) alertAddAPDevice->hide();
  isShow = false;
  // Read on return: applicationDidEnterForeground repeats the access-point offer only if this is
  // set and the screen is in front.
  needShow = true;
  if (isViewLoaded()) view()->setUserInteractionEnabled(true);
}

// Becoming active: the location permission, door bells' online state, what a pull does, the access-point offer
// (while the screen is in front) and the access-point row.
void DEMOHomeViewController::applicationDidEnterForeground() {
  std::weak_ptr<DEMOHomeViewController> weak = me();
  // Hops to the main queue because everything below touches views. The weak pointer lets the
  // screen go if it is released before the block runs.
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->getLocationPower();
    s->reloadBellOnlionStatus();
    s->headerRefreshingData();
    if (s->needShow && s->isCurrentView) s->addApDeviceToList();
    s->loadWifi(true);
  });
}

void DEMOHomeViewController::uploadNotifacation() {
  std::weak_ptr<DEMOHomeViewController> weak = me();
  // The time is in nanoseconds, so the list is asked for again two seconds after the notification.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2000000000LL), dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->reloadMyDeviceList();
  });
}

// The Wi-Fi name needs the location permission: asked for here; a denied one gets the settings prompt.
bool DEMOHomeViewController::getLocationPower() {
  // strtod stops at the second dot: "12.4.1" reads as 12.4 and returns at once, while "13.1.2"
  // reads as 13.1 and goes on to the permission.
  if (std::strtod(UIDevice::currentDevice().systemVersion().c_str(), nullptr) < 13) return true;
  if (CLLocationManager::locationServicesEnabled()) {
    auto manager = std::make_shared<CLLocationManager>();
    manager->requestAlwaysAuthorization();
    manager->requestWhenInUseAuthorization();
    manager->desiredAccuracy = -1;  // the best the phone gives
    manager->distanceFilter = 5;
    manager->startUpdatingLocation();
    // The member keeps the manager alive. If the local pointer were its only owner, it would be
    // gone at the end of this block and the permission prompt would vanish with it.
    locationManger = manager;
  }
  // Only an outright refusal gives false. While the user has not yet answered, the result is true
  // and no settings prompt covers the system's question.
  if (CLLocationManager::authorizationStatus() != kCLAuthorizationStatusDenied) return true;
  auto alert = UIAlertController::alertControllerWithTitle(NSLocalizedString("wifi_tip_location"), "",
                                                           UIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::actionWithTitle("立即开启", UIAlertActionStyleDefault, [](const auto&) {
    UIApplication::sharedApplication().openURL(QLAlertViewHelper::kOpenSettingsURLString);
  }));
  presentViewController(alert, true);
  return false;
}

// Searches the view tree depth first for an image view at most one point high, which is the bar's
// hairline. A taller image view does not match, but its subviews are still searched; null means
// none was found.
std::shared_ptr<UIImageView> DEMOHomeViewController::getLineViewInNavigationBar(const std::shared_ptr<UIView>& v) {
  if (!v) return nullptr;
  if (auto image = std::dynamic_pointer_cast<UIImageView>(v))
    if (image->bounds().size.height <= 1) return image;
  for (const auto& sub : v->subviews())
    if (auto found = getLineViewInNavigationBar(sub)) return found;
  return nullptr;
}

void DEMOHomeViewController::loadNoDeviceUI() {
  const double W = view()->bounds().size.width, H = view()->bounds().size.height;
  // With the banner a view of 375 by 667 gives top = 375 / 2.4 + 15 = 171.25 and h = 667 - 64 - 49
  // - 171.25 = 382.75. Without it the area starts at 0 and is 554 high.
  double top = W / 2.4 + 15;
  double h = H - 64 - 49 - top;
  if (!bannerEdition()) {
    top = 0;
    h = H - 64 - 49;
  }
  noDeviceBgView = std::make_shared<UIView>(CGRectMake(0, top, W, h));
  noDeviceBgView->setBackgroundColor(UIColor::whiteColor());
  // Being a subview of the table it scrolls with it, and a pull down still works over the empty
  // list.
  tableview->addSubview(noDeviceBgView);
  auto picture = UIImage::imageNamed("demo_home_noDevice_image");
  const CGSize ps = picture ? picture->size() : CGSizeMake(150, 110);
  const auto mode = UIScreen::mainScreen().currentMode().size;
  const bool shortScreen = std::lround(mode.width) == 640 && std::lround(mode.height) == 960;
  auto image =
      std::make_shared<UIImageView>(CGRectMake((W - ps.width) / 2, shortScreen ? 10 : 60, ps.width, ps.height));
  image->setImage(picture);
  noDeviceBgView->addSubview(image);
  const double labelTop = image->frame().origin.y + ps.height + 30;
  auto text = std::make_shared<UILabel>(CGRectMake(0, labelTop, W, 15));
  text->setBackgroundColor(UIColor::clearColor());
  text->setFont(UIFont::systemFontOfSize(13));
  text->setTextColor(rgb(140, 144, 148));
  text->setTextAlignment(NSTextAlignmentCenter);
  text->setText(NSLocalizedString("demo_home_noDevice_lable_info"));
  noDeviceBgView->addSubview(text);
  auto shop = std::make_shared<UIButton>(CGRectMake((W - 200) / 2, labelTop + 15 + 19, 200, 40));
  shop->setTitle(NSLocalizedString("demo_home_noDevice_btn_look"), UIControlStateNormal);
  shop->setTitleColor(rgb(33, 201, 184), UIControlStateNormal);
  shop->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  shop->setBackgroundColor(UIColor::whiteColor());
  shop->layer()->cornerRadius = 20;
  shop->layer()->borderWidth = 0.5;
  shop->layer()->borderColor = rgb(236, 238, 240);
  shop->setClipsToBounds(true);
  shop->addTarget(me(), &DEMOHomeViewController::gotoShoppingMall, UIControlEventTouchUpInside);
  shop->setHidden(defaults().stringForKey(home::kLanguages) != "zh-Hans");
  noDeviceBgView->addSubview(shop);
  showListState();
}

void DEMOHomeViewController::showListState() {
  // Tells three states apart. Rows in either array mean filled; no rows and no answer yet mean
  // loading, so the empty-list picture stays hidden; no rows after an answer mean empty. Callers
  // change the arrays or listAnswered_ first and then call this.
  const bool empty = deviceSourceArray.empty() && APDeviceSourceArray.empty();
  const bool loading = empty && !listAnswered_;
  if (noDeviceBgView) noDeviceBgView->setHidden(!empty || loading);
  if (auto footer = tableview ? tableview->tableFooterView() : nullptr) footer->setHidden(empty);
  if (loading) {
    if (!activityIndicatorView) setLoadWait();
    if (activityIndicatorView && !activityIndicatorView->isAnimating()) activityIndicatorView->startAnimating();
    // The loading state is limited to 60 seconds, after which the list counts as answered. An
    // existing timer is kept, so repeated calls do not push the end further away.
    if (!listWaitTimer_) {
      std::weak_ptr<DEMOHomeViewController> weak = me();
      listWaitTimer_ = NSTimer::scheduledTimerWithTimeInterval(60, false, [weak](const std::shared_ptr<NSTimer>&) {
        if (auto s = weak.lock()) s->listAnswered();
      });
    }
  } else if (activityIndicatorView) {
    activityIndicatorView->stopAnimating();
  }
}

void DEMOHomeViewController::listAnswered() {
  // The timer is dropped even when the list had already answered, so none is left running. After
  // that, a second call does nothing.
  if (listWaitTimer_) {
    listWaitTimer_->invalidate();
    listWaitTimer_.reset();
  }
  if (listAnswered_) return;
  // Must be set before showListState: that method would otherwise still see a loading list and
  // start a new wait timer.
  listAnswered_ = true;
  showListState();
}

void DEMOHomeViewController::gotoShoppingMall() {
  if (auto tabs = tabBarController()) tabs->setSelectedIndex(1);
}

// --- Rows
// --------------------------------------------------------------------------------------------------------------

double DEMOHomeViewController::rowHeight(bool small, double w) { return small ? 70 : (w - 44) * 90 * 4 / 632 + 15; }

long DEMOHomeViewController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  if (section != 0) return 0;
  // The access-point list replaces the ordinary one as soon as it has a row; the two are never
  // mixed here. recordAt makes the same choice, and both must stay in step or the rows would show
  // the wrong records.
  return long(APDeviceSourceArray.empty() ? deviceSourceArray.size() : APDeviceSourceArray.size());
}

std::shared_ptr<DeviceInfoModel> DEMOHomeViewController::recordAt(long row) const {
  const auto& rows = APDeviceSourceArray.empty() ? deviceSourceArray : APDeviceSourceArray;
  // The row may come from a tap or an action made before the list became shorter, so a row outside
  // the range gives null and the callers stop there.
  return row >= 0 && row < long(rows.size()) ? rows[size_t(row)] : nullptr;
}

// The record a tap or an action acts on: the one the row shows.
std::shared_ptr<DeviceInfoModel> DEMOHomeViewController::rowRecord(NSIndexPath path) const {
  return recordAt(path.row);
}

double DEMOHomeViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  // Small rows are 70 high. A large row follows the width: at 375 it is (375 - 44) * 360 / 632 +
  // 15, about 203.5.
  return rowHeight(isSmallDeviceList, width);
}

std::shared_ptr<UITableViewCell> DEMOHomeViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                        NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<HVDeviceListTableViewCell>(table.dequeueReusableCellWithIdentifier("deviceCell"));
  if (!cell) cell = std::make_shared<HVDeviceListTableViewCell>("deviceCell");
  auto record = recordAt(path.row);
  if (!record) return cell;
  // Stays false if the chosen group is not found. For the ungrouped list the value is not used:
  // the call below passes true whenever selectGroupId is empty.
  bool groupAlarm = false;
  for (const auto& g : HVDeviceManager::sharedInstance()->GroupDeviceArr)
    if (isGroup(g, selectGroupId)) groupAlarm = DeviceInfoModel::textIsTrue(textMember(g, "sendSwitch"));
  const bool apList = !APDeviceSourceArray.empty();
  cell->setIsSmall(isSmallDeviceList);
  // The row is known before the rebuild, so the more button's tag names this row.
  cell->cellIndex = path;
  cell->initDeviceListCellWithWidth(float(table.frame().size.width), record, apList || record->isNeedShowAp,
                                    record->alarmSwitch, record->all_switch, selectGroupId.empty() || groupAlarm);
  cell->deviceCelldelegate = std::static_pointer_cast<HVDeviceCellBtnDelegate>(me());
  cell->cellIndex = path;
  cell->setChangjingImageWithImagePath(QLKImageHelper::shareQlkImageHelper().getImagePahtFromFold(record->upperGuid()));
  if (!apList && defaults().boolForKey(home::kLogDebug)) {
    const Json::Value lan = defaults().dictionaryForKey(home::kSearchLanDict);
    const Json::Value& e = safe::objectForKey(lan, record->deviceGuid);
    // Address and port may be stored as text or as numbers; another type gives an empty text.
    auto text = [&e](const char* key) {
      const Json::Value& v = safe::objectForKey(e, key);
      return v.isString() || v.isNumeric() ? safe::text(v).value_or("") : std::string();
    };
    cell->setIpAndPortLabelText(e.isObject() ? text("dvip") + " " + text("dvport") : "没有");
  }
  return cell;
}

void DEMOHomeViewController::push(const std::string& name, const Json::Value& params, bool animated) {
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params);
  // If the shell knows no screen by this name, a generic one carrying the name and the parameters
  // is pushed, so the navigation always gets a page.
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, params);
  // Must be set before the push, since the navigation reads it while pushing.
  vc->hidesBottomBarWhenPushed = true;
  if (auto nav = navigationController()) nav->pushViewController(vc, animated);
}

void DEMOHomeViewController::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
  BaseViewController::touchesBegan(touches, event);
  // The last touch is kept because a row selection brings only the row; the door bell branch needs
  // the point to find the tile that was hit.
  if (!touches.empty()) cellTouch = touches.front();
}

void DEMOHomeViewController::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
  BaseViewController::touchesEnded(touches, event);
  if (!touches.empty()) cellTouch = touches.front();
}

void DEMOHomeViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  // The order of the branches below is part of the rule: on a device's own Wi-Fi a row opens the
  // live view whatever its type, then come gateways, door bells and "nw" devices, and what is left
  // opens the live view.
  auto record = rowRecord(path);
  if (!record) return;
  auto openLive = [&] {
    // openVideoViewcontroller ignores its argument and reads selectIndex, so the row must be
    // stored before the call.
    selectIndex = path.row;
    if (defaults().boolForKey(home::kRefreshToLink)) HVDeviceManager::sharedInstance()->refreshInfo(true);
    defaults().setBool(true, home::kCreatHVVideo);
    defaults().synchronize();
    openVideoViewcontroller(0);
  };
  if (onDeviceAccessPoint()) return openLive();
  if (record->isGatewayType() || record->isOneSelfGateway()) {
    selectModel = record;
    if (record->isOneSelfGateway()) {
      isOneSelfUpdate = false;
      loginOneSelfGateway(record);
    } else {
      // An older-family gateway logs in first; its page opens once the gateway has answered.
      auto app = AppDelegate::shared();
      if (app && app->currentNetStatus == 2)
        return QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("net_error"));
      ProgressHUD::show(NSLocalizedString("loginIng_gateWay"));
      if (gatewayTimer_) gatewayTimer_->invalidate();
      std::weak_ptr<DEMOHomeViewController> weak = me();
      // Ends the progress display after ten seconds if the login has not succeeded by then. An
      // earlier timer is stopped first, so it cannot cut a new attempt short.
      gatewayTimer_ = NSTimer::scheduledTimerWithTimeInterval(10, false, [weak](const std::shared_ptr<NSTimer>&) {
        if (auto s = weak.lock()) s->dismissProgress();
      });
      HomeGatewayLogin::current()->loginGateWay(record, [weak, record](int result) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        // A failed login only ends the HUD: the time-out still follows with its toast.
        if (result != 1) return;
        if (s->gatewayTimer_) s->gatewayTimer_->invalidate();
        s->gatewayTimer_.reset();
        Json::Value p;
        p["gateWayModel"] = record->dictionary();
        s->push("HVGatewayProductManagementViewController", p, true);
      });
    }
    return;
  }
  if (record->isDoorBell()) {
    Json::Value p;
    p["deviceModel"] = record->dictionary();
    p["permission"] = record->permission;
    auto cell = std::dynamic_pointer_cast<HVDeviceListTableViewCell>(tableview ? tableview->cellForRowAtIndexPath(path)
                                                                               : nullptr);
    // The tile is -1 when the cell or the touch is unknown; playIndex is then left out of the
    // parameters instead of being sent with a wrong value.
    const long tile = cell && cellTouch ? cell->doorBellTileAt(*cellTouch) : -1;
    if (tile >= 0) p["playIndex"] = Json::Int64(tile);
    push("HVDoorbellViewController", p, true);
    return;
  }
  if (record->deviceType == "nw") {
    const std::string number = record->deviceGuid;
    // Lets one status request per device run at a time: insert reports false for a number already
    // in the set, and a second tap ends here. Both the answer and the failure must erase the
    // number, or the row would no longer react.
    if (!nwStatusAsked_.insert(number).second) return;
    ProgressHUD::show("", true);
    Json::Value params(Json::objectValue);
    params["sid"] = home::sessionId();
    params["deviceGuid"] = number;
    std::weak_ptr<DEMOHomeViewController> weak = me();
    HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
        HVAFNetWorkingHelp::serviceURL(home::kThirdService, "/device/nwStatus"), "/device/nwStatus", params,
        [weak, number](const Json::Value& data) {
          auto s = weak.lock();
          if (!s) return;
          s->nwStatusAsked_.erase(number);
          ProgressHUD::dismiss();
          const Json::Value& power = safe::objectForKey(data, "power");
          // The power value may be a number or a text: 1 and "1" lead to the info page, while 0,
          // "0" or a missing member lead to the other one.
          const bool on = power.isNumeric()
                              ? safe::integer<int64_t>(power).value_or(0) != 0
                              : (power.isString() && DeviceInfoModel::textInt(textMember(data, "power")) != 0);
          Json::Value p;
          p["deviceGuid"] = number;
          s->push(on ? "HVNWSystemInfoViewController" : "HVNWSystemViewController", p, false);
        },
        [weak, number](const HVNetError& e) {
          auto s = weak.lock();
          if (!s) return;
          s->nwStatusAsked_.erase(number);
          ProgressHUD::dismiss();
          QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(e.errormsg);
        });
    return;
  }
  openLive();
}

void DEMOHomeViewController::openVideoViewcontroller(int) {
  std::shared_ptr<DeviceInfoModel> record;
  if (onDeviceAccessPoint()) {
    // Reads the access-point array itself, without recordAt's fall-back to the ordinary list, so a
    // row beyond its end opens nothing.
    record = selectIndex < long(APDeviceSourceArray.size()) ? APDeviceSourceArray[size_t(selectIndex)] : nullptr;
  } else {
    record = recordAt(selectIndex);
    // Clears a direct mark on an ordinary row, which would otherwise send the device into the
    // Wi-Fi check below although it is reached over the network.
    if (record && !record->isNeedShowAp) record->isDirect = false;
  }
  if (!record) return;
  if (record->isDirect) {
    const std::string wifi = HVNetInfoHelper::getWifiName().value_or("");
    std::vector<std::string> parts;
    std::stringstream in(wifi);
    for (std::string p; std::getline(in, p, '-');) parts.push_back(p);
    // A direct device needs the phone on its own Wi-Fi. For device 123 the name "IPC-V-123" splits
    // into three parts and the last one matches; "IPC-V-456" or "Home" shows the notice instead
    // and the live view stays closed.
    if (parts.size() != 3 || parts[2] != record->deviceGuid) {
      // Builds the name for the notice from the record: constyle "1" and number 123 give
      // "IPC-V-123", "0" gives C and any other value T.
      const std::string letter = record->constyle == "1" ? "V" : (record->constyle == "0" ? "C" : "T");
      showWifiErr("IPC-" + letter + "-" + record->deviceGuid);
      return;
    }
    HVDeviceManager::sharedInstance()->needAddDevice = true;
  }
  defaults().setObject(record->deviceGuid, home::kGuid);
  defaults().synchronize();
  if (auto app = AppDelegate::shared()) {
    Json::Value props;
    props["DeviceNum"] = record->deviceGuid;
    app->ui().track("ListConnectVideo", props);
  }
  Json::Value p;
  p["deviceModel"] = record->dictionary();
  p["deviceGuid"] = record->deviceGuid;
  p["permission"] = record->permission;
  p["isDirect"] = record->isDirect;
  push("HVVideoViewController", p, false);
}

void DEMOHomeViewController::showWifiErr(const std::string& expected) {
  const bool english = defaults().stringForKey(home::kLanguages) == "en";
  auto box = std::make_shared<UIView>(CGRectMake(20, 0, 240, 60));
  // The English text gets 60 points instead of 40, the full height of the box, so that more lines
  // fit.
  auto text = std::make_shared<UILabel>(CGRectMake(0, 0, 240, english ? 60 : 40));
  text->setText(format(NSLocalizedString("connectWifi_error"), {expected}));
  text->setNumberOfLines(0);
  text->setTextAlignment(NSTextAlignmentCenter);
  text->setFont(UIFont::systemFontOfSize(14));
  text->setTextColor(UIColor::darkGrayColor());
  box->addSubview(text);
  alertAddAPDevice = QLAlertView::initWithCustomStyle(4, NSLocalizedString("Tip"), box,
                                                      std::static_pointer_cast<QLAlertViewDelegate>(me()), "",
                                                      NSLocalizedString("I_know"));
  alertAddAPDevice->setTag(103);
  alertAddAPDevice->show();
}

UITableViewCellEditingStyle DEMOHomeViewController::tableViewEditingStyleForRowAtIndexPath(UITableView&, NSIndexPath) {
  // With the style None the row offers no swipe, so the delete action cannot be reached while the
  // phone is on a device's own Wi-Fi.
  return onDeviceAccessPoint() ? UITableViewCellEditingStyleNone : UITableViewCellEditingStyleDelete;
}

std::vector<std::shared_ptr<UITableViewRowAction>> DEMOHomeViewController::tableViewEditActionsForRowAtIndexPath(
    UITableView&, NSIndexPath path) {
  auto record = rowRecord(path);
  const bool shared = record && record->isShared();
  std::weak_ptr<DEMOHomeViewController> weak = me();
  auto action = UITableViewRowAction::rowActionWithStyleTitleHandler(
      0, NSLocalizedString(shared ? "delete" : "unbundling"),
      [weak](const std::shared_ptr<UITableViewRowAction>&, NSIndexPath at) {
        auto s = weak.lock();
        if (!s) return;
        if (defaults().boolForKey(home::kIsDirect)) {
          QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("apConnectTipT"));
          return;
        }
        // The record is looked up again when the action is tapped, since the list may have been
        // refreshed after the swipe opened. If the row no longer exists, nothing happens.
        auto r = s->rowRecord(at);
        if (!r) return;
        s->deleteIndex = at;
        // Numbers starting with a capital C go to getBindLock first and do not get the plain
        // confirmation below.
        if (!r->deviceGuid.empty() && r->deviceGuid[0] == 'C') return s->getBindLock(r);
        s->deleteAlert = QLAlertView::initWithTitle(
            "", NSLocalizedString(r->isShared() ? "mydev_delete_msg_new" : "mydev_unbund_msg_new"),
            std::static_pointer_cast<QLAlertViewDelegate>(s), NSLocalizedString("cancel"),
            NSLocalizedString("confirm"));
        s->deleteAlert->show();
      });
  action->backgroundColor = rgb(255, 95, 95);
  // The table holds the swipe's actions weakly: the screen keeps the one it shows.
  rowAction_ = action;
  return {action};
}

// --- The refresh cycle
// -------------------------------------------------------------------------------------------------

void DEMOHomeViewController::reloadMyDeviceList() { HVDeviceManager::sharedInstance()->refreshInfo(true); }

void DEMOHomeViewController::refreshDeviceList() {
  // Only draws the rows again from the arrays already held; refreshTableView is the one that
  // fetches them anew from the manager.
  if (tableview) tableview->reloadData();
}

void DEMOHomeViewController::refreshStatus() {
  // The first call just counts, as viewDidLoad has already asked for the list; from the second
  // call on the list is requested again.
  if (firstStart > 0) HVDeviceManager::sharedInstance()->refreshInfo(true);
  ++firstStart;
}

void DEMOHomeViewController::devicesInfoRefresh(const std::map<std::string, DeviceDict>&, bool) {
  // The parameters are not used: the redraw reads the manager itself. This block holds the screen
  // strongly, so it stays alive until the block has run, and the hop puts the timers on the main
  // queue.
  auto self = me();
  dispatch_async(dispatch_get_main_queue(), [self] { self->refreshTable(); });
}

void DEMOHomeViewController::refreshTable() {
  // Gathers a burst of answers into one redraw, because each call cancels the pending timer and
  // starts the half second again: calls at 0, 0.3 and 0.6 seconds give a single redraw at 1.1.
  cancelRefresh();
  isRefreshing = true;
  std::weak_ptr<DEMOHomeViewController> weak = me();
  redrawTimer_ = NSTimer::scheduledTimerWithTimeInterval(0.5, false, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->refreshTableView();
  });
}

void DEMOHomeViewController::cancelRefresh() {
  // All three timers go together, so a pending redraw of one row does not follow a full one. They
  // are cleared as well as stopped, so a later call finds nothing old.
  for (auto* t : {&redrawTimer_, &rowTimer_, &endPullTimer_})
    if (*t) {
      (*t)->invalidate();
      t->reset();
    }
  // A pull made while a redraw was pending leaves isPull unset but its header still loading, and a stroke up a
  // full list starts the footer: their end, cancelled above, must come all the same or the header says "Loading"
  // until the next pull and the footer "Loading more…" for good.
  if (isPull || (header_ && header_->isRefreshing()) || (footer_ && footer_->isRefreshing())) {
    std::weak_ptr<DEMOHomeViewController> weak = me();
    endPullTimer_ = NSTimer::scheduledTimerWithTimeInterval(1, false, [weak](const std::shared_ptr<NSTimer>&) {
      if (auto s = weak.lock()) s->testEndRefreshing();
    });
  }
}

void DEMOHomeViewController::testEndRefreshing() {
  isPull = false;
  if (header_) header_->endRefreshing();
  // The list comes whole, so a stroke past its end has nothing more to load: the footer ends saying nothing and
  // stays so. Back in its idle state it would start again at once while the list rests at its end, and say
  // "Loading more…" for good.
  if (footer_ && footer_->isRefreshing()) footer_->endRefreshingWithNoMoreData();
  // Gives touches back to the table in case they were switched off during the refresh.
  if (tableview) tableview->setUserInteractionEnabled(true);
}

void DEMOHomeViewController::refreshTableView() {
  std::weak_ptr<DEMOHomeViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s || !s->tableview) return;
    auto& d = defaults();
    auto manager = HVDeviceManager::sharedInstance();
    const Json::Value a = d.dictionaryForKey(home::kApWifiDeviceDic);
    const Json::Value b = apDeviceDic();
    // The arrays are replaced and the table reloaded in the same block on the main queue. With a
    // gap between the two, the table could ask for rows by an old count.
    s->deviceSourceArray = manager->getSortDevicesArrays();
    // The remembered Wi-Fi entries are added when there are any and either the access-point
    // dictionary holds something or the phone is on a device's Wi-Fi now. Entries alone, on an
    // ordinary network, add no rows.
    if (a.isObject() && !a.empty() && ((b.isObject() && !b.empty()) || onDeviceAccessPoint()))
      s->deviceSourceArray = withApDevices(s->deviceSourceArray, a);
    s->deviceSourceDic = manager->devDict;
    s->tableview->reloadData();
    s->isRefreshing = false;
    if (s->isCurrentView && !onDeviceAccessPoint()) s->addApDeviceToList();
    // The list shown (the chosen group's, or the ungrouped devices) has answered: the loading state ends with its
    // rows in place. Another group's answer coming first does not end it.
    if (manager->answeredLists.count(d.stringForKey(home::kSelectGroup))) s->listAnswered();
    s->showListState();
  });
}

// A failed list request: an empty list is then shown as empty, not as still loading. A list asked with a session
// the service no longer takes fails at the start and is asked again at once with the new one: the failure ends
// the loading state two seconds later, unless an answer has ended it first.
void DEMOHomeViewController::opeartionSuccess(int ok) {
  // Results other than 0 change nothing here; a success shows through the manager's refresh
  // callbacks.
  if (ok == 0) listFailed();
}

void DEMOHomeViewController::devicesRefreshError() { listFailed(); }

void DEMOHomeViewController::listFailed() {
  // After a first answer a failure leaves the list as it is, so rows on screen do not vanish
  // because a later request failed.
  if (listAnswered_) return;
  std::weak_ptr<DEMOHomeViewController> weak = me();
  // Replaces the 60-second limit with the short one, and a further failure starts the two seconds
  // again. As the member is filled, showListState does not add a timer of its own.
  if (listWaitTimer_) listWaitTimer_->invalidate();
  listWaitTimer_ = NSTimer::scheduledTimerWithTimeInterval(2, false, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->listAnswered();
  });
}

void DEMOHomeViewController::deviceRefreshAtGuid(const std::string& number, bool refreshUI) {
  isRefreshing = false;
  if (!refreshUI) return;
  auto manager = HVDeviceManager::sharedInstance();
  // Fetches dictionary and rows before looking for the device, because its place in the sorted
  // list may have changed with its new state.
  deviceSourceDic = manager->devDict;
  deviceSourceArray = manager->getSortDevicesArrays();
  long row = -1;
  for (size_t i = 0; i < deviceSourceArray.size(); ++i)
    if (deviceSourceArray[i]->deviceGuid == number) {
      row = long(i);
      break;
    }
  // A device that is not in the list shown, such as one of another group, causes no redraw.
  if (row < 0) return;
  std::weak_ptr<DEMOHomeViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak, row] {
    auto s = weak.lock();
    if (!s) return;
    // Several updates within half a second end in one redraw, for the last device reported. A
    // pending full redraw is cancelled too, which is acceptable because the row redraw reloads the
    // whole section.
    s->cancelRefresh();
    s->rowTimer_ = NSTimer::scheduledTimerWithTimeInterval(0.5, false, [weak, row](const std::shared_ptr<NSTimer>&) {
      if (auto t = weak.lock()) t->refreshTableViewWithIndex(row);
    });
  });
}

void DEMOHomeViewController::refreshTableViewWithIndex(long row) {
  cancelRefresh();
  if (!tableview) return;
  // Reloads the whole section and not just the row, so that changes of other devices whose timers
  // were cancelled show as well.
  tableview->reloadSections({0}, UITableViewRowAnimationNone);
  // The row was found half a second or more earlier and the list may have shrunk since. Reloading
  // a row past the end would raise an exception in the table.
  if (row < tableview->numberOfRowsInSection(0))
    tableview->reloadRowsAtIndexPaths({NSIndexPath::indexPathForRow(row, 0)}, UITableViewRowAnimationNone);
  isRefreshing = false;
}
