#include "app/doorbell/settings/HVBellSettingViewController.h"

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/CoveredPage.h"
#include "app/devices/DevSettingsUi.h"
#include "app/devices/DeviceRecordParams.h"
#include "app/doorbell/settings/BellAlarmSetViewController.h"
#include "app/doorbell/settings/BellDeviceDetailViewController.h"
#include "app/doorbell/settings/BellSetTableViewController.h"
#include "app/doorbell/settings/BellSettingsFacade.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "app/doorbell/settings/BellTimeViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/QLKImageHelper.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"

using namespace bellset;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

const char* const kRowTitles[] = {"doorbell_setting", "alarm_set", "setting_device_info",
                                  "setting_device_language_time"};

void onMain(std::function<void()> work) { dispatch_async(dispatch_get_main_queue(), std::move(work)); }

bool isOfflineNotice(const Json::Value& push) {
  return intOf(devsettings::member(push, "atype"), 0) == 999999 &&
         devsettings::textValue(devsettings::member(push, "other")) == "BellOffline";
}

}  // namespace

std::shared_ptr<HVBellSettingViewController> HVBellSettingViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVBellSettingViewController>();
  vc->deviceModel = devSettingsRecord(params);
  if (params.isObject()) {
    vc->isLion = intOf(safe::objectForKey(params, "isLion"), 0) != 0;
    vc->selectLocalChannel = safe::integer<int32_t>(params, "selectLocalChannel").value_or(1);
  }
  return vc;
}

HVBellSettingViewController::~HVBellSettingViewController() {
  // The facade's roles are weak: a released page is never called, whoever holds the roles now.
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<HVBellSettingViewController> HVBellSettingViewController::self() {
  return std::static_pointer_cast<HVBellSettingViewController>(shared_from_this());
}

std::weak_ptr<HVBellSettingViewController> HVBellSettingViewController::weakSelf() { return self(); }

std::vector<HVNMoreSettingPtr>& HVBellSettingViewController::arrayList() {
  if (rows_) return *rows_;
  rows_.emplace();
  for (int i = 0; i < 4; ++i) {
    auto r = makeRow("", kRowTitles[i], "", 2, i);
    r->isCat = true;
    rows_->push_back(r);
  }
  return *rows_;
}

// --- Life cycle ----------------------------------------------------------------------------------------------------

void HVBellSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // The back button leaves through this page's own step (it closes the connection first).
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30), UIButtonTypeCustom);
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("backButton");
  back->addTarget(self(), &HVBellSettingViewController::BackClick, UIControlEventTouchUpInside);
  navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(back)};

  auto& c = NSNotificationCenter::defaultCenter();
  auto me = self();
  c.addObserver(me, &HVBellSettingViewController::enterForeground, UIApplicationWillEnterForegroundNotification);
  c.addObserver(me, &HVBellSettingViewController::enterBackground, UIApplicationDidEnterBackgroundNotification);
  // The shell posts it from the thread that delivers account pushes.
  std::weak_ptr<HVBellSettingViewController> weak = me;
  c.addObserver(
      std::weak_ptr<void>(me),
      [weak](const NSNotification&) {
        onMain([weak] {
          if (auto s = weak.lock()) s->bellAlarmChangeSetingConnectStatus();
        });
      },
      kRefreshList);
  setTitle(L("deviceSetting"));
  view()->setBackgroundColor(UIColor::whiteColor());

  setConnected(false);
  arrayList();
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStylePlain, me);

  ProgressHUD::show(L("device_connecting"), false);
  if (isLion) connectBell();
  getBellConfig();
}

void HVBellSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  UIApplication::sharedApplication().statusBarHidden = false;
  BellSettingsFacade::shared()->setNbrNWTDDelegate(weakSelf());
  if (!delegateLooked_) {
    delegateLooked_ = true;
    if (bellSettingdelegate.expired())
      if (auto nav = navigationController()) {
        const auto& stack = nav->viewControllers();
        for (size_t i = 1; i < stack.size(); ++i)
          if (stack[i].get() == this)
            if (auto d = std::dynamic_pointer_cast<BellSettingDelegate>(stack[i - 1])) bellSettingdelegate = d;
      }
  }
  defaults().setBool(true, kHVSetting);
  defaults().synchronize();
  defaults().setBool(true, kDelGusterBack);
}

void HVBellSettingViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  if (!wakeDue_) return;
  // A second in front first: the call's page that covered the root runs its own disconnect of channel 1 meanwhile.
  auto weak = weakSelf();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(kWakeAfterCallSeconds * 1e9)), dispatch_get_main_queue(),
                 [weak] {
                   auto s = weak.lock();
                   if (!s || !s->wakeDue_ || !coveredpage::inFront(*s)) return;
                   s->wakeDue_ = false;
                   if (!connected() && !s->backClick) s->connectWoken();
                 });
}

void HVBellSettingViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  onMain([] { ProgressHUD::dismiss(); });
  defaults().setBool(false, kHVSetting);
  defaults().setBool(false, kShowAlarm);
  defaults().synchronize();
  defaults().setBool(false, kDelGusterBack);
}

void HVBellSettingViewController::setConnected(bool on) {
  defaults().setBool(on, kBellIsConnect);
  defaults().synchronize();
}

// Dated on the main loop, as the stop is asked for: under a call's page it ends the root's own sessions (also one it
// made again while its own pages covered it) and leaves the call's on the same channel.
void HVBellSettingViewController::disconnectBell() {
  auto facade = BellSettingsFacade::shared();
  const uint64_t mark = coveredpage::stopMarkBeforeCall(*this);
  dispatch_async(dispatch_get_global_queue(0, 0), [facade, mark] { facade->disconnect(1, mark); });
}

bool HVBellSettingViewController::onTop() {
  auto nav = navigationController();
  return nav && nav->topViewController().get() == this;
}

bool HVBellSettingViewController::cloudCentreInStack() {
  auto nav = navigationController();
  if (!nav) return false;
  for (const auto& vc : nav->viewControllers())
    if (shellScreenName(vc) == "HVCloudCenterViewController") return true;
  return false;
}

void HVBellSettingViewController::leave() {
  auto nav = navigationController();
  if (!nav) return;
  // Back to the page that opened the settings, whatever page of them is on top.
  const auto stack = nav->viewControllers();
  for (size_t i = 1; i < stack.size(); ++i)
    if (stack[i].get() == this) {
      nav->popToViewController(stack[i - 1], true);
      return;
    }
}

void HVBellSettingViewController::BackClick() {
  backClick = true;
  ProgressHUD::show("", false);
  auto weak = weakSelf();
  auto finish = [weak] {
    ProgressHUD::dismiss();
    auto s = weak.lock();
    if (!s || !s->onTop()) return;  // an ended connection may have closed the page already
    if (auto nav = s->navigationController()) nav->popViewControllerAnimated(false);
  };
  if (!connected()) return finish();
  auto facade = BellSettingsFacade::shared();
  dispatch_async(dispatch_get_global_queue(0, 0), [facade, finish] {
    facade->disconnect(1);
    onMain(finish);
  });
}

void HVBellSettingViewController::enterBackground() {
  wakeDue_ = false;
  if (connected()) {
    disconnectBell();
    setConnected(false);
  }
  if (onTop() || cloudCentreInStack()) return;
  auto weak = weakSelf();
  onMain([weak] {
    auto s = weak.lock();
    if (!s) return;
    auto facade = BellSettingsFacade::shared();
    facade->setNbrNWHDelegate({});
    facade->setNbrNWTDDelegate({});
    if (auto nav = s->navigationController()) nav->popToViewController(s, false);
  });
}

