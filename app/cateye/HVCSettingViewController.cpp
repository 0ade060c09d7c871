#include "app/cateye/HVCSettingViewController.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "app/cateye/CatEyeKeys.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/QLKImageHelper.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using namespace cateye;

namespace {

double rowHeight() { return shortSide() * 112 / 720; }

bool isGateway(const DeviceInfoModel& r) {
  const std::string& n = r.deviceGuid;
  return r.deviceType == "gateWay" || (!n.empty() && std::toupper(static_cast<unsigned char>(n[0])) == 'R');
}

// A cached value counts when it is there and is not -1.
bool present(const Json::Value& cache, const char* key) {
  const Json::Value& v = member(cache, key);
  return !v.isNull() && intOf(v) != -1;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& HVCSettingViewController::pages() {
  static const std::vector<std::pair<std::string, std::string>> kPages = {
      {"doorbell_setting", "HVShowSettingViewController"},
      {"alarm_set", "HVCAlarmSettingViewController"},
      {"setting_device_operation", "HVCAboutCatViewController"},
      {"setting_device_info", "HVCMemeryManagementViewController"},
      {"setting_device_language_time", "HVTimeViewController"},
      {"smart_set", "HVSmartSettingViewController"},
      {"Setting_cat_sensor_alarm_link", "HVCBindGateWayViewController"},
  };
  return kPages;
}

HVCSettingViewController::HVCSettingViewController() = default;

HVCSettingViewController::~HVCSettingViewController() {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get());
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<HVCSettingViewController> HVCSettingViewController::self() {
  return std::static_pointer_cast<HVCSettingViewController>(shared_from_this());
}
std::weak_ptr<HVCSettingViewController> HVCSettingViewController::weakSelf() { return self(); }

std::string HVCSettingViewController::number() const { return deviceModel ? deviceModel->deviceGuid : ""; }

bool HVCSettingViewController::connectStyleOne() const { return deviceModel && connectLibrary(deviceModel->constyle); }

// --- Rows ------------------------------------------------------------------------------------------------------

std::vector<HVNMoreSettingPtr>& HVCSettingViewController::arrayList() {
  if (built_) return rows_;
  built_ = true;
  for (const auto& [key, page] : pages()) {
    auto row = std::make_shared<HVNMoreSetting>();
    row->itemName = text(key);
    row->iconName = "";
    row->type = 2;
    row->isCat = true;
    row->operationName = key;
    rows_.push_back(row);
  }
  const Json::Value cache = cachedParams(number());
  const bool smart = connectStyleOne() && (present(cache, "bEnableWdr") || present(cache, "bAutoSwitch"));
  bool gateways = false;
  for (const auto& [n, r] : HVDeviceManager::sharedInstance()->devDict) gateways = gateways || (r && isGateway(*r));
  const bool link = intOf(member(member(deviceParams, "data"), "bSupportGatewayLink")) == 1 && gateways;
  rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                             [&](const HVNMoreSettingPtr& r) {
                               return (r->operationName == "smart_set" && !smart) ||
                                      (r->operationName == "Setting_cat_sensor_alarm_link" && !link);
                             }),
              rows_.end());
  return rows_;
}

void HVCSettingViewController::loadUI() {
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStylePlain, self());
}

// --- Life cycle ------------------------------------------------------------------------------------------------

void HVCSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // The back button runs this page's own leaving.
  for (const auto& item : navigationItem().leftBarButtonItems)
    if (auto button = std::dynamic_pointer_cast<UIButton>(item->customView)) {
      button->removeTarget(nullptr);
      button->addTarget(self(), &HVCSettingViewController::BackClick, UIControlEventTouchUpInside);
    }
  setupObservers();
  setTitle(text("deviceSetting"));
  view()->setBackgroundColor(UIColor::whiteColor());
  view()->addGestureRecognizer(std::make_shared<UIPanGestureRecognizer>());
  arrayList();
  loadUI();
  auto sdk = CatEyeSdk::shared();
  if (type == 1) {
    ProgressHUD::show(text("device_connecting"), false);
    allConnectViewCManager = QLKAllConnectViewController::shareAllVideoManageVC();
    allConnectViewCManager->deviceModel = deviceModel;
    selectLocalChannel = 1;
    sdk->setNbrNWHDelegate(weakSelf());
    sdk->setNbrNWTDDelegate(weakSelf());
    allConnectViewCManager->setCloudSDKInit();
    showView = allConnectViewCManager->videosArray.empty() ? nullptr : allConnectViewCManager->videosArray[0];
    // The connecting HUD waits for the first parameter reply, but not for ever.
    waitingParams_ = true;
    auto weak = weakSelf();
    tv::RunLoop::main().performSelector(
        token_, "connectBoundExpired",
        [weak] {
          if (auto s = weak.lock()) s->connectBoundExpired();
        },
        kConnectBoundSeconds);
  } else {
    auto m = QLKAllConnectViewController::shareAllVideoManageVC();
    const int i = selectLocalChannel - 1;
    showView = i >= 0 && i < int(m->videosArray.size()) ? m->videosArray[size_t(i)] : nullptr;
  }
}

void HVCSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
  UIApplication::sharedApplication().statusBarHidden = false;
  deviceParams = cachedParams(number());
  defaults().setBool(true, kHVSetting);
  defaults().synchronize();
  CatEyeSdk::shared()->setNbrNWTDDelegate(weakSelf());
  defaults().setBool(true, kDelGusterBack);
}

void HVCSettingViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  onMain([] { ProgressHUD::dismiss(); });
  defaults().setBool(false, kHVSetting);
  defaults().synchronize();
  defaults().setBool(false, kDelGusterBack);
}

void HVCSettingViewController::setupObservers() {
  auto& c = NSNotificationCenter::defaultCenter();
  auto me = self();
  c.addObserver(me, &HVCSettingViewController::enterForeground, UIApplicationWillEnterForegroundNotification);
  c.addObserver(me, &HVCSettingViewController::enterBackground, UIApplicationDidEnterBackgroundNotification);
}

void HVCSettingViewController::unSetupObservers() { NSNotificationCenter::defaultCenter().removeObserver(this); }

// --- Navigation ------------------------------------------------------------------------------------------------

bool HVCSettingViewController::isTop() {
  auto nav = navigationController();
  return nav && nav->topViewController().get() == this;
}

void HVCSettingViewController::popTop() {
  auto keep = self();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVCSettingViewController::leaveAsMarked() {
  const StackLeave mark = backMark_;
  backMark_ = {};
  mark.complete(false);
}

void HVCSettingViewController::backToHub() {
  auto keep = self();
  if (auto nav = navigationController()) nav->popToViewController(keep, true);
}

void HVCSettingViewController::popToRoot(bool animated) {
  auto keep = self();
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(animated);
}

void HVCSettingViewController::clearHubDelegates() {
  auto sdk = CatEyeSdk::shared();
  if (std::dynamic_pointer_cast<HVCSettingViewController>(sdk->nbrNWHDelegate())) sdk->setNbrNWHDelegate({});
  if (std::dynamic_pointer_cast<HVCSettingViewController>(sdk->nbrNWTDDelegate())) sdk->setNbrNWTDDelegate({});
}

void HVCSettingViewController::disconnect() { CatEyeSdk::shared()->disconnect(selectLocalChannel); }

void HVCSettingViewController::openPage(const std::string& name) {
  Json::Value p(Json::objectValue);
  if (deviceModel) {
    p["deviceModel"] = deviceModel->dictionary();
    p["deviceGuid"] = deviceModel->deviceGuid;
  }
  p["selectLocalChannel"] = selectLocalChannel;
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, p);
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, p);
  if (auto nav = navigationController()) nav->pushViewController(vc, true);
}

// --- Leaving ---------------------------------------------------------------------------------------------------

void HVCSettingViewController::BackClick() {
  if (isBacking) return;
  backClick = true;
  ProgressHUD::show("", false);
  auto sdk = CatEyeSdk::shared();
  const int ch = selectLocalChannel;
  if (type == 1 && connectStyleOne()) {
    // Without a connection to close no report comes: the hub leaves at once.
    if (!sdk->checknLocalChannelExistConnect(ch, number())) {
      ProgressHUD::dismiss();
      return popTop();
    }
    sdk->setNbrNWHDelegate(weakSelf());
    leaving_ = true;
    backMark_ = StackLeave::of(self());
    disconnect();
    armLeaveBound();
    return;
  }
  if (type == 1) {
    if (showView && showView->videoStatus == 1) {
      ProgressHUD::dismiss();
      popToRoot(false);
    }
    if (sdk->checknLocalChannelExistConnect(ch, number())) {
      dispatch_async(dispatch_get_global_queue(0, 0), [ch] { CatEyeSdk::shared()->disconnect(ch); });
      leaving_ = true;
      backMark_ = StackLeave::of(self());
      armLeaveBound();
    } else {
      ProgressHUD::dismiss();
      popToRoot(false);
    }
  } else {
    ProgressHUD::dismiss();
    if (deviceModel && deviceModel->constyle == "0")
      sdk->RemoteOperationSendDataToDeviceCommand(ch, 112);
    else
      sdk->QLKOrderRealtimeMediaData(true, ch);
    popTop();
  }
  isBacking = true;
  auto weak = weakSelf();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(3 * NSEC_PER_SEC)), dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) s->isBacking = false;
  });
}

