// The device operation page: its rows, the confirmations, the password change and the replies to them.
#include "app/cateye/HVCAboutCatViewController.h"

#include <algorithm>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/PageLater.h"
#include "app/devices/CoveredPage.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/HVAlarmSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/main_thread.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"

using namespace cateye;

namespace {

double rowHeight() { return shortSide() * 136 / 720; }

}  // namespace

HVCAboutCatViewController::HVCAboutCatViewController() = default;

HVCAboutCatViewController::~HVCAboutCatViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get());
  // The dialog lies on the window; the last reference may go on a library thread.
  if (alertViewios7) tv::uikit::onMainThread([dialog = alertViewios7] { dialog->close(); });
}

std::shared_ptr<HVCAboutCatViewController> HVCAboutCatViewController::self() {
  return std::static_pointer_cast<HVCAboutCatViewController>(shared_from_this());
}
std::weak_ptr<HVCAboutCatViewController> HVCAboutCatViewController::weakSelf() { return self(); }
std::string HVCAboutCatViewController::number() const { return deviceModel ? deviceModel->deviceGuid : ""; }
bool HVCAboutCatViewController::styleOne() const { return deviceModel && deviceModel->constyle == "1"; }

void HVCAboutCatViewController::after(const std::string& selector, double seconds,
                                      void (HVCAboutCatViewController::*action)()) {
  performLater(token_, weakSelf(), selector, seconds, action);
}

void HVCAboutCatViewController::cancel(const std::string& selector) { cancelLater(token_, selector); }

// --- Life cycle ------------------------------------------------------------------------------------------------

void HVCAboutCatViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(text("setting_device_operation"));
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStylePlain, self());
  struct Spec {
    const char *title, *info, *confirm;
  };
  std::vector<Spec> specs = {{"about_cat_restart", "restart_device_tip_new", "about_cat_restart_des"},
                             {"about_cat_reset", "reset_device_tip_new", "about_cat_reset_des"}};
  if (styleOne() && deviceModel->deviceUsername() == "admin")
    specs.push_back({"modifyDevicePassword", "change_pwd_tip_new", ""});
  if (!styleOne()) specs.push_back({"about_cat_close", "about_cat_close_info", "about_cat_close_des"});
  for (const Spec& s : specs) {
    auto row = std::make_shared<HVNMoreSetting>();
    row->iconName = "sense_icon";
    row->itemName = text(s.title);
    row->infoName = text(s.info);
    row->type = 2;
    row->isCat = true;
    arrayList.push_back(row);
    confirmKeys.push_back(s.confirm);
  }
  auto& c = NSNotificationCenter::defaultCenter();
  auto me = self();
  c.addObserver(me, &HVCAboutCatViewController::enterBackground, UIApplicationDidEnterBackgroundNotification);
  c.addObserver(me, &HVCAboutCatViewController::enterForeground, UIApplicationWillEnterForegroundNotification);
  observing_ = true;
  for (const auto& item : navigationItem().leftBarButtonItems)
    if (auto button = std::dynamic_pointer_cast<UIButton>(item->customView)) {
      button->removeTarget(nullptr);
      button->addTarget(me, &HVCAboutCatViewController::BackClick, UIControlEventTouchUpInside);
    }
  getDeviceIp();
  getDevcieVersion();
}

void HVCAboutCatViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  textRoleKept_ = holdsTextRole();
  CatEyeSdk::shared()->setNbrNWTDDelegate(weakSelf());
  defaults().setBool(true, kHVSetting);
  defaults().synchronize();
  UIApplication::sharedApplication().idleTimerDisabled = true;
}

void HVCAboutCatViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  placeProgressDialog();  // shown again while the upgrade runs
  // A classic cat-eye's upgrade messages come through a role no covering page takes.
  follower().uncovered(!styleOne() || textRoleKept_);
}

void HVCAboutCatViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (alertViewios7) alertViewios7->close();  // kept for the page's return; the upgrade goes on
  if (isOnNavigationStack()) {
    follower().covered();
    cancel("progressBoundExpired");  // a call may last: the wait starts again once the page goes on
  } else {
    follower().left();
  }
  ProgressHUD::dismiss();
  hideAlerts();
  defaults().setBool(false, kHVSetting);
  defaults().synchronize();
  UIApplication::sharedApplication().idleTimerDisabled = false;
}

void HVCAboutCatViewController::hideAlerts() {
  for (auto* a : {&alertConfirmChange, &memeryAlert, &updateAlert, &setAlert})
    if (*a && (*a)->isOnShowing()) (*a)->hide();
}

