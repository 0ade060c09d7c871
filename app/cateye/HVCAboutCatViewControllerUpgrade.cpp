// The firmware upgrade of the device operation page: connect-library cat-eyes led step by step with a polled
// download progress, classic cat-eyes driving it themselves with upgrade messages the page answers; both with
// the progress dialog. Refused requests are sent again a bounded number of times, and a dialog that hears no
// progress for a minute gives the upgrade up, so neither can hold the page for ever.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/CatUpgradeFollowing.h"
#include "app/cateye/HVCAboutCatViewController.h"
#include "app/devices/CoveredPage.h"
#include "app/devices/HVDeviceManager.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"

using namespace cateye;

// --- Following the upgrade -------------------------------------------------------------------------------------

UpgradeFollower& HVCAboutCatViewController::follower() {
  return CatUpgradeFollowing<HVCAboutCatViewController>::follower(
      *this, [](const HVCAboutCatViewController& s) { return !s.styleOne(); }, {});
}

bool HVCAboutCatViewController::holdsTextRole() {
  return CatUpgradeFollowing<HVCAboutCatViewController>::holdsTextRole(*this);
}

void HVCAboutCatViewController::askStep(int type, int command) {
  CatUpgradeFollowing<HVCAboutCatViewController>::askStep(*this, type, command);
}

void HVCAboutCatViewController::askClassic(int code) {
  auto weak = weakSelf();
  follower().ask([weak, code] {
    auto s = weak.lock();
    if (!s) return;
    const int ch = s->selectLocalChannel;
    dispatch_async(dispatch_get_global_queue(0, 0),
                   [ch, code] { CatEyeSdk::shared()->RemoteOperationAtTextChatSendDataToDevice(ch, code); });
  });
}

void HVCAboutCatViewController::update(const std::string& version) {
  versionStr = version;
  refusals_ = 0;
  follower().start();
  if (styleOne()) {
    onMain([] { ProgressHUD::show(text("device_connecting"), false); });
    askStep(1016, 0);
    return;
  }
  createDownloadAlert(0, 0, text("qlk_downVideo_titile"));
  cancelUpdatePacket();
}

void HVCAboutCatViewController::cancelUpdatePacket() {
  // Named here, on the main loop, and only the request leaves on a pooled queue: named from there, a late block
  // would put this page over the listener of a page opened since, which would never hear its own upgrade.
  CatEyeSdk::shared()->setQlkNimbrelIPCUpdateDelegate(weakSelf());
  askClassic(1075);
}

// --- The progress dialog ---------------------------------------------------------------------------------------

void HVCAboutCatViewController::createDownloadAlert(double percent, double, const std::string& title) {
  downloadTotalSize = percent;
  if (alertViewios7) alertViewios7->close();
  alertViewios7 = std::make_shared<DialogContainer>();
  alertViewios7->buttonTitles.clear();
  alertViewios7->useMotionEffects = true;
  auto content = std::make_shared<UIView>(CGRectMake(0, 0, 260, 120));
  auto titleLabel = std::make_shared<UILabel>(CGRectMake(10, 20, 240, 40));
  titleLabel->setText(title);
  titleLabel->setFont(UIFont::systemFontOfSize(15));
  titleLabel->setTextAlignment(NSTextAlignmentCenter);
  titleLabel->setNumberOfLines(0);
  titleLabel->setLineBreakMode(NSLineBreakByCharWrapping);
  titleLabel->setBackgroundColor(UIColor::clearColor());
  content->addSubview(titleLabel);
  progressView = std::make_shared<UIProgressView>(CGRectMake(20, 90, 180, 2));
  progressView->setProgress(0);
  progressView->progressTintColor = rgb(18, 206, 167);
  content->addSubview(progressView);
  progressLabel = std::make_shared<UILabel>(CGRectMake(210, 80, 30, 15));
  progressLabel->setFont(UIFont::systemFontOfSize(13));
  content->addSubview(progressLabel);
  alertViewios7->containerView = content;
  placeProgressDialog();
  showProgress(percent);
  watchProgress();
}