void HVCSettingViewController::leaveBoundExpired() {
  if (!leaving_) return;
  leaving_ = false;
  auto nav = navigationController();
  bool stacked = false;
  if (nav)
    for (const auto& vc : nav->viewControllers()) stacked = stacked || vc.get() == this;
  if (!stacked) return;
  ProgressHUD::dismiss();
  clearHubDelegates();
  leaveAsMarked();
}

void HVCSettingViewController::enterBackground() {
  if (type != 1) return;
  auto weak = weakSelf();
  onMain([weak] {
    auto s = weak.lock();
    if (!s || s->isTop()) return;
    auto nav = s->navigationController();
    if (!nav) return;
    s->clearHubDelegates();
    nav->popToViewController(s, false);
  });
}

void HVCSettingViewController::enterForeground() {
  if (type != 1) return;
  auto keep = self();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

bool HVCSettingViewController::connectAgainBeneath(std::function<void()> ready) {
  if (!deviceModel || !showView) return false;
  reconnected_ = std::move(ready);
  CatEyeSdk::shared()->setNbrNWHDelegate(weakSelf());
  showView->connectVideo();
  return true;
}

// --- The facade's reports ----------------------------------------------------------------------------------------

void HVCSettingViewController::ConnectMessageCallBackMath(const std::string&, int, int resultType) {
  auto weak = weakSelf();
  if (connectStyleOne()) {
    // Disconnects run on the calling thread; everything else on the main queue.
    switch (resultType) {
      case 6:
        CatEyeSdk::shared()->setNbrNWHDelegate({});
        disconnect();
        break;
      case 9:
      case 11:
      case 13:
      case 14:
      case 15:
        disconnect();
        break;
      case 12:
        backClick = true;
        disconnect();
        break;
      default:
        break;
    }
    onMain([weak, resultType] {
      if (auto s = weak.lock()) s->connectLibraryResult(resultType);
    });
    return;
  }
  onMain([weak, resultType] {
    auto s = weak.lock();
    if (!s) return;
    s->view()->setUserInteractionEnabled(true);
    s->showStatusLabelWithResult(resultType);
  });
}

void HVCSettingViewController::connectLibraryResult(int result) {
  // Every result handled here ends the connection: nothing waits for it to take questions any more.
  if (result == 2 || result == 4 || result == 6 || (result >= 9 && result <= 15 && result != 10))
    reconnected_ = nullptr;
  switch (result) {
    case 2:
      ProgressHUD::dismiss();
      if (leaving_) {
        leaving_ = false;
        return leaveAsMarked();
      }
      if (!isTop()) {
        backToHub();
        popTop();
      } else if (backClick) {
        popTop();
      }
      return;
    case 4:
      return popTop();
    case 6:
      leaving_ = false;
      if (isTop())
        popTop();
      else
        backToHub();
      return;
    case 9:
      toast("NONet");
      return popTop();
    case 11:
      ProgressHUD::dismiss();
      return toast("connectErr30");
    case 12:
      return toast("HVNetError205");
    case 13:
      toast("device_online_false");
      if (isTop())
        popTop();
      else
        backToHub();
      return;
    case 14:
      if (showView) showView->showSingleLabel(text("wakeUpDeviceTimeout"));
      return popTop();
    case 15:
      return toast("connectErr29");
    default:
      return;
  }
}

void HVCSettingViewController::showStatusLabelWithResult(int result) {
  if (result == 1) {
    if (showView) showView->videoStatus = 2;
    return;
  }
  reconnected_ = nullptr;
  auto sdk = CatEyeSdk::shared();
  sdk->setNbrNWHDelegate({});
  disconnect();
  switch (result) {
    case 2: {
      if (showView) showView->videoStatus = 1;
      auto weak = weakSelf();
      // The page in front now goes a second later (the hub itself after a back), not one pushed meanwhile.
      StackLeave mark = backMark_;
      if (mark.empty())
        if (auto nav = navigationController()) mark = StackLeave::of(nav->topViewController());
      leaving_ = false;
      backMark_ = {};
      dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(1 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                     [weak, mark] {
                       auto s = weak.lock();
                       if (!s) return;
                       ProgressHUD::dismiss();
                       s->clearHubDelegates();
                       mark.complete(false);
                     });
      return;
    }
    case 4:
    case 8:
    case 10:
    case 11:
    case 12: {
      toast("connectResultInfo_" + std::to_string(result));
      clearHubDelegates();
      popTop();
      if (showView) showView->videoStatus = 1;
      return;
    }
    case 6:
    case 7:
    case 9:
      clearHubDelegates();
      popToRoot(true);
      if (showView) showView->videoStatus = 1;
      return;
    case 13:
      if (showView) showView->videoStatus = 1;
      ProgressHUD::dismiss();
      return;
    case 20:
      if (showView) showView->videoStatus = 3;
      ProgressHUD::dismiss();
      return;
    default:
      return;
  }
}

void HVCSettingViewController::sendStreamInfoChannel(int localChannel) {
  CatEyeSdk::shared()->setOutFrameStaus(true, localChannel);
}

void HVCSettingViewController::RequestTextChatCallback(int localChannel, int, bool) {
  auto sdk = CatEyeSdk::shared();
  if (connectStyleOne()) {
    auto weak = weakSelf();
    onMain([weak] {
      if (auto s = weak.lock()) s->view()->setUserInteractionEnabled(true);
    });
    sdk->setNbrNWTDDelegate(weakSelf());
    sdk->RemoteOperationSendDataToDevice(localChannel, 8, -1);
    sdk->QLKSendOperation(selectLocalChannel, 1001, 0);
    return;
  }
  sdk->RemoteOperationSendDataToDevice(localChannel, 8, -1);
  sdk->RemoteOperationSendDataToDeviceCommand(localChannel, 80);
  sdk->RemoteOperationSendDataToDeviceCommand(localChannel, 80);
}

void HVCSettingViewController::RequestTextChatStatusCallBack(int localChannel, int) {
  auto sdk = CatEyeSdk::shared();
  sdk->setNbrNWTDDelegate(weakSelf());
  sdk->getBasicInfoRemoteOperation(localChannel, 1027);
}

void HVCSettingViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  if (type == 1001) {
    const Json::Value& data = member(reply, "data");
    if (data.isObject()) storeParams(number(), data);
  }
  postParametersArrived();
}

