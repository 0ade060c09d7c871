// The storage page's firmware row: the version query, the check for a newer firmware and the upgrade, by
// text-chat steps on classic devices and by "dev_update" with a progress poll on relay devices.
#include <algorithm>
#include <cstdio>

#include "app/devices/DevSettingsUi.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devices/HomeKeys.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/FirmwareUpgrade.h"
#include "app/devsettings/HVMemeryManagementViewController.h"
#include "app/devsettings/SettingsPage.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using namespace devsettings;

namespace {

constexpr const char* kVersionPath = "/deviceManage/deviceVersionInfo.do";
constexpr const char* kUpdatePath = "/otherManage/getDeviceUpdate.do";
constexpr const char* kOtherService = "otherService";

}  // namespace

void HVMemeryManagementViewController::getDevcieVersion() {
  if (!deviceModel) return;
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  p["deviceGuid"] = deviceModel->deviceGuid;
  std::weak_ptr<HVMemeryManagementViewController> weak = me();
  addSessionDataTask(HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kDeviceService, kVersionPath), kVersionPath + deviceModel->deviceGuid, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s || !s->deviceModel) return;
        const Json::Value& v = member(data, "deviceVersion");
        if (v.isString()) s->deviceModel->deviceVersion = safe::text(v).value_or("");
        s->rebuildRows();
      },
      [](const HVNetError&) {}));
}

void HVMemeryManagementViewController::serchUpdate() {
  if (!deviceModel) return;
  ProgressHUD::show("");
  const Json::Value p = firmwareUpdateQuery(*deviceModel);
  std::weak_ptr<HVMemeryManagementViewController> weak = me();
  addSessionDataTask(HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kOtherService, kUpdatePath), kUpdatePath, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        if (boolValue(member(data, "refresh"))) {
          s->versionStr = textValue(member(data, "version"));
          s->versionAlert =
              showNewVersionAlert(std::static_pointer_cast<UIAlertViewDelegate>(s), s->versionStr, kVersionAlertTag);
          ProgressHUD::dismiss();
        } else {
          ProgressHUD::showSuccess(L("cat_newVersion"));
        }
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        toast(e.errormsg);
      }));
}

UpgradeFollower& HVMemeryManagementViewController::follower() {
  if (follower_) return *follower_;
  std::weak_ptr<HVMemeryManagementViewController> weak = me();
  UpgradeFollower::Page p;
  p.controller = weak;
  p.channelCarriesDevice = [weak] {
    auto s = weak.lock();
    return s && s->deviceModel &&
           DevSettingsSdk::shared()->channelCarriesLiveConnection(s->selectLocalChannel, s->deviceModel->deviceGuid);
  };
  p.connectAgain = HVSettingViewController::connectAgainBeneathOf(weak);
  p.takeRolesAgain = [weak] {
    auto s = weak.lock();
    if (!s) return;
    auto sdk = DevSettingsSdk::shared();
    if (s->isRelay())
      sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(s));
    else
      sdk->setQlkNimbrelIPCUpdateDelegate(std::static_pointer_cast<QLKNimbrelIPCUpdateDelegate>(s));
  };
  // The camera is not reached again: nothing of the upgrade can be followed any more, nor its restart asked for.
  p.channelNeverBack = [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->stopVersionPoll();
    s->dismissProgressView();
    s->restartAsked_ = false;
    if (s->rebootAlert) s->rebootAlert->dismissWithClickedButtonIndex(-1, false);
    ProgressHUD::dismiss();
    toastKey("cat_update_fail");
  };
  follower_ = std::make_shared<UpgradeFollower>(std::move(p));
  return *follower_;
}

void HVMemeryManagementViewController::tellEnd(std::function<void()> what) {
  stopVersionPoll();
  follower().forget();
  follower().end();
  follower().tell(std::move(what));
}

void HVMemeryManagementViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, long index) {
  if (alert.tag() == kVersionAlertTag) {
    if (index != 0) updateDevice();
    return;
  }
  // The restart prompt, answered: the upgrade ends. "sure" is its cancel button.
  restartAsked_ = false;
  follower().end();
  if (index == 0 && deviceModel)
    confirmRestart(navigationController(), selectLocalChannel, deviceModel->deviceGuid, versionStr);
}

void HVMemeryManagementViewController::updateDevice() {
  if (!deviceModel) return;
  // Each upgrade starts afresh: the reports of an earlier one on this page say nothing about this one.
  downloadSuccess = false;
  writeSuccess = false;
  restartAsked_ = false;
  follower().start();
  auto sdk = DevSettingsSdk::shared();
  if (isRelay()) {
    ProgressHUD::show(L("burning"));
    const Json::Value param = relayUpgradeRequest();
    // Named on the main loop, and only the request leaves: named from the pooled queue, a late block would put this
    // page over the listener of a page opened since, which would never hear its own answers.
    sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
    const int ch = selectLocalChannel;
    const std::string user = deviceModel->deviceUsername(), password = deviceModel->devicePassword();
    dispatch_async(dispatch_get_global_queue(0, 0),
                   [sdk, ch, param, user, password] { sdk->VTLDevUpdate(ch, param, user, password); });
    return;
  }
  std::weak_ptr<QLKNimbrelIPCUpdateDelegate> weak = std::static_pointer_cast<QLKNimbrelIPCUpdateDelegate>(me());
  sdk->setQlkNimbrelIPCUpdateDelegate(weak);
  sendUpgradeStep(1075, 0);
}

