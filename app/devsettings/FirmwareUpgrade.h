// What the pages that upgrade a device's firmware share: the download dialog over the screen, the percent it
// shows, and what the device's last upgrade step (its result) does.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

namespace devsettings {

// The download dialog: a dimmed veil over the whole screen holding a white, rounded box (260 wide) with the title,
// the progress bar and the percent label beside it, as the cat-eye pages lay out theirs. The page places the veil
// on its window.
struct UpgradeDialog {
  std::shared_ptr<UIView> veil, box;
  std::shared_ptr<UILabel> title, percent;
  std::shared_ptr<UIProgressView> bar;
};

// Where the pages' dialogs differ: the box's height, whether the title, bar and percent carry the app's own
// fonts and tint (`styled`) or the platform's, and the percent's font size.
struct UpgradeDialogLook {
  double boxHeight = 120;
  bool styled = true;
  double percentFontSize = 10;
};

UpgradeDialog makeUpgradeDialog(const std::string& title, const UpgradeDialogLook& look);

// The dialog (its `veil`) goes on `page`'s window, unless it is there already or the page is not shown. It has no
// button and lies over everything, so it shows only while its page does: the device's reports go on once the page
// has gone, and one that came while a push or a pop was still under way would leave it over the pages after.
void placeDialogOnWindow(const std::shared_ptr<UIView>& veil, UIViewController& page);

// The dialog taken off the screen and let go, its bar and percent with it.
void dropDialog(std::shared_ptr<UIView>& veil, std::shared_ptr<UIProgressView>& bar, std::shared_ptr<UILabel>& percent);

// What the other web service is asked for a newer firmware of `device`: its version (without a leading "V"),
// its type and the language.
Json::Value firmwareUpdateQuery(const DeviceInfoModel& device);

// The offer of the newer firmware `version`, tagged `tag`, with `delegate` answering it: shown.
std::shared_ptr<UIAlertView> showNewVersionAlert(const std::shared_ptr<UIAlertViewDelegate>& delegate,
                                                 const std::string& version, long tag);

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

// The restart prompt kept in `alert` stands: shown and on a window. A call's page pulls what lies over the page off
// the window as it comes; the prompt then stands no more, unanswered.
bool restartPromptStands(const std::shared_ptr<UIAlertView>& alert);
// The restart prompt in `alert` shown, unless it stands already; one pulled off the window goes first, unanswered.
void showRestartPromptOnce(std::shared_ptr<UIAlertView>& alert, const std::shared_ptr<UIAlertViewDelegate>& delegate);

// A packet upgrade's report: its step ("type") and the step's two values.
struct UpgradeReport {
  long type = 0;
  Json::Value param1, param2;
};
std::optional<UpgradeReport> upgradeReportOf(const Json::Value& report);

// The last step done (see upgradeFinished): back to the first page of `nav` when the pages are to go back.
void finishUpgrade(const std::shared_ptr<UINavigationController>& nav, long result, const std::string& version);

// What a page does on the steps of a packet upgrade's report (see takePacketReport).
struct PacketUpgradeSteps {
  std::function<void(int operation, double delaySeconds)> send;
  std::function<void()> dismissDialog, restartPrompt;
  std::function<void(int percent)> download;  // step 4: the download's percent
  double writeAskDelay = 0;                   // step 5: the first write progress is asked after this
  std::function<void(double total)> writeStarts;
  std::function<void(double written)> write;  // step 6
  std::function<void(long result)> finish;    // step 8
};
// One report of a packet upgrade: 2 and 3 answer with the next step, 4 the download's progress, 5 the writing
// starts (the dialog goes, its progress is asked), 6 the writing's progress, 7 the restart prompt, 8 the result.
void takePacketReport(const Json::Value& report, const PacketUpgradeSteps& steps);

// The restart prompt's "sure" (its cancel button): the device `number` on `channel` restarts, keeps `version` as its
// own in the device list, and the pages go back to the first. The restart leaves after the steps' pause only while
// the channel still carries that device: a call's page pushed meanwhile has its own device there.
void confirmRestart(const std::shared_ptr<UINavigationController>& nav, int channel, const std::string& number,
                    const std::string& version);

// A relay device's reply with an error code: the busy sign goes and the error's message shows; true then.
bool relayReplyFailed(const Json::Value& reply);

// A relay device's upgrade progress below zero is its failure code -7 to -1: the error text to show then.
std::optional<std::string> relayUpgradeError(long progress);

}  // namespace devsettings
