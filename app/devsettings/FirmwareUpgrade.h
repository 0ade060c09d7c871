// What the pages that upgrade a device's firmware share: the download dialog over the screen, the percent it
// shows, and what the device's last upgrade step (its result) does.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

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

}  // namespace devsettings
