#include "app/devsettings/HVSettingViewController.h"

#include <utility>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/CoveredSettings.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/SettingsPage.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/QLKImageHelper.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/HVVideoView.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"

using namespace devsettings;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

dispatch_time_t after(double seconds) {
  return dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * 1000000000.0));
}

}  // namespace

std::shared_ptr<HVSettingViewController> HVSettingViewController::me() {
  return std::static_pointer_cast<HVSettingViewController>(shared_from_this());
}

bool HVSettingViewController::isRelay() const { return deviceModel && deviceModel->constyle == "3"; }

void HVSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  // The back button runs this page's own back action.
  for (const auto& item : navigationItem().leftBarButtonItems)
    if (auto button = std::dynamic_pointer_cast<UIButton>(item->customView)) {
      button->removeTarget(nullptr);
      button->addTarget(me(), &HVSettingViewController::backBtnClick, UIControlEventTouchUpInside);
    }
  setTitle(L("deviceSetting"));
  view()->setBackgroundColor(UIColor::whiteColor());
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());
  buildRows();
  observeApplication();
  opening();
}

void HVSettingViewController::opening() {
  const bool noNetwork = !defaults().boolForKey(kNetCon) && !defaults().boolForKey(kIsDirect);
  if (noNetwork) {
    if (type == 1) {
      ProgressHUD::showSuccess(L("noNetConnect"));
      std::weak_ptr<HVSettingViewController> weak = me();
      // The hub goes, not a page pushed over it in the meantime.
      const StackLeave leave = StackLeave::of(me());
      dispatch_after(after(2), dispatch_get_main_queue(), [weak, leave] {
        if (weak.lock()) leave.complete(false);
      });
    }
    return;
  }
  if (type == 1) {
    startConnecting();
  } else {
    videoStatus = 3;  // the live page's channel is open
    const auto& tiles = QLKAllConnectViewController::shareAllVideoManageVC()->videosArray;
    if (selectLocalChannel >= 1 && selectLocalChannel <= static_cast<int>(tiles.size()))
      tile = tiles[selectLocalChannel - 1];
  }
}

void HVSettingViewController::startConnecting() {
  DevSettingsSdk::shared()->setNbrNWHDelegate(std::static_pointer_cast<nbrNetWorkHelpDelegate>(me()));
  ProgressHUD::show(L("device_connecting"), false);
  std::weak_ptr<HVSettingViewController> weak = me();
  dispatch_after(after(kConnectBoundSeconds), dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->connectBoundExpired();
  });
  connetDevice();
}

// A ring's or a call's page answered over the hub or one of its pages connects its own device on channel 1 and
// disconnects it on the hang-up, holding the connection's reports meanwhile, so the hub never hears that its
// connection went: its pages' questions would go to a channel carrying nothing (the storage page stood at "No
// card"). Checked a second after the page comes back in front, when the covering page's own disconnect has run.
bool HVSettingViewController::channelLost() const {
  if (!deviceModel || !leaving_.empty() || isBacking) return false;
  if (type == 0 && tile.expired()) return false;  // opened without a network: there is no channel to lose
  auto sdk = DevSettingsSdk::shared();
  const std::string& number = deviceModel->deviceGuid;
  if (sdk->channelCarriesLiveConnection(selectLocalChannel, number)) return false;
  // A connect of the hub's own still under way is left to its bound; one that failed under an upgrade's page is over.
  return !sdk->checknLocalChannelExistConnect(selectLocalChannel, number) || connectedOnce_ || failedUnderUpgrade_;
}

// A hub that connected by itself connects again; one opened from the live page goes back to it, which connects
// its channel again.
void HVSettingViewController::recoverLostChannel() {
  if (type == 1) {
    // The parameter set came over the lost connection: the indicator waits for the new connection's set.
    connectedOnce_ = false;
    classicParams = Json::Value();
    startConnecting();
  } else if (auto nav = navigationController()) {
    nav->popViewControllerAnimated(false);
  }
}

void HVSettingViewController::checkChannelAfterCover() {
  std::weak_ptr<HVSettingViewController> weak = me();
  dispatch_after(after(1), dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (s && s->isTopOfNavigationStack() && s->channelLost()) s->recoverLostChannel();
  });
}

