// The firmware check and upgrade of the cat-eye's device information page: connect-library cat-eyes led by
// numbered operations with a polled transfer progress, classic cat-eyes by firmware text-chat steps they
// answer with upgrade messages; both behind the progress dialog. Refused requests are asked again a bounded
// number of times and a dialog that hears no progress for a minute gives the upgrade up. Under a ring's or a
// call's page the upgrade is followed on (UpgradeFollower): every question goes through the follower, and what
// the page tells over itself waits for it to be back in front.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/CatUpgradeFollowing.h"
#include "app/cateye/storage/HVCMemeryManagementViewController.h"
#include "app/devices/CoveredPage.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"

using namespace cateye;

// --- Version and check -------------------------------------------------------------------------------------------

void HVCMemeryManagementViewController::getDevcieVersion() {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = number();
  auto weak = weakSelf();
  const uint64_t asked = upgrades_;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kDeviceService, kVersionInfoPath), std::string(kVersionInfoPath) + number(), p,
      [weak, asked](const Json::Value& data) {
        auto s = weak.lock();
        if (!s || !s->deviceModel || s->upgrades_ != asked) return;
        const Json::Value& v = member(data, "deviceVersion");
        if (!v.isString()) return;
        s->deviceModel->deviceVersion = safe::text(v).value_or("");
        // The row of a stream-mode cat-eye reads its parameters' copy of the version.
        if (s->stream()) {
          s->streamDict["Version"] = s->deviceModel->deviceVersion;
          s->reload();
        }
      },
      [](const HVNetError&) {});
}

void HVCMemeryManagementViewController::checkUpdate() {
  std::string v = deviceModel ? deviceModel->deviceVersion : "";
  if (!v.empty() && v[0] == 'V') v.erase(0, 1);
  ProgressHUD::show(text("about_cat_info_checkversion"), false);
  Json::Value p(Json::objectValue);
  p["version"] = v;
  p["deviceType"] = deviceModel ? deviceModel->deviceType : "";
  p["language"] = "ch";
  auto weak = weakSelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kOtherService, kDeviceUpdatePath), kDeviceUpdatePath, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        // Gone or left before the answer came: its offer would lie over another page, its Update reaching none.
        if (!s || !s->isOnNavigationStack()) return ProgressHUD::dismiss();
        if (!boolOf(member(data, "refresh"))) return ProgressHUD::showSuccess(text("cat_newVersion"));
        s->versionNew = textOf(member(data, "log"));
        s->updateAlert = QLAlertView::initWithTitle(text("newVersionTitle"), text("newVersionConTip") + s->versionNew,
                                                    s->weakSelf(), text("cancel"), text("newVersionUpdate"));
        s->updateAlert->setTag(106);
        s->updateAlert->show();
        ProgressHUD::dismiss();
      },
      [](const HVNetError& error) {
        ProgressHUD::dismiss();
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(error.errormsg);
      });
}

// --- Following the upgrade ---------------------------------------------------------------------------------------

UpgradeFollower& HVCMemeryManagementViewController::follower() {
  return CatUpgradeFollowing<HVCMemeryManagementViewController>::follower(
      *this, [](const HVCMemeryManagementViewController& s) { return !s.stream(); },
      [](HVCMemeryManagementViewController& s) { s.givenUp_ = true; });
}

bool HVCMemeryManagementViewController::holdsTextRole() {
  return CatUpgradeFollowing<HVCMemeryManagementViewController>::holdsTextRole(*this);
}

void HVCMemeryManagementViewController::askStep(int type, int command) {
  CatUpgradeFollowing<HVCMemeryManagementViewController>::askStep(*this, type, command);
}

void HVCMemeryManagementViewController::update(const std::string& version) {
  ++upgrades_;
  versionStr = version;
  refusals_ = 0;
  givenUp_ = false;
  downloadSuccess = false;
  follower().start();
  if (stream()) {
    ProgressHUD::show(text("device_connecting"), false);
    askStep(1016, 0);
    return;
  }
  createDownloadAlert(0, 100, text("qlk_downVideo_titile"));
  cancelUpdatePacket();
}