void HVCAboutCatViewController::BackClick() {
  if (isDownloading && styleOne()) {
    askStep(1019, 1);
    return;
  }
  ProgressHUD::dismiss();
  auto keep = self();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVCAboutCatViewController::enterForeground() {
  if (!observing_) return;
  observing_ = false;
  NSNotificationCenter::defaultCenter().removeObserver(this);
  auto keep = self();
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

// --- Loading ---------------------------------------------------------------------------------------------------

void HVCAboutCatViewController::getDeviceIp() { CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1043, 0); }

void HVCAboutCatViewController::getDevcieVersion() {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = number();
  auto weak = weakSelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kDeviceService, kVersionInfoPath), std::string(kVersionInfoPath) + number(), p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s || !s->deviceModel) return;
        const Json::Value& v = member(data, "deviceVersion");
        if (v.isString()) s->deviceModel->deviceVersion = safe::text(v).value_or("");
      },
      [](const HVNetError&) {});
}

// --- Confirmations ---------------------------------------------------------------------------------------------

void HVCAboutCatViewController::showAlertViewWithType(int index) {
  if (index < 0 || size_t(index) >= arrayList.size()) return;
  if (index == 2 && styleOne()) {
    alertConfirmChange =
        QLAlertView::initWithLoginAndPassword(text("modifyDevicePassword"), "", text("add_dev_username"),
                                              text("add_dev_password"), weakSelf(), text("cancel"), text("sure"));
    alertConfirmChange->setTag(200);
    alertConfirmChange->setUserName("admin");
    alertConfirmChange->setUserEditEnable(false);
    alertConfirmChange->setPassword(deviceModel ? deviceModel->devicePassword() : "");
    alertConfirmChange->show();
    return;
  }
  setType = index;
  setAlert =
      QLAlertView::initWithTitle("", text(confirmKeys[size_t(index)]), weakSelf(), text("cancel"), text("confirm"));
  setAlert->setTag(103);
  setAlert->show();
}

void HVCAboutCatViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                              const std::string&, int) {
  if (index != 1) return;
  switch (alert.tag()) {
    case 103:
      alert.hide();
      return confirmAction();
    case 200:
      return confirmPassword(alert);
    case 101:
      alert.hide();
      if (isUpdate) return update(versionNew);
      return checkVersion();
    case 102:
      alert.hide();
      return update(versionNew);
    default:
      return;
  }
}

void HVCAboutCatViewController::confirmAction() {
  // Rows: 0 restart, 1 reset, 2 close (classic cat-eyes only).
  const int codes1[] = {1012, 1013, 0};
  const int codesClassic[] = {1052, 1053, 1054};
  if (setType < 0 || setType > 2) return;
  auto sdk = CatEyeSdk::shared();
  int code = 0;
  if (styleOne()) {
    code = codes1[setType];
    if (!code) return;
    sdk->QLKSendOperation(selectLocalChannel, code, 0);
  } else {
    code = codesClassic[setType];
    sdk->remoteOperationDeviceInfoCat(selectLocalChannel, code, "");
  }
  HVDeviceManager::sharedInstance()->refreshInfo(true);
  gotoRootView(code);
}