// The dialog has no button and lies on the window, over everything: it shows only while its page does. Left
// or covered (a ring's call page) during the download, the page left it over the pages after, holding their
// touches until the download ended or its minute without progress ran out.
void HVCAboutCatViewController::placeProgressDialog() {
  if (alertViewios7 && !alertViewios7->superview() && isVisible()) alertViewios7->show();
}

void HVCAboutCatViewController::showProgress(double percent) {
  if (progressView) progressView->setProgress(float(percent / 100));
  if (progressLabel) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d%%", int(percent));
    progressLabel->setText(buf);
  }
}

void HVCAboutCatViewController::dismissProgressView() {
  auto weak = weakSelf();
  onMain([weak] {
    auto s = weak.lock();
    if (!s || !s->alertViewios7) return;
    if (s->progressView) s->progressView->removeFromSuperview();
    if (s->progressLabel) s->progressLabel->removeFromSuperview();
    s->alertViewios7->close();
    s->alertViewios7->delegate.reset();
    s->alertViewios7.reset();
    s->progressView.reset();
    s->progressLabel.reset();
    s->cancel("progressBoundExpired");
  });
}

// Every progress restarts the dialog's wait; only in front: covered, the page waits for nothing, and the wait
// starts again once it goes on.
void HVCAboutCatViewController::watchProgress() {
  cancel("progressBoundExpired");
  if (!isVisible()) return;
  after("progressBoundExpired", kProgressBoundSeconds, &HVCAboutCatViewController::progressBoundExpired);
}

void HVCAboutCatViewController::progressBoundExpired() {
  if (!alertViewios7 || !isVisible()) return;
  giveUpUpgrade();
}

void HVCAboutCatViewController::giveUpUpgrade() {
  cancel("getUPLOADPRPGRESS");
  const bool wasDownloading = isDownloading.exchange(false);
  if (wasDownloading && styleOne()) askStep(1019, 1);
  dismissProgressView();
  follower().end();
  follower().tell([] {
    ProgressHUD::dismiss();
    toast("cat_update_fail");
  });
}

// --- Connect-library procedure ---------------------------------------------------------------------------------

void HVCAboutCatViewController::getUPLOADPRPGRESS() {
  if (isDownloading) askStep(1020, 0);
}

// On the main queue.
void HVCAboutCatViewController::upgradeReply(int type, long result, const Json::Value& reply) {
  auto sdk = CatEyeSdk::shared();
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
        const long percent = intOf(member(reply, "nParam"));
        if (percent == 100) {
          isDownloading = false;
          if (isVisible()) ProgressHUD::dismiss();  // covered, the HUD is another page's
          dismissProgressView();
          // A return to the foreground no longer leaves the page: the device writes its firmware now.
          NSNotificationCenter::defaultCenter().removeObserver(this);
          observing_ = false;
          askStep(1017, 0);
          return;
        }
        if (!isDownloading) return;
        if (isVisible()) ProgressHUD::dismiss();
        if (alertViewios7) {
          downloadTotalSize = double(std::min(percent, 100L));
          showProgress(downloadTotalSize);
          watchProgress();
        } else {
          createDownloadAlert(double(percent), 0, text("qlk_downVideo_titile"));
        }
        // One poll at a time, whatever answers came twice.
        cancel("getUPLOADPRPGRESS");
        after("getUPLOADPRPGRESS", 1.5, &HVCAboutCatViewController::getUPLOADPRPGRESS);
        return;
      }
      case 1017: {
        askStep(1021, 1);
        follower().tell([] { ProgressHUD::showSuccess(text("about_cat_reset_tips")); });
        sdk->deviceUpdateAlready(number());
        follower().end();
        auto weak = weakSelf();
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(3 * NSEC_PER_SEC)), dispatch_get_main_queue(), [weak] {
          auto me = weak.lock();
          if (!me) return;
          defaults().setBool(true, kNeedBack);
          defaults().synchronize();
          // A call screen may have come over the page meanwhile: the stop, dated to when the page went under,
          // leaves the call's session on the channel alone.
          CatEyeSdk::shared()->disconnect(me->selectLocalChannel, coveredpage::stopMark(*me));
        });
        return;
      }
      case 1021:
        if (isVisible()) ProgressHUD::showSuccess(text("about_cat_reset_tips"));
        // The cat-eye has taken the new firmware: the record takes what the device service now knows of it.
        getDevcieVersion();
        return;
      case 1019:
        if (holdsTextRole()) sdk->setNbrNWTDDelegate({});
        isDownloading = false;
        cancel("getUPLOADPRPGRESS");
        dismissProgressView();
        follower().end();
        if (backGroundBack) {
          sdk->disconnect(selectLocalChannel, coveredpage::stopMark(*this));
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
      if (refusals_ > kUpdateRetries) return;  // given up already
      if (++refusals_ > kUpdateRetries) return giveUpUpgrade();
      if (type == 1016 && isVisible()) ProgressHUD::show(text("holdon_please"), false);
      askStep(type, 0);
      return;
    }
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