// --- The progress dialog -----------------------------------------------------------------------------------------

void HVCMemeryManagementViewController::createDownloadAlert(double percent, double, const std::string& title) {
  downloadTotalSize = percent;
  if (progressDialog) progressDialog->close();
  progressDialog = std::make_shared<DialogContainer>();
  progressDialog->buttonTitles.clear();
  progressDialog->useMotionEffects = true;
  auto content = std::make_shared<UIView>(CGRectMake(0, 0, 260, 120));
  auto titleLabel = std::make_shared<UILabel>(CGRectMake(10, 20, 240, 40));
  titleLabel->setText(title);
  titleLabel->setFont(UIFont::systemFontOfSize(15));
  titleLabel->setTextAlignment(NSTextAlignmentCenter);
  titleLabel->setNumberOfLines(0);
  titleLabel->setBackgroundColor(UIColor::clearColor());
  content->addSubview(titleLabel);
  progressView = std::make_shared<UIProgressView>(CGRectMake(20, 90, 180, 2));
  progressView->setProgress(0);
  progressView->progressTintColor = UIColor::colorWithRed(0.071, 0.808, 0.655, 1);
  content->addSubview(progressView);
  progressLabel = std::make_shared<UILabel>(CGRectMake(210, 80, 30, 15));
  progressLabel->setFont(UIFont::systemFontOfSize(13));
  content->addSubview(progressLabel);
  progressDialog->containerView = content;
  placeProgressDialog();
  showProgress(percent);
  watchProgress();
}

// The dialog has no button and lies on the window, over everything: it shows only while its page does. Left
// or covered (a ring's call page) during the download, the page left it over the pages after, holding their
// touches until the download ended or its minute without progress ran out.
void HVCMemeryManagementViewController::placeProgressDialog() {
  if (progressDialog && !progressDialog->superview() && isVisible()) progressDialog->show();
}

void HVCMemeryManagementViewController::showProgress(double percent) {
  if (progressView) progressView->setProgress(float(percent / 100));
  if (progressLabel) {
    char b[16];
    std::snprintf(b, sizeof b, "%d%%", int(percent));
    progressLabel->setText(b);
  }
}

void HVCMemeryManagementViewController::dismissProgressView() {
  onMainQueue([](HVCMemeryManagementViewController& s) {
    s.cancel("progressBoundExpired");
    if (!s.progressDialog) return;
    if (s.progressView) s.progressView->removeFromSuperview();
    if (s.progressLabel) s.progressLabel->removeFromSuperview();
    s.progressDialog->close();
    s.progressDialog->delegate.reset();
    s.progressDialog.reset();
    s.progressView.reset();
    s.progressLabel.reset();
  });
}

// Only in front: covered, the page waits for nothing, and the wait starts again once it goes on.
void HVCMemeryManagementViewController::watchProgress() {
  cancel("progressBoundExpired");
  if (!isVisible()) return;
  after("progressBoundExpired", kProgressBoundSeconds, &HVCMemeryManagementViewController::progressBoundExpired);
}

void HVCMemeryManagementViewController::progressBoundExpired() {
  if (progressDialog && isVisible()) giveUpUpgrade();
}

void HVCMemeryManagementViewController::giveUpUpgrade() {
  givenUp_ = true;
  cancel("getUPLOADPRPGRESS");
  if (isDownloading.exchange(false) && stream()) askStep(1019, 1);
  dismissProgressView();
  follower().end();
  follower().tell([] {
    ProgressHUD::dismiss();
    toast("cat_update_fail");
  });
}

// --- Connect-library cat-eyes ------------------------------------------------------------------------------------

void HVCMemeryManagementViewController::getUPLOADPRPGRESS() {
  if (isDownloading) askStep(1020, 0);
}