void HVCSettingViewController::nbrNetWorkHelpTextChatCallBack(int, int, const Json::Value& reply) {
  if (reply.isObject() || reply.isArray()) storeParams(number(), reply);
  postParametersArrived();
}

void HVCSettingViewController::postParametersArrived() {
  auto weak = weakSelf();
  onMain([weak] {
    if (auto s = weak.lock()) s->parametersArrived();
  });
}

void HVCSettingViewController::armLeaveBound() {
  auto weak = weakSelf();
  tv::RunLoop::main().performSelector(
      token_, "leaveBoundExpired",
      [weak] {
        if (auto s = weak.lock()) s->leaveBoundExpired();
      },
      kLeaveBoundSeconds);
}

void HVCSettingViewController::parametersArrived() {
  ProgressHUD::dismiss();
  waitingParams_ = false;
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get(), "connectBoundExpired");
  // The cat-eye connected again takes questions: the page that asked for it goes on.
  if (auto ready = std::exchange(reconnected_, nullptr)) ready();
}

void HVCSettingViewController::connectBoundExpired() {
  if (!waitingParams_) return;
  waitingParams_ = false;
  ProgressHUD::dismiss();
  if (isTop()) toast("cat_connect_timeout");
}

void HVCSettingViewController::sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int) {
  if (!image) return;
  const std::vector<uint8_t> jpeg = UIImageJPEGRepresentation(image, 1.0);
  if (jpeg.empty()) return;
  auto weak = weakSelf();
  onMain([weak, jpeg] {
    auto s = weak.lock();
    if (!s) return;
    const double w = s->view()->bounds().size.width;
    QLKImageHelper::shareQlkImageHelper().saveImageDate(jpeg, s->number(), w, w * 9 / 16);
  });
}

// --- Table -----------------------------------------------------------------------------------------------------

long HVCSettingViewController::numberOfSectionsInTableView(UITableView&) { return 1; }

long HVCSettingViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return long(arrayList().size()); }

std::shared_ptr<UITableViewCell> HVCSettingViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                          NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVSettingCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<HVSettingCell>("cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  cell->accessoryType = UITableViewCellAccessoryNone;
  auto& rows = arrayList();
  if (path.row >= 0 && size_t(path.row) < rows.size()) cell->initContentCells(*rows[size_t(path.row)]);
  if (cell->HeadlineImageView) cell->HeadlineImageView->setHidden(true);
  return cell;
}

double HVCSettingViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return rowHeight(); }
double HVCSettingViewController::tableViewHeightForHeaderInSection(UITableView&, long) { return 1e-7; }
double HVCSettingViewController::tableViewHeightForFooterInSection(UITableView&, long) { return 1e-7; }

std::shared_ptr<UIView> HVCSettingViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 1e-7));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

std::shared_ptr<UIView> HVCSettingViewController::tableViewViewForFooterInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 1e-7));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

void HVCSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  auto& rows = arrayList();
  if (path.row < 0 || size_t(path.row) >= rows.size()) return;
  const std::string& key = rows[size_t(path.row)]->operationName;
  for (const auto& [k, page] : pages())
    if (k == key) return openPage(page);
}