// A step's pause runs on the main loop, so that the page still decides when it is due whether it may ask: a step
// sent while a call's page held the channel would go to the call's device.
void HVMemeryManagementViewController::sendUpgradeStep(int operation, double delaySeconds) {
  if (delaySeconds <= 0) return askUpgradeStep(operation);
  std::weak_ptr<HVMemeryManagementViewController> weak = me();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(delaySeconds * 1e9)), dispatch_get_main_queue(),
                 [weak, operation] {
                   // Nothing of the write is asked once the restart prompt is.
                   if (auto s = weak.lock(); s && s->follower().running() && !s->restartAsked_)
                     s->askUpgradeStep(operation);
                 });
}

void HVMemeryManagementViewController::askUpgradeStep(int operation) {
  std::weak_ptr<HVMemeryManagementViewController> weak = me();
  follower().ask([weak, operation] {
    if (auto s = weak.lock()) sendUpgradePacket(s->selectLocalChannel, operation, 0);
  });
}

void HVMemeryManagementViewController::QLKNimbrelIPCUpdate(const Json::Value& report) {
  onMainWithPage(me(), [report](auto& s) { s.handleIPCUpdate(report); });
}

void HVMemeryManagementViewController::handleIPCUpdate(const Json::Value& report) {
  if (!follower().running()) return;  // an upgrade this page no longer follows
  follower().answered();
  PacketUpgradeSteps steps;
  steps.send = [this](int operation, double delay) { sendUpgradeStep(operation, delay); };
  steps.dismissDialog = [this] { dismissProgressView(); };
  steps.restartPrompt = [this] { promptRestart(); };
  steps.download = [this](int percent) { downloadProgress(percent); };
  steps.writeAskDelay = 1;
  steps.writeStarts = [this](double total) {
    writeSuccess = false;
    fullWritePro = total;
  };
  steps.write = [this](double written) { writeProgress(written); };
  steps.finish = [this](long result) {
    std::weak_ptr<HVMemeryManagementViewController> weak = me();
    restartAsked_ = false;
    tellEnd([weak, result] {
      if (auto s = weak.lock()) finishUpgrade(s->navigationController(), result, s->versionStr);
    });
  };
  takePacketReport(report, steps);
}

void HVMemeryManagementViewController::downloadProgress(int p) {
  if (downloadSuccess) return;
  if (p >= 100) {
    downloadSuccess = true;
    sendUpgradeStep(1077, 0);
    return;
  }
  if (!progressDialog) {
    createDownloadAlert(p, 100, L("qlk_downVideo_titile"));
  } else {
    downloadTotalSize = p;
    progressView->setProgress(p / 100.0);
    progressLabel->setText(percentText(p));
  }
  sendUpgradeStep(1076, 1);
}

void HVMemeryManagementViewController::writeProgress(double b) {
  if (writeSuccess) return;
  if (b < fullWritePro) {
    writeSuccess = false;
    if (!progressDialog) {
      createDownloadAlert(b, fullWritePro, L("burning"));
    } else {
      downloadTotalSize = b;
      progressView->setProgress(b / fullWritePro);
      progressLabel->setText(percentText(b / fullWritePro * 100));
    }
    sendUpgradeStep(1079, 1);
  } else {
    dismissProgressView();
    promptRestart();
    writeSuccess = true;
  }
}

// The write is done: the upgrade's last step is the person's answer to the restart prompt. Nothing of the write is
// asked any more.
void HVMemeryManagementViewController::promptRestart() {
  if (restartAsked_) return;
  restartAsked_ = true;
  follower().forget();
  askRestart();
}

// Shown over the page in front with its channel carrying the camera; else once it is back over it.
void HVMemeryManagementViewController::askRestart() {
  std::weak_ptr<HVMemeryManagementViewController> weak = me();
  follower().ask([weak] {
    auto s = weak.lock();
    if (s && s->restartAsked_) showRestartPromptOnce(s->rebootAlert, s->me());
  });
}

void HVMemeryManagementViewController::createDownloadAlert(double value, double, const std::string& title) {
  downloadTotalSize = value;
  dismissProgressView();
  const UpgradeDialog dialog = makeUpgradeDialog(title, {});
  progressDialog = dialog.veil;
  lblTitle = dialog.title;
  progressView = dialog.bar;
  progressLabel = dialog.percent;
  progressLabel->setText("0%");
  otherTitleLabel = std::make_shared<UILabel>(CGRectMake(10, 88, 240, 28));
  otherTitleLabel->setFont(UIFont::systemFontOfSize(11));
  otherTitleLabel->setTextAlignment(NSTextAlignmentCenter);
  otherTitleLabel->setNumberOfLines(0);
  otherTitleLabel->setText(L("gateway_updateSystem_notOutage"));
  otherTitleLabel->setHidden(true);
  dialog.box->addSubview(otherTitleLabel);
  placeProgressDialog();
}