void HVCMemeryManagementViewController::upgradeReply(int type, long result, const Json::Value& reply) {
  auto sdk = CatEyeSdk::shared();
  const int ch = selectLocalChannel;
  follower().answered();
  if (result == 1) {
    switch (type) {
      case 1016:
        refusals_ = 0;
        askStep(1018, 0);
        return;
      case 1018:
        refusals_ = 0;
        isDownloading = true;
        askStep(1020, 0);
        return;
      case 1020: {
        if (isVisible()) ProgressHUD::dismiss();  // covered, the HUD is another page's
        if (givenUp_) return;                     // a late reply of an upgrade given up
        const long percent = intOf(member(reply, "nParam"));
        if (percent == 100) {
          isDownloading = false;
          dismissProgressView();
          // The device writes its firmware now: a return to the foreground no longer leaves the page.
          NSNotificationCenter::defaultCenter().removeObserver(this);
          observing_ = false;
          askStep(1017, 0);
          return;
        }
        const double shown = double(std::clamp(percent, 0L, 100L));
        if (progressDialog) {
          downloadTotalSize = shown;
          showProgress(shown);
          watchProgress();
        } else {
          createDownloadAlert(shown, 100, text("qlk_downVideo_titile"));
        }
        // One poll at a time, whatever answers came twice.
        cancel("getUPLOADPRPGRESS");
        after("getUPLOADPRPGRESS", 1.5, &HVCMemeryManagementViewController::getUPLOADPRPGRESS);
        return;
      }
      case 1017: {
        askStep(1021, 1);
        follower().tell([] { ProgressHUD::showSuccess(text("about_cat_reset_tips")); });
        sdk->deviceUpdateAlready(number());
        follower().end();
        auto weak = weakSelf();
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(3 * NSEC_PER_SEC)), dispatch_get_main_queue(), [weak] {
          auto s = weak.lock();
          if (!s) return;
          defaults().setBool(true, kNeedBack);
          defaults().synchronize();
          // A call screen may have come over the page meanwhile: the stop, dated to when the page went under,
          // leaves the call's session on the channel alone.
          CatEyeSdk::shared()->disconnect(s->selectLocalChannel, coveredpage::stopMark(*s));
        });
        return;
      }
      case 1021:
        if (isVisible()) ProgressHUD::showSuccess(text("about_cat_reset_tips"));
        // The cat-eye has taken the new firmware: the version row shows what the device service now knows of it.
        getDevcieVersion();
        return;
      case 1019:
        if (holdsTextRole()) sdk->setNbrNWTDDelegate({});
        isDownloading = false;
        cancel("getUPLOADPRPGRESS");
        dismissProgressView();
        follower().end();
        if (backGroundBack) {
          sdk->disconnect(ch, coveredpage::stopMark(*this));
          backGroundBack = false;
        }
        return;
      default:
        return;
    }
  }
  if (result == 0) {
    if (type == 1016 || type == 1018) {
      // A refused request is asked again at once, a few times; then the upgrade is given up.
      if (++refusals_ > kUpdateRetries) return giveUpUpgrade();
      if (type == 1016 && isVisible()) ProgressHUD::show(text("holdon_please"), false);
      askStep(type, 0);
      return;
    }
    if (type == 1020 && isDownloading) return giveUpUpgrade();  // the transfer stopped: nothing more will come
    if (type == 1019 && holdsTextRole()) sdk->setNbrNWTDDelegate({});
    return;
  }
  if (type == 1017 && result >= -3 && result <= -1) {
    const char* key = result == -1 ? "lengthError" : result == -2 ? "checkError" : "burnError";
    follower().end();
    follower().tell([key] {
      ProgressHUD::dismiss();
      toast(key);
    });
  }
}