std::string HVCAboutCatViewController::trimmed(const std::string& text) {
  const size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  const size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

bool HVCAboutCatViewController::acceptablePassword(const std::string& password) {
  if (password.empty() || password.size() > 12) return false;
  for (unsigned char c : password)
    if (c == ';' || c == '=' || c < 0x20 || c == 0x7F) return false;
  return true;
}

void HVCAboutCatViewController::confirmPassword(QLAlertView& alert) {
  devicePwd = trimmed(alert.password());
  // The password goes into the device's "user_name=...;user_pwd=...;" text: what would change that text's
  // items is refused as well as a wrong length.
  if (!acceptablePassword(devicePwd)) {
    devicePwd.clear();
    return toast("modifyDevicePassword_error");
  }
  alert.hide();
  auto sdk = CatEyeSdk::shared();
  sdk->setNbrNWTDDelegate(weakSelf());
  const std::string user = trimmed(alert.userName());
  const bool sent = deviceModel && sdk->TurnRemoteSetToModifyDeviceInfo(
                                       selectLocalChannel, user, devicePwd, 1, deviceModel->deviceUsername(),
                                       deviceModel->deviceGuid, deviceModel->devicePassword());
  if (!sent) {
    devicePwd.clear();
    return toast("modifyDevicePassword_error");
  }
  ProgressHUD::show("", false);
}

void HVCAboutCatViewController::gotoRootView(int code) {
  auto sdk = CatEyeSdk::shared();
  if (code == -1) {
    defaults().setBool(true, kNeedBack);
    defaults().synchronize();
    // Only the cat-eye's own connection: a call's page may hold the channel by now.
    if (sdk->checknLocalChannelExistConnect(selectLocalChannel, number()))
      sdk->disconnect(selectLocalChannel, coveredpage::stopMark(*this));
    return;
  }
  auto weak = weakSelf();
  onMain([weak, code] {
    auto s = weak.lock();
    if (!s) return;
    if (s->styleOne()) {
      ProgressHUD::show(text("holdon_please"), false);
      s->after("streamMediaDisconnect", 1, &HVCAboutCatViewController::streamMediaDisconnect);
    } else {
      CatEyeSdk::shared()->disconnect(s->selectLocalChannel);
      auto keep = s;
      if (auto nav = s->navigationController()) nav->popToRootViewControllerAnimated(true);
    }
    const char* busy = code == 1052   ? "about_cat_restart"
                       : code == 1053 ? "about_cat_reset"
                       : code == 1054 ? "about_cat_close"
                                      : nullptr;
    if (busy) ProgressHUD::show(text(busy), false);
  });
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(10 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [] { ProgressHUD::dismiss(); });
}

void HVCAboutCatViewController::streamMediaDisconnect() {
  defaults().setBool(true, kNeedBack);
  defaults().synchronize();
  // A second after the device's answer: a call screen over the page by then keeps its session on the channel.
  CatEyeSdk::shared()->disconnect(selectLocalChannel, coveredpage::stopMark(*this));
  ProgressHUD::dismiss();
}

// --- Replies ---------------------------------------------------------------------------------------------------

void HVCAboutCatViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  const long result = intOf(member(reply, "result"));
  auto weak = weakSelf();
  if (type >= 1016 && type <= 1021) {
    // Whether the page may ask its next step is the main thread's to say.
    onMain([weak, type, result, reply] {
      if (auto s = weak.lock()) s->upgradeReply(type, result, reply);
    });
    return;
  }
  if (result != 0 && result != 1) return;
  onMain([weak, type, reply] {
    if (auto s = weak.lock()) s->handleReply(type, reply);
  });
}

void HVCAboutCatViewController::handleReply(int type, const Json::Value& reply) {
  const long result = intOf(member(reply, "result"));
  switch (type) {
    case 1043:
      if (result == 1) deviceIp = textOf(member(reply, "data"));
      return;
    case 1055:
      if (result == 0) return toast("device_modify_failed");
      return modifyOnService();
    case 1012:
    case 1013:
    case 1014:
      if (result == 0) ProgressHUD::show(text("holdon_please"), false);
      return;
    default:
      return;
  }
}

void HVCAboutCatViewController::modifyOnService() {
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  auto it = devices.find(number());
  std::shared_ptr<DeviceInfoModel> record = it != devices.end() ? it->second : deviceModel;
  if (!record || devicePwd.empty()) return;
  record->setDeviceUsername(std::string("admin"));
  record->setDevicePassword(devicePwd);
  devicePwd.clear();
  ProgressHUD::show(text("device_modify_service"));
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = record->deviceGuid;
  p["deviceUsername"] = record->deviceUsername();
  p["devicePassword"] = record->devicePassword();
  // The request carries the device's password and the session: it goes over HTTPS unless the settings turn
  // that off outright.
  const std::string number = record->deviceGuid;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::secureServiceURL(kDeviceService, kDeviceModifyPath), kDeviceModifyPath, p,
      [number](const Json::Value&) {
        auto& all = HVDeviceManager::sharedInstance()->devDict;
        if (auto found = all.find(number); found != all.end()) all[number] = found->second;
        NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList);
        ProgressHUD::showSuccess(text("changeSuccess"));
      },
      [](const HVNetError& error) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(error.errormsg); });
}

// --- Table -----------------------------------------------------------------------------------------------------

long HVCAboutCatViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return long(arrayList.size()); }

std::shared_ptr<UITableViewCell> HVCAboutCatViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                           NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVAlarmSettingCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<HVAlarmSettingCell>("cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  if (path.row < 0 || size_t(path.row) >= arrayList.size()) return cell;
  const double w = view()->bounds().size.width, h = rowHeight();
  cell->setFrame(CGRectMake(0, 0, w, h));
  cell->indexPath = path;
  cell->initContentCells(*arrayList[size_t(path.row)], h, w);
  if (cell->HeadlineImageView) cell->HeadlineImageView->setHidden(true);
  return cell;
}

double HVCAboutCatViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return rowHeight(); }
double HVCAboutCatViewController::tableViewHeightForHeaderInSection(UITableView&, long) { return 0.0000001; }
double HVCAboutCatViewController::tableViewHeightForFooterInSection(UITableView&, long) { return 0.0000001; }

std::shared_ptr<UIView> HVCAboutCatViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 0.0000001));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

std::shared_ptr<UIView> HVCAboutCatViewController::tableViewViewForFooterInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 0.0000001));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

void HVCAboutCatViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  showAlertViewWithType(int(path.row));
}
