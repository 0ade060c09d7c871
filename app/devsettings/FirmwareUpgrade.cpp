#include "app/devsettings/FirmwareUpgrade.h"

#include <cstdio>

#include "app/devices/DevSettingsUi.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/screen.h"

namespace devsettings {

UpgradeDialog makeUpgradeDialog(const std::string& title, const UpgradeDialogLook& look) {
  UpgradeDialog d;
  const CGRect screen = UIScreen::mainScreen().bounds();
  d.veil = std::make_shared<UIView>(screen);
  d.veil->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
  d.box = std::make_shared<UIView>(
      CGRectMake((screen.size.width - 260) / 2, (screen.size.height - look.boxHeight) / 2, 260, look.boxHeight));
  d.box->setBackgroundColor(UIColor::whiteColor());
  // The app's dialog look: rounded as its alerts are.
  d.box->layer()->cornerRadius = 12;
  d.box->setClipsToBounds(true);
  d.veil->addSubview(d.box);
  d.title = std::make_shared<UILabel>(CGRectMake(10, 10, 240, 40));
  if (look.styled) d.title->setFont(UIFont::systemFontOfSize(15));
  d.title->setTextAlignment(NSTextAlignmentCenter);
  if (look.styled) d.title->setNumberOfLines(0);
  d.title->setText(title);
  d.box->addSubview(d.title);
  d.bar = std::make_shared<UIProgressView>(CGRectMake(20, 60, 220, 4));
  if (look.styled) {
    d.bar->progressTintColor = UIColor::colorWithRed(18 / 255.0, 206 / 255.0, 167 / 255.0, 1);
    d.bar->setProgress(0);
  }
  d.box->addSubview(d.bar);
  d.percent = std::make_shared<UILabel>(look.percentFrame);
  if (look.styled) d.percent->setFont(UIFont::systemFontOfSize(look.percentFontSize));
  d.percent->setTextAlignment(NSTextAlignmentCenter);
  d.box->addSubview(d.percent);
  return d;
}

std::string percentText(double percent) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d%%", static_cast<int>(percent));
  return buf;
}

void setDeviceVersionOfGuid(const std::string& version) {
  auto& dict = HVDeviceManager::sharedInstance()->devDict;
  auto it = dict.find(NSUserDefaults::standardUserDefaults().stringForKey(kGuid));
  if (it != dict.end() && it->second) it->second->deviceVersion = version;
}

bool upgradeFinished(long result, const std::string& version) {
  auto& defaults = NSUserDefaults::standardUserDefaults();
  if (result == 3) {
    ProgressHUD::showSuccess(L("cat_newVersion"));
  } else if (result == 2) {
    ProgressHUD::dismiss();
    toastKey("cat_update_fail");
  } else if (result == 1) {
    const std::string guid = defaults.stringForKey(kGuid);
    if (!guid.empty() && (guid[0] == 'c' || guid[0] == 'C')) {
      ProgressHUD::showSuccess(L("about_cat_reset_tips"));
      setDeviceVersionOfGuid(version);
      defaults.setBool(true, "refreshToLink");
      defaults.synchronize();
      return true;
    }
  }
  return false;
}

void sendUpgradePacket(int channel, int operation, double delaySeconds) {
  auto sdk = DevSettingsSdk::shared();
  auto send = [sdk, channel, operation] { sdk->RemoteOperationAtTextChatSendDataToDevice(channel, operation); };
  if (delaySeconds <= 0)
    dispatch_async(dispatch_get_global_queue(0, 0), send);
  else
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(delaySeconds * 1e9)),
                   dispatch_get_global_queue(0, 0), send);
}

Json::Value relayUpgradeRequest() {
  Json::Value param(Json::objectValue);
  param["method"] = "http";
  param["url"] = "wt";
  param["port"] = 1001;
  param["type"] = "sctrl";
  return param;
}

std::shared_ptr<UIAlertView> showRestartAlert(const std::shared_ptr<UIAlertViewDelegate>& delegate) {
  auto alert = std::make_shared<UIAlertView>(L("Tip"), L("tip_reboot"), delegate, L("sure"),
                                             std::vector<std::string>{L("cancel")});
  alert->show();
  return alert;
}

std::optional<UpgradeReport> upgradeReportOf(const Json::Value& report) {
  if (!report.isObject()) return std::nullopt;
  return UpgradeReport{intValue(member(report, "type"), 0), member(report, "param1"), member(report, "param2")};
}

void finishUpgrade(const std::shared_ptr<UINavigationController>& nav, long result, const std::string& version) {
  if (upgradeFinished(result, version) && nav) nav->popToRootViewControllerAnimated(true);
}

std::optional<std::string> relayUpgradeError(long progress) {
  if (progress < -7 || progress > -1) return std::nullopt;
  return L("vtl_device_update_version_error_" + std::to_string(-progress));
}

}  // namespace devsettings