void HVCMemeryManagementViewController::applicationDidEnterBackground() {
  // Covered by a call's page, the page sends nothing on the call's channel.
  if (!isDownloading || !follower().mayAsk()) return;
  backGroundBack = true;
  askStep(1019, 1);
}

// --- Classic cat-eyes --------------------------------------------------------------------------------------------

// Decided on the main queue (whether the page may ask is the main thread's), sent from a pooled one.
void HVCMemeryManagementViewController::sendClassicStep(int code) {
  onMainQueue([code](HVCMemeryManagementViewController& s) {
    s.follower().answered();
    s.askClassic(code);
  });
}

void HVCMemeryManagementViewController::askClassic(int code) {
  auto weak = weakSelf();
  follower().ask([weak, code] {
    auto s = weak.lock();
    if (!s) return;
    const int ch = s->selectLocalChannel;
    dispatch_async(dispatch_get_global_queue(0, 0),
                   [ch, code] { CatEyeSdk::shared()->RemoteOperationAtTextChatSendDataToDevice(ch, code); });
  });
}

void HVCMemeryManagementViewController::cancelUpdatePacket() {
  // Named here, on the main loop, and only the request leaves on a pooled queue: named from there, a late block
  // would put this page over the listener of a page opened since, which would never hear its own upgrade.
  CatEyeSdk::shared()->setQlkNimbrelIPCUpdateDelegate(weakSelf());
  askClassic(1075);
}

void HVCMemeryManagementViewController::QLKNimbrelIPCUpdate(const Json::Value& message) {
  const long type = leadingInt(textOf(member(message, "type")));
  const long param1 = leadingInt(textOf(member(message, "param1")));
  const long param2 = leadingInt(textOf(member(message, "param2")));
  switch (type) {
    case 2:
      return sendClassicStep(1074);
    case 4:
      return QLKNimbrelIPCUpdateProgressCallBack(int(param2), 0);
    case 3:
      onMainQueue([](HVCMemeryManagementViewController& s) {
        s.follower().tell([] { ProgressHUD::show(text("about_cat_reset_tips"), false); });
        s.watchProgress();
      });
      return sendClassicStep(1078);
    case 8:
      onMainQueue([param1](HVCMemeryManagementViewController& s) {
        s.follower().answered();
        s.follower().end();
        s.dismissProgressView();
        s.cancel("progressBoundExpired");
        if (param1 == 0) {
          return s.follower().tell([] {
            ProgressHUD::dismiss();
            toast("cat_update_fail");
          });
        }
        auto& devices = HVDeviceManager::sharedInstance()->devDict;
        if (auto it = devices.find(defaults().stringForKey(kGuid)); it != devices.end() && it->second)
          it->second->deviceVersion = s.versionStr;
        defaults().setBool(true, kRefreshToLink);
        defaults().synchronize();
        auto weak = s.weakSelf();
        s.follower().tell([weak] {
          ProgressHUD::showSuccess(text("about_cat_reset_tips"));
          if (auto me = weak.lock()) me->gotoRootView(-1);
        });
      });
      return;
    default:
      return;
  }
}

void HVCMemeryManagementViewController::QLKNimbrelIPCUpdateProgressCallBack(int percent, int) {
  if (downloadSuccess) return;
  if (percent >= 100) {
    downloadSuccess = true;
    dismissProgressView();
    return sendClassicStep(1077);
  }
  downloadSuccess = false;
  onMainQueue([percent](HVCMemeryManagementViewController& s) {
    if (!s.progressDialog) {
      s.downloadTotalSize = 0;
      return;
    }
    s.downloadTotalSize = percent;
    s.showProgress(percent);
    s.watchProgress();
  });
  sendClassicStep(1076);
}

// After a classic upgrade the device restarts behind the indicator; the wait ends after 10 s without a message
// (the upgrade succeeded).
void HVCMemeryManagementViewController::gotoRootView(int) {
  ProgressHUD::show("", false);
  startCountdown(10);
  silentCountdown_ = true;
}