void HVBellSettingViewController::enterForeground() {
  if (cloudCentreInStack()) return;
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

// --- Record and connection ---------------------------------------------------------------------------------------

void HVBellSettingViewController::getBellConfig() {
  std::string host = ShellSettings{}.bellConfigHost;
  if (auto app = AppDelegate::shared()) host = app->settings().bellConfigHost;
  const std::string url = "http://" + host + kConfigPath;
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = deviceModel ? deviceModel->deviceGuid : "";
  p["deviceType"] = deviceModel && !deviceModel->deviceType.empty() ? deviceModel->deviceType : "LX4";
  auto weak = weakSelf();
  auto failed = [weak] {
    ProgressHUD::dismiss();
    if (auto s = weak.lock()) s->leave();
  };
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      url, url, p,
      [weak, failed](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        if (!data.isObject()) return failed();
        // Filled in place: the pages already holding the record see it.
        s->configMuDic->values = data;
        s->configMuDic->loaded = true;
        if (!s->isLion) ProgressHUD::dismiss();
        if (auto nav = s->navigationController())
          for (const auto& vc : nav->viewControllers())
            if (auto l = std::dynamic_pointer_cast<BellRecordListener>(vc)) l->recordArrived();
      },
      [failed](const HVNetError&) { failed(); });
}

void HVBellSettingViewController::connectBell() {
  allConnectViewCManager = QLKAllConnectViewController::shareAllVideoManageVC();
  allConnectViewCManager->deviceModel = deviceModel;
  selectLocalChannel = 1;
  // The roles are taken before the tile starts connecting, so no early result is lost.
  auto facade = BellSettingsFacade::shared();
  facade->setNbrNWHDelegate(weakSelf());
  facade->setNbrNWTDDelegate(weakSelf());
  allConnectViewCManager->setCloudSDKInit();
  showView = allConnectViewCManager->videosArray.empty() ? nullptr : allConnectViewCManager->videosArray[0];
}

void HVBellSettingViewController::bellAlarmChangeSetingConnectStatus() {
  const bool bellPush = defaults().objectForKey(kBellAlarmDict).isObject();
  const Json::Value push = defaults().dictionaryForKey(bellPush ? kBellAlarmDict : kAlarmDict);
  const std::string guid = defaults().stringForKey(bellPush ? kBellRefreshGuid : kRefreshGuid);
  if (deviceModel && !guid.empty() && guid == deviceModel->deviceGuid) {
    if (isOfflineNotice(push)) {
      if (connected()) disconnectBell();
      setConnected(false);
    } else if (!connected()) {
      // The bell has woken (its ring, as a rule): connect it now. A call's page over the settings (that ring's) has
      // its own session on channel 1 and the roles: the root leaves them and connects once it is shown again.
      if (coveredpage::underCall(*this))
        wakeDue_ = true;
      else
        connectWoken();
    }
  }
  if (auto d = bellSettingdelegate.lock()) d->reloadDoorBellAlarmListDic(push);
}

void HVBellSettingViewController::connectWoken() {
  if (isLion && showView) {
    auto facade = BellSettingsFacade::shared();
    auto weak = weakSelf();
    const uint64_t mark = coveredpage::stopMarkBeforeCall(*this);  // ordered now, before a call's connect to come
    dispatch_async(dispatch_get_global_queue(0, 0), [facade, weak, mark] {
      facade->disconnect(1, mark);
      onMain([weak] {
        auto s = weak.lock();
        if (!s || !s->showView || s->backClick) return;  // a page left meanwhile takes no connection's answers
        BellSettingsFacade::shared()->setNbrNWHDelegate(weak);
        s->showView->connectVideo();
      });
    });
  } else if (!isLion) {
    isLion = true;
    connectBell();
  }
}

void HVBellSettingViewController::ConnectMessageCallBackMath(const std::string&, int, int resultType) {
  auto weak = weakSelf();
  onMain([weak, resultType] {
    if (auto s = weak.lock()) s->connectionResult(resultType);
  });
}

void HVBellSettingViewController::connectionResult(int resultType) {
  ProgressHUD::dismiss();
  if (resultType == 1) return setConnected(true);
  setConnected(false);
  auto facade = BellSettingsFacade::shared();
  switch (resultType) {
    case 2:
      if (onTop() && backClick)
        if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
      return;
    case 6:
      if (coveredpage::inFront(*this))
        facade->setNbrNWHDelegate({});
      else
        facade->dropNbrNWHDelegate(coveredpage::holder(*this));
      return disconnectBell();
    case 9:
      disconnectBell();
      return toastKey("VTLconnectErr23");
    case 11:
      disconnectBell();
      return toastKey("connectErr30");
    case 12:
      backClick = true;
      disconnectBell();
      return toastKey("HVNetError205");
    case 13:
      disconnectBell();
      return toastKey("device_online_false");
    case 14:
      disconnectBell();
      if (showView) showView->showSingleLabel(L("wakeUpDeviceTimeout"));
      return;
    case 15:
      disconnectBell();
      return toastKey("connectErr29");
    default:
      return;
  }
}