// The dialog shows only while its page does (see placeDialogOnWindow).
void HVMemeryManagementViewController::placeProgressDialog() { placeDialogOnWindow(progressDialog, *this); }

void HVMemeryManagementViewController::dismissProgressView() {
  dropDialog(progressDialog, progressView, progressLabel);
}

void HVMemeryManagementViewController::stopVersionPoll() {
  if (getVersionProgressTimer) getVersionProgressTimer->invalidate();
  getVersionProgressTimer.reset();
}

void HVMemeryManagementViewController::pollUpgradeProgress() {
  if (!follower().running()) return;
  std::weak_ptr<HVMemeryManagementViewController> weak = me();
  follower().ask([weak] {
    if (auto s = weak.lock()) s->askUpgradeProgress();
  });
}

// One progress question. Asked through the follower: while the page may not ask (covered by a call's page, which
// holds the channel and the facade's roles, or over a channel not yet back) the poll goes on and the question waits.
void HVMemeryManagementViewController::askUpgradeProgress() {
  if (!deviceModel) return;
  Json::Value param(Json::objectValue);
  param["devID"] = deviceModel->deviceGuid;
  param["type"] = "sctrl";
  auto sdk = DevSettingsSdk::shared();
  sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
  sdk->VTLDevUpdateGetProgress(selectLocalChannel, param, deviceModel->deviceUsername(), deviceModel->devicePassword());
}

// The finished upgrade shows on the dialog a moment; then the dialog goes and the success is told, so that the toast
// lies over the page rather than over the dialog (or over a call's page come meanwhile).
void HVMemeryManagementViewController::relayUpgradeDone() {
  std::weak_ptr<HVMemeryManagementViewController> weak = me();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kUpgradeDoneShownSeconds * 1e9)),
                 dispatch_get_main_queue(), [weak] {
                   auto s = weak.lock();
                   if (!s || !s->isOnNavigationStack()) return;
                   s->dismissProgressView();
                   s->follower().tell([] { toastKey("updateSuccess"); });
                 });
}

void HVMemeryManagementViewController::handleRelayUpdate(const std::string& method, const Json::Value& r) {
  if (!follower().running()) return;  // an upgrade this page no longer follows
  follower().answered();
  if (intValue(member(member(r, "error"), "errorcode"), 0) != 0) {
    // No poll starts after a refused "dev_update"; a refused progress question leaves the poll going.
    if (method == "dev_update")
      tellEnd([r] { relayReplyFailed(r); });
    else
      follower().tell([r] { relayReplyFailed(r); });
    return;
  }
  std::weak_ptr<HVMemeryManagementViewController> weak = me();
  if (method == "dev_update") {
    stopVersionPoll();
    getVersionProgressTimer = NSTimer::scheduledTimerWithTimeInterval(kFormatPollSeconds, true, [weak](const auto&) {
      if (auto s = weak.lock()) s->pollUpgradeProgress();
    });
    pollUpgradeProgress();
    return;
  }
  if (isVisible()) ProgressHUD::dismiss();  // covered, the busy indicator is another page's
  const Json::Value& result = member(r, "result");
  const std::string phase = textValue(member(result, "phase"));
  // The two end states only change a dialog that is already up: one opened here would have no buttons and
  // nothing left to close it, as the poll ends with them.
  if (boolValue(member(result, "finished")) && phase == "write") {
    // The page stays open after a relay upgrade: its version row and the next update check go by the written
    // firmware (as the classic and cat-eye roads record it), then by what the device service knows of it, so that
    // "Firmware version" does not offer the same update again.
    if (deviceModel && !versionStr.empty()) {
      deviceModel->deviceVersion = versionStr;
      rebuildRows();
    }
    getDevcieVersion();
    if (progressDialog) {
      lblTitle->setText(L("updateSuccess_wait"));
      progressView->setProgress(1);
      progressLabel->setText("100%");
      tellEnd([weak] {
        if (auto s = weak.lock()) s->relayUpgradeDone();
      });
    } else {
      tellEnd([] { toastKey("updateSuccess"); });
    }
    return;
  }
  if (phase == "backwrite") {
    // The dialog stays with its warning, and comes back with the page: the device writes its firmware back.
    if (progressDialog) {
      lblTitle->setText(L("burning"));
      progressView->setHidden(true);
      progressLabel->setHidden(true);
      otherTitleLabel->setHidden(false);
    }
    tellEnd([] {});  // shown by the dialog, which comes back with the page
    return;
  }
  const long p = intValue(member(result, "progress"), 0);
  if (!progressDialog) {
    createDownloadAlert(static_cast<double>(p), 100, L("qlk_downVideo_titile"));
    return;
  }
  if (phase == "write") lblTitle->setText(L("burning"));
  if (const auto error = relayUpgradeError(p)) {
    dismissProgressView();
    tellEnd([text = *error] { ProgressHUD::showError(text); });
    return;
  }
  const long shown = std::min(p, 100L);
  progressView->setProgress(shown / 100.0);
  progressLabel->setText(percentText(static_cast<double>(shown)));
}