std::shared_ptr<HVSettingViewController> HVSettingViewController::hubUnder(
    const std::shared_ptr<UIViewController>& page) {
  auto nav = page ? page->navigationController() : nullptr;
  if (!nav) return nullptr;
  std::shared_ptr<HVSettingViewController> hub;
  for (const auto& c : nav->viewControllers()) {
    if (c == page) break;
    if (auto h = std::dynamic_pointer_cast<HVSettingViewController>(c)) hub = h;
  }
  return hub;
}

void HVSettingViewController::backToHubIfChannelLost(const std::shared_ptr<UIViewController>& page) {
  std::weak_ptr<UIViewController> weak = page;
  dispatch_after(after(1), dispatch_get_main_queue(), [weak] {
    auto p = weak.lock();
    auto nav = p ? p->navigationController() : nullptr;
    if (!nav || nav->topViewController() != p) return;
    // A page in the middle of a firmware upgrade stays: sent back, it would end the upgrade without a word.
    if (auto u = std::dynamic_pointer_cast<FollowsFirmwareUpgrade>(p); u && u->upgradeUnderWay()) return;
    auto hub = hubUnder(p);
    if (!hub || !hub->channelLost()) return;
    nav->popToViewController(hub, false);
    hub->recoverLostChannel();
  });
}

std::function<bool(std::function<void()>)> HVSettingViewController::connectAgainBeneathOf(
    std::weak_ptr<UIViewController> page) {
  return [page = std::move(page)](std::function<void()> ready) {
    auto hub = hubUnder(page.lock());
    return hub && hub->connectAgainBeneath(std::move(ready));
  };
}

bool HVSettingViewController::connectAgainBeneath(std::function<void()> ready) {
  if (!deviceModel || (type != 1 && selectLocalChannel != 1)) return false;
  connectedOnce_ = false;
  classicParams = Json::Value();
  reconnected_ = std::move(ready);
  connetDevice();
  return true;
}

void HVSettingViewController::tellReconnected() {
  if (auto ready = std::exchange(reconnected_, nullptr)) ready();
}

void HVSettingViewController::connetDevice() {
  auto sdk = DevSettingsSdk::shared();
  failedUnderUpgrade_ = false;
  selectLocalChannel = 1;
  videoStatus = 2;
  sdk->setNbrNWHDelegate(std::static_pointer_cast<nbrNetWorkHelpDelegate>(me()));
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  sdk->connectChannelOne(deviceModel);
}

void HVSettingViewController::connectBoundExpired() {
  auto nav = navigationController();
  if (!nav || nav->topViewController().get() != this) return;
  auto hud = ProgressHUD::shared();
  const bool connecting = hud && hud->window && !hud->window->isHidden() && !hud->isHiding() && hud->label &&
                          hud->label->text() == L("device_connecting");
  if (!connecting) return;
  ProgressHUD::dismiss();
  toast(L("connect_timeout"));
}

void HVSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (deviceModel) deviceParams = cachedParams(deviceModel->deviceGuid);
  setSettingShown(true);
  DevSettingsSdk::shared()->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  defaults().setBool(true, kDelGusterBack);
  if (appeared_) checkChannelAfterCover();
  appeared_ = true;
}

void HVSettingViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  ProgressHUD::dismiss();
  setSettingShown(false);
  defaults().setBool(false, kDelGusterBack);
}

void HVSettingViewController::back() {
  if (auto nav = navigationController()) {
    if (nav->topViewController().get() == this)
      nav->popViewControllerAnimated(false);
    else
      nav->popToRootViewControllerAnimated(false);
  }
}

void HVSettingViewController::buildRows() {
  if (!arrayList.empty()) return;
  const char* rows[5][2] = {{"alarm_set", "alarm_set_Icon"},
                            {"setting_device_operation", "system_set_Icon"},
                            {"setting_device_info", "memory_management_Icon"},
                            {"setting_device_time_timeZone", "time_zone_Icon"},
                            {"smart_set", "other_Icon"}};
  for (int i = 0; i < 5; ++i) {
    auto r = std::make_shared<HVNMoreSetting>();
    r->itemName = L(rows[i][0]);
    r->operationName = rows[i][0];
    r->iconName = rows[i][1];
    r->type = 2;
    r->operationIndex = i;
    arrayList.push_back(r);
  }
}

long HVSettingViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  buildRows();
  return static_cast<long>(arrayList.size());
}

std::shared_ptr<UITableViewCell> HVSettingViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                         NSIndexPath path) {
  buildRows();
  auto cell = std::dynamic_pointer_cast<HVSettingCell>(
      table.dequeueReusableCellWithIdentifier(HVSettingCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<HVSettingCell>();
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  cell->accessoryType = UITableViewCellAccessoryNone;
  const auto& r = arrayList.at(static_cast<size_t>(path.row) % arrayList.size());
  cell->initContentCells(*r);
  cell->setAccessibilityIdentifier(r->operationName);
  if (cell->HeadlineImageView) cell->HeadlineImageView->setHidden(true);
  return cell;
}

double HVSettingViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 112;
}

std::shared_ptr<UIView> HVSettingViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 0, 0));
  v->setBackgroundColor(UIColor::colorWithRed(249 / 255.0, 249 / 255.0, 249 / 255.0, 1));
  return v;
}

std::shared_ptr<UIView> HVSettingViewController::tableViewViewForFooterInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, 0, 0));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

void HVSettingViewController::openPage(const std::string& name, Json::Value params) {
  if (deviceModel) {
    params["deviceModel"] = deviceModel->dictionary();
    params["deviceGuid"] = deviceModel->deviceGuid;
  }
  params["selectLocalChannel"] = selectLocalChannel;
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params);
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, params);
  if (auto nav = navigationController()) nav->pushViewController(vc, true);
}

void HVSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  const bool direct = defaults().boolForKey(kIsDirect);
  Json::Value p(Json::objectValue);
  switch (path.row) {
    case 0:
      defaults().setObject("NO", kShowUpdateTipSetting);
      defaults().synchronize();
      if (direct) return toastKey("apConnectTip");
      if (auto t = tile.lock())
        p["isSupportMoving"] = t->isSupportMTrack;
      else
        p["isSupportMoving"] = false;
      if (isRelay()) {
        p["type"] = type;
        return openPage("HVSecondAlarmSettingViewController", p);
      }
      return openPage("HVAlarmSettingViewController", p);
    case 1:
      p["deviceParams"] = deviceParams;
      return openPage("HVSystemControlViewController", p);
    case 2:
      return openPage("HVMemeryManagementViewController", p);
    case 3:
      if (direct) return toastKey("apConnectTip");
      return openPage("HVTimeViewController", p);
    case 4:
      if (isRelay()) p["type"] = type;
      return openPage("HVOtherViewController", p);
    default:
      return;
  }
}

void HVSettingViewController::ConnectMessageCallBackMath(const std::string&, int, int result) {
  onMainWithPage(me(), [result](auto& s) { s.showStatusLabelWithResult(result); });
}

void HVSettingViewController::RequestTextChatCallback(int window, int, bool) {
  auto sdk = DevSettingsSdk::shared();
  sdk->RemoteOperationSendDataToDevice(window, 8, -1);
  sdk->RemoteOperationSendDataToDeviceCommand(window, 80);
  sdk->RemoteOperationSendDataToDeviceCommand(window, 80);
}

void HVSettingViewController::RequestTextChatStatusCallBack(int window, int) {
  auto sdk = DevSettingsSdk::shared();
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  sdk->getBasicInfoRemoteOperation(window, 1027);
}

void HVSettingViewController::sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int) {
  if (!image || !deviceModel) return;
  auto data = UIImageJPEGRepresentation(image, 1.0);
  std::weak_ptr<HVSettingViewController> weak = me();
  const std::string number = deviceModel->deviceGuid;
  dispatch_async(dispatch_get_main_queue(), [weak, data = std::move(data), number] {
    auto s = weak.lock();
    if (!s) return;
    const double w = s->view()->bounds().size.width;
    QLKImageHelper::shareQlkImageHelper().saveImageDate(data, number, w, w * 9 / 16);
  });
}

void HVSettingViewController::nbrNetWorkHelpTextChatCallBack(int, int dataType, const Json::Value& payload) {
  if (dataType != 1002 || !payload.isObject()) return;
  std::weak_ptr<HVSettingViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak, payload] {
    auto s = weak.lock();
    if (!s || !s->deviceModel) return;
    ProgressHUD::dismiss();
    s->classicParams = payload;
    storeParams(s->deviceModel->deviceGuid, payload);
    s->tellReconnected();
  });
}