void HVCAboutCatViewController::enterBackground() {
  // Covered by a call's page, the page sends nothing on the call's channel.
  if (!isDownloading || !follower().mayAsk()) return;
  backGroundBack = true;
  askStep(1019, 1);
}

// --- Classic procedure -----------------------------------------------------------------------------------------

void HVCAboutCatViewController::QLKNimbrelIPCUpdate(const Json::Value& message) {
  const long type = leadingInt(textOf(member(message, "type")));
  const long param1 = leadingInt(textOf(member(message, "param1")));
  const long param2 = leadingInt(textOf(member(message, "param2")));
  if (type == 4) return QLKNimbrelIPCUpdateProgressCallBack(int(param2), 0);
  auto weak = weakSelf();
  onMain([weak, type, param1, param2] {
    if (auto s = weak.lock()) s->classicMessage(type, param1, param2);
  });
}

void HVCAboutCatViewController::classicMessage(long type, long param1, long) {
  switch (type) {
    case 2:
      follower().answered();
      return askClassic(1074);
    case 3:
      follower().answered();
      follower().tell([] { ProgressHUD::show(text("about_cat_reset_tips"), false); });
      watchProgress();
      return askClassic(1078);
    case 8: {
      follower().answered();
      follower().end();
      dismissProgressView();
      if (param1 == 0) {
        return follower().tell([] {
          ProgressHUD::dismiss();
          toast("cat_update_fail");
        });
      }
      auto& devices = HVDeviceManager::sharedInstance()->devDict;
      if (auto it = devices.find(defaults().stringForKey(kGuid)); it != devices.end() && it->second)
        it->second->deviceVersion = versionStr;
      defaults().setBool(true, kRefreshToLink);
      defaults().synchronize();
      auto weak = weakSelf();
      follower().tell([weak] {
        ProgressHUD::dismiss();
        ProgressHUD::showSuccess(text("about_cat_reset_tips"));
        if (auto s = weak.lock()) s->gotoRootView(-1);
      });
      return;
    }
    default:
      return;
  }
}

void HVCAboutCatViewController::QLKNimbrelIPCUpdateProgressCallBack(int percent, int) {
  if (downloadSuccess) return;
  auto weak = weakSelf();
  if (percent > 99) {
    downloadSuccess = true;
    dismissProgressView();
    onMain([weak] {
      auto s = weak.lock();
      if (!s) return;
      s->follower().answered();
      s->askClassic(1077);
    });
    return;
  }
  downloadSuccess = false;
  onMain([weak, percent] {
    auto s = weak.lock();
    if (!s) return;
    s->follower().answered();
    if (s->alertViewios7) {
      s->downloadTotalSize = percent;
      s->showProgress(percent);
      s->watchProgress();
    } else {
      s->downloadTotalSize = 0;
    }
    s->askClassic(1076);
  });
}

void HVCAboutCatViewController::QLKNimbrelIPCUpdateFinshed(int type) {
  auto weak = weakSelf();
  onMain([weak, type] {
    auto s = weak.lock();
    if (!s) return;
    if (type == 1) {
      s->dismissProgressView();
      s->askClassic(1079);
    } else if (type == 2) {
      s->askClassic(1074);
    } else if (type == 4) {
      s->askClassic(1078);
    }
  });
}
