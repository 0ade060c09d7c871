#include "app/doorbell/settings/BellSetDeviceViewController.h"

#include <set>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/CoveredPage.h"
#include "app/devices/DevSettingsUi.h"
#include "app/devices/HVDeviceManager.h"
#include "app/doorbell/settings/BellSettingsFacade.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/stack_leave.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"

using namespace bellset;

namespace {

// Door bells whose new login the device service has not taken yet (main thread only).
std::set<std::string>& pendingLogins() {
  static std::set<std::string> s;
  return s;
}

std::string trimBlanks(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

size_t characters(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string& BellSetDeviceViewController::adminUserName() {
  static std::string name = "admin";
  return name;
}

std::string BellSetDeviceViewController::acceptedPassword(const std::string& typed) {
  const std::string p = trimBlanks(typed);
  if (p.empty() || characters(p) > size_t(kMaxPasswordLength)) return "";
  for (unsigned char c : p)
    if (c == ';' || c == '=' || c < 0x20 || c == 0x7f) return "";
  return p;
}

bool BellSetDeviceViewController::serviceUpdatePending(const std::string& number) {
  return pendingLogins().count(number) > 0;
}

std::vector<HVNMoreSettingPtr>& BellSetDeviceViewController::arrayList() {
  if (rows_) return *rows_;
  rows_.emplace();
  rows_->push_back(makeRow("sense_icon", "restart_device", "restart_device_tip_new", 2, 0));
  rows_->push_back(makeRow("icon_stream_ring_lcd", "reset_device", "reset_device_tip_new", 2, 1));
  rows_->push_back(makeRow("waitTime_icon", "modifyDevicePassword", "bell_modify_password", 2, 2));
  return *rows_;
}

void BellSetDeviceViewController::viewDidLoad() {
  BellSettingPage::viewDidLoad();
  setTitle(L("setting_device_operation"));
  tableView()->reloadData();
  if (serviceUpdatePending(deviceNumber())) updateService(0);
}

long BellSetDeviceViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  return long(arrayList().size());
}

std::shared_ptr<UITableViewCell> BellSetDeviceViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                             NSIndexPath path) {
  return listCell(table, arrayList(), path, true);
}

void BellSetDeviceViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  auto self =
      std::static_pointer_cast<QLAlertViewDelegate>(std::static_pointer_cast<BellSettingPage>(shared_from_this()));
  if (path.row == 0 || path.row == 1) {
    commonAlert = QLAlertView::initWithTitle("", L(path.row == 0 ? "sure_restart_device" : "sure_reset_device"), self,
                                             L("cancel"), L("confirm"));
    commonAlert->setTag(path.row == 0 ? kRestartTag : kResetTag);
  } else if (path.row == 2) {
    commonAlert = QLAlertView::initWithLoginAndPassword(L("modifyDevicePassword"), "", L("add_dev_username"),
                                                        L("add_dev_password"), self, L("cancel"), L("sure"));
    commonAlert->setTag(kPasswordTag);
    commonAlert->setUserName(adminUserName());
    commonAlert->setUserEditEnable(false);
    commonAlert->setPassword(deviceModel ? deviceModel->devicePassword() : "");
  } else {
    return;
  }
  commonAlert->show();
}

void BellSetDeviceViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                                const std::string&, int) {
  if (index != 1) return;
  switch (alert.tag()) {
    case kRestartTag:
    case kResetTag:
      alert.hide();
      return command(alert.tag() == kRestartTag ? kRestart : kFactoryReset);
    case kPasswordTag:
      return changePassword(alert);
    default:
      return;
  }
}

