#include "app/devsettings/FirmwareUpgrade.h"

#include <cstdio>

#include "app/devices/DevSettingsUi.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/uikit/ProgressHUD.h"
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

}  // namespace devsettings