void HVBellSettingViewController::RequestTextChatCallback(int window, int, bool) {
  auto weak = weakSelf();
  // The page is named the listener on the main loop, while it is there and not left, and only the read leaves on a
  // pooled queue: named from there, a late block would put this page over the listener of a page opened since.
  onMain([weak, window] {
    auto s = weak.lock();
    if (!s) return;
    s->view()->setUserInteractionEnabled(true);
    if (s->backClick) return;
    auto facade = BellSettingsFacade::shared();
    facade->setNbrNWTDDelegate(weak);
    dispatch_async(dispatch_get_global_queue(0, 0), [facade, window] {
      facade->RemoteOperationSendDataToDevice(window, 8, -1);
      facade->QLKSendOperation(1, kReadAll, 0);
    });
  });
}

void HVBellSettingViewController::turnNetWorkHelpTextChatCallBack(int, int code, const Json::Value& reply) {
  const Json::Value copy = reply;
  auto weak = weakSelf();
  onMain([weak, code, copy] {
    auto s = weak.lock();
    if (!s) return;
    // The parameters are kept whatever the result says.
    const Json::Value& data = devsettings::member(copy, "data");
    if (code == kReadAll && data.isObject() && s->deviceModel) {
      defaults().setObject(data, paramCacheKey(s->deviceModel->deviceGuid));
      defaults().synchronize();
    }
    ProgressHUD::dismiss();
  });
}

void HVBellSettingViewController::sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int) {
  if (!image) return;
  auto data = std::make_shared<std::vector<uint8_t>>(UIImageJPEGRepresentation(image, 1.0));
  auto weak = weakSelf();
  onMain([weak, data] {
    auto s = weak.lock();
    if (!s || !s->deviceModel || data->empty()) return;
    const double w = s->view()->bounds().size.width;
    QLKImageHelper::shareQlkImageHelper().saveImageDate(*data, s->deviceModel->deviceGuid, w, w * 9 / 16);
  });
}

void HVBellSettingViewController::sendStreamInfoChannel(int localChannel) {
  BellSettingsFacade::shared()->setOutFrameStaus(true, localChannel);
}

// --- Table -----------------------------------------------------------------------------------------------------------

long HVBellSettingViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  return long(arrayList().size());
}

double HVBellSettingViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return unit() * 112; }

std::shared_ptr<UIView> HVBellSettingViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 0, 0));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

std::shared_ptr<UIView> HVBellSettingViewController::tableViewViewForFooterInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 0, 0));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

std::shared_ptr<UITableViewCell> HVBellSettingViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                             NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVSettingCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<HVSettingCell>("cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  cell->accessoryType = UITableViewCellAccessoryNone;
  auto& rows = arrayList();
  if (path.row >= 0 && path.row < long(rows.size())) cell->initContentCells(*rows[size_t(path.row)]);
  if (cell->HeadlineImageView) cell->HeadlineImageView->setHidden(true);
  return cell;
}

void HVBellSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  std::shared_ptr<BellSettingPage> page;
  switch (path.row) {
    case 0:
      page = std::make_shared<BellSetTableViewController>();
      break;
    case 1:
      page = std::make_shared<BellAlarmSetViewController>();
      break;
    case 2:
      page = std::make_shared<BellDeviceDetailViewController>();
      break;
    case 3:
      page = std::make_shared<BellTimeViewController>();
      break;
    default:
      return;
  }
  page->paramMuDic = configMuDic;  // the same record: what a page stores is the root's too
  page->deviceModel = deviceModel;
  page->selectLocalChannel = 1;
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}