void HVSettingViewController::sendStreamInfoChannel(int localChannel) {
  DevSettingsSdk::shared()->setOutFrameStaus(true, localChannel);
}

void HVSettingViewController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  std::weak_ptr<HVSettingViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak, reply] {
    auto s = weak.lock();
    if (!s || !s->deviceModel || !reply.isObject()) return;
    if (textValue(member(reply, "method")) != "dev_get_hwinfo") return;
    if (intValue(member(member(reply, "error"), "errorcode"), -1) != 0) return;
    const Json::Value& result = member(reply, "result");
    if (!result.isObject()) return;
    defaults().setObject(result, secondDeviceInfoKey(s->deviceModel->deviceGuid));
    storeParams(s->deviceModel->deviceGuid, result);
  });
}

StackLeave HVSettingViewController::closingLeave(bool popHubToo) {
  if (!leaving_.empty()) return leaving_;
  return StackLeave::of(me(), !popHubToo && !isTopOfNavigationStack());
}

void HVSettingViewController::failureClosing() {
  giveUpConnectionRole(*this);
  auto nav = navigationController();
  if (leaving_.empty() && nav && nav->topViewController().get() != this) nav->popToViewController(me(), true);
  videoStatus = 1;
  std::weak_ptr<HVSettingViewController> weak = me();
  const StackLeave leave = closingLeave(true);
  dispatch_after(after(1), dispatch_get_main_queue(), [weak, leave] {
    auto s = weak.lock();
    if (!s) return;
    ProgressHUD::dismiss();
    leave.complete(false);
  });
}

// A report can come while a page lies over the hub (its row's pages, or a call's page pushed over them that has taken
// the channel and the roles since): the hub gives up only its own role, and its stop ends only its own session.
void HVSettingViewController::showStatusLabelWithResult(int result) {
  auto sdk = DevSettingsSdk::shared();
  if (result != 1) {
    giveUpConnectionRole(*this);
    stopOwnChannel();
    reconnected_ = nullptr;
    // Nor does it take pages off its stack or speak over the call: back in front, its rule for a channel lost
    // meanwhile connects again.
    if (coveredpage::underCall(*this)) {
      videoStatus = 1;
      return;
    }
    if (failureEndsUpgradeInFront(result)) return;
  }
  std::weak_ptr<HVSettingViewController> weak = me();
  if (isRelay()) {
    switch (result) {
      case 1:
        videoStatus = 2;
        connectedOnce_ = true;
        ProgressHUD::dismiss();
        // The relay library answers the question on the asking thread, waiting up to its time-out: asked on
        // the main loop, it would freeze the app over a connection that drops meanwhile.
        if (deviceModel) {
          // Named here, on the main loop, and only the question leaves: named from the pooled queue, a late block
          // would put this hub over the listener of a page opened since, which would never hear its own answers.
          sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
          const int channel = selectLocalChannel;
          const std::string user = deviceModel->deviceUsername(), password = deviceModel->devicePassword();
          dispatch_async(dispatch_get_global_queue(0, 0),
                         [sdk, channel, user, password] { sdk->VTLGetDeviceInfo(channel, user, password); });
        }
        tellReconnected();
        return;
      case 2: {
        const StackLeave leave = closingLeave(true);
        dispatch_after(after(1), dispatch_get_main_queue(), [weak, leave] {
          auto s = weak.lock();
          if (!s) return;
          ProgressHUD::dismiss();
          s->videoStatus = 1;
          leave.complete(false);
        });
        return;
      }
      case 20:
        videoStatus = 3;
        ProgressHUD::dismiss();
        return;
      case 26:
      case 50:
        toast(L("VTLconnectErr" + std::to_string(result)));
        return failureClosing();
      default:
        toastKey("device_connect_err");
        return failureClosing();
    }
  }
  switch (result) {
    case 1:
      videoStatus = 2;
      connectedOnce_ = true;
      // A classic camera takes questions only after it has accepted the text chat, which comes later; a
      // page opened before then would ask into the void (the library drops text sent before the chat is
      // on) and show no card. The indicator stays until the parameter set arrives.
      if (classicParams.isObject() && !classicParams.empty()) ProgressHUD::dismiss();
      return;
    case 2: {
      // Under a row's page the hub stays and the stack comes back to it, animated; the hub itself goes at once.
      const bool unwind = leaving_.empty() && !isTopOfNavigationStack();
      const StackLeave leave = closingLeave(false);
      dispatch_after(after(1), dispatch_get_main_queue(), [weak, leave, unwind] {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        s->videoStatus = 1;
        leave.complete(unwind);
      });
      return;
    }
    case 4:
    case 8:
    case 10:
    case 11:
    case 12:
      toast(L("connectResultInfo_" + std::to_string(result)));
      giveUpConnectionRole(*this);
      if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
      videoStatus = 1;
      return;
    case 6:
    case 7:
    case 9:
      if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
      videoStatus = 1;
      return;
    case 13:
      videoStatus = 1;
      ProgressHUD::dismiss();
      return;
    case 20:
      videoStatus = 3;
      ProgressHUD::dismiss();
      return;
    default:
      return;
  }
}

