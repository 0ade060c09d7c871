/*
 * Builds the upgrade dialog and turns a device's upgrade reports into page actions. A packet
 * report enters at takePacketReport, which picks a step by number and calls the page's own
 * callbacks; relay replies go through relayReplyFailed and relayUpgradeError instead. Functions
 * here keep no state of their own: the page owns the dialog and alert pointers, while the outcome
 * lands in the user defaults, the shared device list and the progress HUD. Final results pass
 * through upgradeFinished, whose answer decides whether the navigation stack is popped.
 */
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
#include "platform/uikit/window.h"

namespace devsettings {

// Only builds the views; nothing shows until the veil is placed on a window. Origins in the box
// are relative to it, and the box is centred on the screen: on a 320 by 480 screen with the
// default height of 120 it sits at 30, 180.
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
  // Keeps the subviews inside the rounded corners.
  d.box->setClipsToBounds(true);
  d.veil->addSubview(d.box);
  d.title = std::make_shared<UILabel>(CGRectMake(10, 10, 240, 40));
  if (look.styled) d.title->setFont(UIFont::systemFontOfSize(15));
  d.title->setTextAlignment(NSTextAlignmentCenter);
  if (look.styled) d.title->setNumberOfLines(0);
  d.title->setText(title);
  d.box->addSubview(d.title);
  d.bar = std::make_shared<UIProgressView>(CGRectMake(20, 60, 180, 4));
  if (look.styled) {
    d.bar->progressTintColor = UIColor::colorWithRed(18 / 255.0, 206 / 255.0, 167 / 255.0, 1);
    d.bar->setProgress(0);
  }
  d.box->addSubview(d.bar);
  // Beside the bar, its middle on the bar's; "100%" keeps whole in the platform's larger font too.
  d.percent = std::make_shared<UILabel>(CGRectMake(210, 62 - 9, 44, 18));
  if (look.styled) d.percent->setFont(UIFont::systemFontOfSize(look.percentFontSize));
  // A text too wide for the 44 points shrinks to at most half its font size, so 10 points may go
  // down to 5.
  d.percent->adjustsFontSizeToFitWidth = true;
  d.percent->minimumScaleFactor = 0.5;
  d.box->addSubview(d.percent);
  return d;
}

// Can be called on each report: a veil that already has a superview is left where it is, so it is
// never added twice. A page whose view has no window yet places nothing, and a later call can
// still do so.
void placeDialogOnWindow(const std::shared_ptr<UIView>& veil, UIViewController& page) {
  if (!veil || veil->superview() || !page.isVisible()) return;
  if (auto w = page.view()->window()) w->addSubview(veil);
}

// The three arguments are the caller's own pointers and come back null, so a second call returns
// at the first check. Bar and percent are cleared only together with a veil.
void dropDialog(std::shared_ptr<UIView>& veil, std::shared_ptr<UIProgressView>& bar,
                std::shared_ptr<UILabel>& percent) {
  if (!veil) return;
  veil->removeFromSuperview();
  veil.reset();
  bar.reset();
  percent.reset();
}

Json::Value firmwareUpdateQuery(const DeviceInfoModel& device) {
  std::string version = device.deviceVersion;
  // Only one capital V at the front is cut: "V1.2.3" is sent as "1.2.3", while "v1.2.3" goes as it
  // is. An empty version stays empty.
  if (!version.empty() && version[0] == 'V') version.erase(0, 1);
  Json::Value p(Json::objectValue);
  p["version"] = version;
  p["deviceType"] = device.deviceType;
  p["language"] = "ch";
  return p;
}

// Callers must expect null, which means no offer was shown. A delegate that is not a view
// controller skips the page check.
std::shared_ptr<UIAlertView> showNewVersionAlert(const std::shared_ptr<UIAlertViewDelegate>& delegate,
                                                 const std::string& version, long tag) {
  // The answer can come after the person has left the page that asked: its offer would then lie over whatever page
  // is in front, and its Update would reach no page. The check's busy indicator goes, and nothing is offered.
  if (auto page = std::dynamic_pointer_cast<UIViewController>(delegate); page && !page->isOnNavigationStack()) {
    ProgressHUD::dismiss();
    return nullptr;
  }
  auto alert = std::make_shared<UIAlertView>(L("newVersionTitle"), L("newVersionConTip") + version, delegate,
                                             L("newVersionCancel"), std::vector<std::string>{L("newVersionUpdate")});
  alert->setTag(tag);
  alert->show();
  return alert;
}

// The fraction is cut off, not rounded: 42.9 gives "42%". The buffer holds any int with its sign,
// the percent sign and the terminator.
std::string percentText(double percent) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d%%", static_cast<int>(percent));
  return buf;
}

