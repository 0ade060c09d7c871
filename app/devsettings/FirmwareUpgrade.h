// What the pages that upgrade a device's firmware share: the download dialog over the screen, the percent it
// shows, and what the device's last upgrade step (its result) does.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/alert.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

namespace devsettings {

// The download dialog: a dimmed veil over the whole screen holding a white, rounded box (260 wide) with the title,
// the progress bar and the percent label under it. The page places the veil on its window.
struct UpgradeDialog {
  std::shared_ptr<UIView> veil, box;
  std::shared_ptr<UILabel> title, percent;
  std::shared_ptr<UIProgressView> bar;
};

// Where the pages' dialogs differ: the box's height, and whether the title, bar and percent carry the app's own
// fonts and tint (`styled`) or the platform's.
struct UpgradeDialogLook {
  double boxHeight = 120;
  bool styled = true;
  CGRect percentFrame = CGRectMake(20, 70, 220, 14);
  double percentFontSize = 10;
};

UpgradeDialog makeUpgradeDialog(const std::string& title, const UpgradeDialogLook& look);

// A percent as the dialog shows it ("42%").
std::string percentText(double percent);

// The device of the settings' "guid" (the page's) keeps `version` as its firmware version in the device list.
void setDeviceVersionOfGuid(const std::string& version);

// The device's last upgrade step and its `result`: 3 the newest firmware already, 2 the upgrade failed, 1 done.
// Done on a cat-eye ("C" number, the settings' "guid"), the home list is to link again and keeps `version` as the
// device's; the answer is then true: the pages go back to the first.
bool upgradeFinished(long result, const std::string& version);

// The packet upgrade's step `operation` to the device on `channel`, sent off the main thread after `delaySeconds`
// (at once for 0 or less).
void sendUpgradePacket(int channel, int operation, double delaySeconds);

// What a relay device is asked to upgrade from: its own update service.
Json::Value relayUpgradeRequest();

// The prompt that the device restarts now, with `delegate` answering it; shown.
std::shared_ptr<UIAlertView> showRestartAlert(const std::shared_ptr<UIAlertViewDelegate>& delegate);

// A packet upgrade's report: its step ("type") and the step's two values.
struct UpgradeReport {
  long type = 0;
  Json::Value param1, param2;
};
std::optional<UpgradeReport> upgradeReportOf(const Json::Value& report);

// The last step done (see upgradeFinished): back to the first page of `nav` when the pages are to go back.
void finishUpgrade(const std::shared_ptr<UINavigationController>& nav, long result, const std::string& version);

// A relay device's upgrade progress below zero is its failure code -7 to -1: the error text to show then.
std::optional<std::string> relayUpgradeError(long progress);

}  // namespace devsettings