void BellSetDeviceViewController::command(int code) {
  if (!connected()) return toastKey("bell_outLion_operation");
  ProgressHUD::show("");
  takeReceiver();
  BellSettingsFacade::shared()->QLKSendOperation(selectLocalChannel, code, 0);
  // The bell restarts or resets whatever it answers: the channel closes and the settings end.
  auto weak = weakPage();
  const int channel = selectLocalChannel;
  // Back to the device list from the pages that lie there now; a ring's page pushed meanwhile stays in front.
  const StackLeave toList = StackLeave::toRoot(shared_from_this());
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(kLeaveSeconds * 1e9)), dispatch_get_main_queue(),
                 [weak, channel, toList] {
                   auto s = weak.lock();
                   if (!s) return;
                   // A call's page pushed meanwhile has its own device on the channel, and its own indicator: the
                   // stop, dated to when the page went under, ends only the settings' session.
                   if (!coveredpage::underCall(*s)) ProgressHUD::dismiss();
                   auto facade = BellSettingsFacade::shared();
                   const uint64_t mark = coveredpage::stopMark(*s);
                   dispatch_async(dispatch_get_global_queue(0, 0),
                                  [facade, channel, mark] { facade->disconnect(channel, mark); });
                   toList.complete(true);
                 });
}

void BellSetDeviceViewController::changePassword(QLAlertView& alert) {
  devicePwd = acceptedPassword(alert.password());
  if (devicePwd.empty()) return toastKey("modifyDevicePassword_error");  // the alert stays for another try
  alert.hide();
  if (!connected()) return toastKey("bell_outLion_operation");
  startCountdown();
  takeReceiver();
  const std::string user = trimBlanks(alert.userName());
  const std::string number = deviceNumber();
  const std::string loginUser = deviceModel ? deviceModel->deviceUsername() : "";
  const std::string oldPassword = deviceModel ? deviceModel->devicePassword() : "";
  if (!BellSettingsFacade::shared()->TurnRemoteSetToModifyDeviceInfo(selectLocalChannel, user, devicePwd, 1, loginUser,
                                                                     number, oldPassword)) {
    destroyTimer();
    return toastKey("modifyDevicePassword_error");
  }
  awaitingAccount_ = true;
  ProgressHUD::show("", false);
}

void BellSetDeviceViewController::handleReply(int code, const Json::Value& reply) {
  if (code == kRestart || code == kFactoryReset) {
    if (resultOf(reply) != 1) ProgressHUD::show(L("holdon_please"), false);
    return;
  }
  // Other replies leave a password change waiting: it ends with its own answer or the count-down.
  if (code != kAccountChange || !awaitingAccount_) return;
  awaitingAccount_ = false;
  destroyTimer();
  if (resultOf(reply) != 1) {
    ProgressHUD::dismiss();
    return toastKey("device_modify_failed");
  }
  accountAccepted();
}

void BellSetDeviceViewController::accountAccepted() {
  const std::string number = deviceNumber();
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  auto it = devices.find(number);
  auto record = it != devices.end() && it->second ? it->second : deviceModel;
  if (record) {
    record->setDeviceUsername(adminUserName());
    record->setDevicePassword(devicePwd);
  }
  // The bell holds the new login now: the service must learn it too, however long that takes.
  pendingLogins().insert(number);
  awaitingService_ = true;
  updateService(0);
}

void BellSetDeviceViewController::updateService(int attempt) {
  const std::string number = deviceNumber();
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  auto it = devices.find(number);
  auto record = it != devices.end() && it->second ? it->second : deviceModel;
  if (!record) return;
  // Only the first try, right after the bell took the password, holds the page; later ones run unseen.
  const bool first = attempt == 0 && awaitingService_;
  awaitingService_ = false;
  if (first) ProgressHUD::show(L("device_modify_service"));
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = record->deviceGuid;
  p["deviceUsername"] = record->deviceUsername();
  p["devicePassword"] = record->devicePassword();
  auto weak = weakPage();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kDeviceService, kDeviceModifyPath), kDeviceModifyPath, p,
      [number, record](const Json::Value&) {
        pendingLogins().erase(number);
        HVDeviceManager::sharedInstance()->devDict[number] = record;
        NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList);
        ProgressHUD::showSuccess(L("changeSuccess"));
      },
      [weak, attempt, first](const HVNetError& error) {
        if (first) {
          ProgressHUD::dismiss();
          devsettings::toast(error.errormsg);
        }
        if (attempt >= kRetries) return;  // kept pending: the next opening of the page tries again
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(kRetrySeconds * 1e9)), dispatch_get_main_queue(),
                       [weak, attempt] {
                         if (auto s = std::static_pointer_cast<BellSetDeviceViewController>(weak.lock()))
                           s->updateService(attempt + 1);
                       });
      });
}