bool HVSettingViewController::failureEndsUpgradeInFront(int result) {
  // What ends the connection: for a relay camera every result but the connected ones, for a classic camera those the
  // hub closes its pages on.
  const bool failure =
      isRelay() ? result != 1 && result != 20 : (result == 2 || (result >= 4 && result <= 12 && result != 5));
  auto nav = navigationController();
  auto top = nav ? nav->topViewController() : nullptr;
  auto follows = std::dynamic_pointer_cast<FollowsFirmwareUpgrade>(top);
  if (!failure || top.get() == this || !follows || !follows->upgradeUnderWay()) return false;
  videoStatus = 1;
  failedUnderUpgrade_ = true;  // back in front, the hub connects again
  follows->connectionFailed();
  return true;
}

bool HVSettingViewController::stopOwnChannel() {
  return DevSettingsSdk::shared()->disconnect(selectLocalChannel, coveredpage::stopMarkBeforeCall(*this));
}

void HVSettingViewController::backBtnClick() {
  if (isBacking) return;
  ProgressHUD::show("", false);
  auto sdk = DevSettingsSdk::shared();
  if (type == 1) {
    leaving_ = StackLeave::of(me());
    if (videoStatus == 1) {
      ProgressHUD::dismiss();
      if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
    }
    const std::string number = deviceModel ? deviceModel->deviceGuid : std::string();
    if (sdk->checknLocalChannelExistConnect(selectLocalChannel, number)) {
      // The hub takes the connection's answers again here, on the main loop, before the disconnection leaves on a
      // pooled queue: set from that queue, a late block would put this hub, gone by then, over the listener of a
      // page opened since, which would never hear its own connection.
      sdk->setNbrNWHDelegate(std::static_pointer_cast<nbrNetWorkHelpDelegate>(me()));
      const int channel = selectLocalChannel;
      dispatch_async(dispatch_get_global_queue(0, 0), [sdk, channel] { sdk->disconnect(channel); });
    } else {
      ProgressHUD::dismiss();
      sdk->setNbrNWHDelegate({});
      if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
    }
  } else {
    ProgressHUD::dismiss();
    if (isRelay())
      sdk->VTLDeviceOpenStreamWithChannel(selectLocalChannel, 2, 0);
    else
      sdk->RemoteOperationSendDataToDeviceCommand(selectLocalChannel, 112);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  }
  blockBackForAWhile();
}

void HVSettingViewController::blockBackForAWhile() {
  isBacking = true;
  std::weak_ptr<HVSettingViewController> weak = me();
  dispatch_after(after(kBackingSeconds), dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->isBacking = false;
  });
}

void HVSettingViewController::observeApplication() {
  auto& c = NSNotificationCenter::defaultCenter();
  c.addObserver(me(), &HVSettingViewController::applicationDidEnterForeground,
                UIApplicationWillEnterForegroundNotification);
  c.addObserver(me(), &HVSettingViewController::applicationDidEnterBackground,
                UIApplicationDidEnterBackgroundNotification);
}

void HVSettingViewController::applicationDidEnterForeground() {
  std::weak_ptr<HVSettingViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock())
      if (auto nav = s->navigationController()) nav->popViewControllerAnimated(false);
  });
}

void HVSettingViewController::applicationDidEnterBackground() {
  if (type != 1) return;
  applicationDidEnterForeground();
}