void setDeviceVersionOfGuid(const std::string& version) {
  auto& dict = HVDeviceManager::sharedInstance()->devDict;
  // Looked up with find, so an unknown guid adds no empty entry to the device list.
  auto it = dict.find(NSUserDefaults::standardUserDefaults().stringForKey(kGuid));
  if (it != dict.end() && it->second) it->second->deviceVersion = version;
}

// True only for result 1 on a guid starting with c or C. Other devices finishing with 1 get
// neither message nor version change here, and unknown results do nothing.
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
  // The facade is captured now, so a delayed packet goes to the one in use at the time of the
  // call, even if another is installed meanwhile.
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

// "Sure" takes the cancel button's place and "cancel" is the other button, so a delegate must read
// the cancel button's index as the confirmation.
std::shared_ptr<UIAlertView> showRestartAlert(const std::shared_ptr<UIAlertViewDelegate>& delegate) {
  auto alert = std::make_shared<UIAlertView>(L("Tip"), L("tip_reboot"), delegate, L("sure"),
                                             std::vector<std::string>{L("cancel")});
  alert->show();
  return alert;
}

bool restartPromptStands(const std::shared_ptr<UIAlertView>& alert) {
  return alert && alert->isVisible() && alert->window();
}

// The caller's pointer is replaced by the new alert, so one prompt at most is tracked per page.
void showRestartPromptOnce(std::shared_ptr<UIAlertView>& alert, const std::shared_ptr<UIAlertViewDelegate>& delegate) {
  if (restartPromptStands(alert)) return;
  if (alert) alert->dismissWithClickedButtonIndex(-1, false);  // no button: its delegate hears nothing
  alert = showRestartAlert(delegate);
}

std::optional<UpgradeReport> upgradeReportOf(const Json::Value& report) {
  if (!report.isObject()) return std::nullopt;
  return UpgradeReport{intValue(member(report, "type"), 0), member(report, "param1"), member(report, "param2")};
}

void finishUpgrade(const std::shared_ptr<UINavigationController>& nav, long result, const std::string& version) {
  // upgradeFinished runs first, so its messages and stored values take effect even without a
  // navigation controller.
  if (upgradeFinished(result, version) && nav) nav->popToRootViewControllerAnimated(true);
}

// The sign is dropped to form the text's key: -3 looks up the key ending in "_3". Zero, positive
// values and anything below -7 give no error.
std::optional<std::string> relayUpgradeError(long progress) {
  if (progress < -7 || progress > -1) return std::nullopt;
  return L("vtl_device_update_version_error_" + std::to_string(-progress));
}

// The callbacks are called without a check, so a page must set each one its reports can reach.
// Which value counts depends on the step: the second for 4 and 5, the first for 6 and 8. A report
// that is not an object is ignored.
void takePacketReport(const Json::Value& report, const PacketUpgradeSteps& steps) {
  const auto step = upgradeReportOf(report);
  if (!step) return;
  const long p1 = intValue(step->param1, 0), p2 = intValue(step->param2, 0);
  switch (step->type) {
    case 2:
      steps.send(1074, 0);
      break;
    case 3:
      steps.send(1078, 0);
      break;
    case 4:
      steps.download(static_cast<int>(p2));
      break;
    case 5:
      // The dialog goes before writeStarts runs, so a dialog put up by that callback is not taken
      // down again.
      steps.dismissDialog();
      steps.send(1079, steps.writeAskDelay);
      steps.writeStarts(static_cast<double>(p2));
      break;
    case 6:
      steps.write(static_cast<double>(p1));
      break;
    case 7:
      steps.dismissDialog();
      steps.restartPrompt();
      break;
    case 8:
      steps.dismissDialog();
      steps.finish(p1);
      break;
    default:
      break;
  }
}

// Returns at once: the version is stored and the pages popped while the packet still waits its
// second. The block therefore holds copies of channel and number and nothing of the page.
void confirmRestart(const std::shared_ptr<UINavigationController>& nav, int channel, const std::string& number,
                    const std::string& version) {
  // The pause runs on the main loop, which decides as it ends; the packet itself leaves from a pooled queue.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(1e9)), dispatch_get_main_queue(),
                 [channel, number] {
                   if (DevSettingsSdk::shared()->channelCarriesLiveConnection(channel, number))
                     sendUpgradePacket(channel, 1073, 0);
                 });
  setDeviceVersionOfGuid(version);
  if (nav) nav->popToRootViewControllerAnimated(false);
}

bool relayReplyFailed(const Json::Value& reply) {
  const Json::Value& error = member(reply, "error");
  // A missing error code reads as 0, so such a reply counts as a success and the busy sign is left
  // alone.
  if (intValue(member(error, "errorcode"), 0) == 0) return false;
  ProgressHUD::dismiss();
  toast(textValue(member(error, "message")));
  return true;
}

}  // namespace devsettings
