// The firmware upgrade of the device operation page: connect-library cat-eyes led step by step with a polled
// download progress, classic cat-eyes driving it themselves with upgrade messages the page answers; both with
// the progress dialog. Refused requests are sent again a bounded number of times, and a dialog that hears no
// progress for a minute gives the upgrade up, so neither can hold the page for ever.
#include <algorithm>
#include <cstdio>

#include "app/cateye/CatEyeKeys.h"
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

void HVCAboutCatViewController::update(const std::string& version) {
  versionStr = version;
  refusals_ = 0;
  if (styleOne()) {
    auto weak = weakSelf();
    onMain([] { ProgressHUD::show(text("device_connecting"), false); });
    CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1016, 0);
    return;
  }
  createDownloadAlert(0, 0, text("qlk_downVideo_titile"));
  cancelUpdatePacket();
}

void HVCAboutCatViewController::cancelUpdatePacket() {
  // Named here, on the main loop, and only the request leaves on a pooled queue: named from there, a late block
  // would put this page over the listener of a page opened since, which would never hear its own upgrade.
  auto sdk = CatEyeSdk::shared();
  sdk->setQlkNimbrelIPCUpdateDelegate(weakSelf());
  const int ch = selectLocalChannel;
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [sdk, ch] { sdk->RemoteOperationAtTextChatSendDataToDevice(ch, 1075); });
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

// Every progress restarts the dialog's wait.
void HVCAboutCatViewController::watchProgress() {
  cancel("progressBoundExpired");
  after("progressBoundExpired", kProgressBoundSeconds, &HVCAboutCatViewController::progressBoundExpired);
}

void HVCAboutCatViewController::progressBoundExpired() {
  if (!alertViewios7) return;
  giveUpUpgrade();
}

void HVCAboutCatViewController::giveUpUpgrade() {
  cancel("getUPLOADPRPGRESS");
  const bool wasDownloading = isDownloading.exchange(false);
  if (wasDownloading && styleOne()) CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1019, 1);
  dismissProgressView();
  ProgressHUD::dismiss();
  toast("cat_update_fail");
}

// --- Connect-library procedure ---------------------------------------------------------------------------------

void HVCAboutCatViewController::getUPLOADPRPGRESS() {
  if (!isDownloading) return;
  CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1020, 0);
}

void HVCAboutCatViewController::upgradeReply(int type, long result, const Json::Value& reply) {
  auto sdk = CatEyeSdk::shared();
  const int ch = selectLocalChannel;
  auto weak = weakSelf();
  if (result == 1) {
    switch (type) {
      case 1016:
        refusals_ = 0;
        sdk->QLKSendOperation(ch, 1018, 0);
        return;
      case 1018:
        refusals_ = 0;
        isDownloading = true;
        sdk->QLKSendOperation(ch, 1020, 0);
        return;
      case 1020: {
        const long percent = intOf(member(reply, "nParam"));
        if (percent == 100) {
          isDownloading = false;
          onMain([weak] {
            auto s = weak.lock();
            if (!s) return;
            ProgressHUD::dismiss();
            s->dismissProgressView();
            // A return to the foreground no longer leaves the page: the device writes its firmware now.
            NSNotificationCenter::defaultCenter().removeObserver(s.get());
            s->observing_ = false;
          });
          sdk->QLKSendOperation(ch, 1017, 0);
          return;
        }
        onMain([weak, percent] {
          auto s = weak.lock();
          if (!s || !s->isDownloading) return;
          ProgressHUD::dismiss();
          if (s->alertViewios7) {
            s->downloadTotalSize = double(std::min(percent, 100L));
            s->showProgress(s->downloadTotalSize);
            s->watchProgress();
          } else {
            s->createDownloadAlert(double(percent), 0, text("qlk_downVideo_titile"));
          }
          s->after("getUPLOADPRPGRESS", 1.5, &HVCAboutCatViewController::getUPLOADPRPGRESS);
        });
        return;
      }
      case 1017:
        onMain([weak] {
          auto s = weak.lock();
          if (!s) return;
          CatEyeSdk::shared()->QLKSendOperation(s->selectLocalChannel, 1021, 1);
          ProgressHUD::showSuccess(text("about_cat_reset_tips"));
          CatEyeSdk::shared()->deviceUpdateAlready(s->number());
          dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(3 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                         [weak] {
                           auto me = weak.lock();
                           if (!me) return;
                           defaults().setBool(true, kNeedBack);
                           defaults().synchronize();
                           // A call screen may have come over the page meanwhile: the stop, dated to when the
                           // page went under, leaves the call's session on the channel alone.
                           CatEyeSdk::shared()->disconnect(me->selectLocalChannel, coveredpage::stopMark(*me));
                         });
        });
        return;
      case 1021:
        onMain([weak] {
          ProgressHUD::showSuccess(text("about_cat_reset_tips"));
          // The cat-eye has taken the new firmware: the record takes what the device service now knows of it.
          if (auto s = weak.lock()) s->getDevcieVersion();
        });
        return;
      case 1019:
        sdk->setNbrNWTDDelegate({});
        onMain([weak] {
          auto s = weak.lock();
          if (!s) return;
          s->isDownloading = false;
          s->cancel("getUPLOADPRPGRESS");
          s->dismissProgressView();
          if (s->backGroundBack) {
            CatEyeSdk::shared()->disconnect(s->selectLocalChannel, coveredpage::stopMark(*s));
            s->backGroundBack = false;
          }
        });
        return;
      default:
        return;
    }
  }
  if (result == 0) {
    if (type == 1016 || type == 1018) {
      // A refused request is asked again at once, a few times; then the upgrade is given up.
      if (refusals_ > kUpdateRetries) return;  // given up already
      if (++refusals_ > kUpdateRetries) {
        onMain([weak] {
          if (auto s = weak.lock()) s->giveUpUpgrade();
        });
        return;
      }
      if (type == 1016) onMain([] { ProgressHUD::show(text("holdon_please"), false); });
      sdk->QLKSendOperation(ch, type, 0);
      return;
    }
    if (type == 1019) sdk->setNbrNWTDDelegate({});
    return;
  }
  if (type == 1017 && result >= -3 && result <= -1) {
    const char* key = result == -1 ? "lengthError" : result == -2 ? "checkError" : "burnError";
    onMain([weak, key] {
      auto s = weak.lock();
      if (!s) return;
      ProgressHUD::dismiss();
      toast(key);
    });
  }
}

void HVCAboutCatViewController::enterBackground() {
  if (!isDownloading) return;
  backGroundBack = true;
  CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1019, 1);
}

// --- Classic procedure -----------------------------------------------------------------------------------------

void HVCAboutCatViewController::QLKNimbrelIPCUpdate(const Json::Value& message) {
  const long type = leadingInt(textOf(member(message, "type")));
  const long param1 = leadingInt(textOf(member(message, "param1")));
  const long param2 = leadingInt(textOf(member(message, "param2")));
  auto weak = weakSelf();
  const int ch = selectLocalChannel;
  auto send = [ch](int code) {
    dispatch_async(dispatch_get_global_queue(0, 0),
                   [ch, code] { CatEyeSdk::shared()->RemoteOperationAtTextChatSendDataToDevice(ch, code); });
  };
  switch (type) {
    case 2:
      return send(1074);
    case 3:
      onMain([weak] {
        ProgressHUD::show(text("about_cat_reset_tips"), false);
        if (auto s = weak.lock()) s->watchProgress();
      });
      return send(1078);
    case 4:
      return QLKNimbrelIPCUpdateProgressCallBack(int(param2), 0);
    case 8:
      onMain([weak, param1] {
        auto s = weak.lock();
        if (!s) return;
        s->dismissProgressView();
        ProgressHUD::dismiss();
        if (param1 == 0) return toast("cat_update_fail");
        ProgressHUD::showSuccess(text("about_cat_reset_tips"));
        auto& devices = HVDeviceManager::sharedInstance()->devDict;
        if (auto it = devices.find(defaults().stringForKey(kGuid)); it != devices.end() && it->second)
          it->second->deviceVersion = s->versionStr;
        defaults().setBool(true, kRefreshToLink);
        defaults().synchronize();
        s->gotoRootView(-1);
      });
      return;
    default:
      return;
  }
}

void HVCAboutCatViewController::QLKNimbrelIPCUpdateProgressCallBack(int percent, int) {
  if (downloadSuccess) return;
  auto weak = weakSelf();
  const int ch = selectLocalChannel;
  if (percent > 99) {
    downloadSuccess = true;
    dismissProgressView();
    dispatch_async(dispatch_get_global_queue(0, 0),
                   [ch] { CatEyeSdk::shared()->RemoteOperationAtTextChatSendDataToDevice(ch, 1077); });
    return;
  }
  downloadSuccess = false;
  onMain([weak, percent] {
    auto s = weak.lock();
    if (!s) return;
    if (s->alertViewios7) {
      s->downloadTotalSize = percent;
      s->showProgress(percent);
      s->watchProgress();
    } else {
      s->downloadTotalSize = 0;
    }
  });
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [ch] { CatEyeSdk::shared()->RemoteOperationAtTextChatSendDataToDevice(ch, 1076); });
}

void HVCAboutCatViewController::QLKNimbrelIPCUpdateFinshed(int type) {
  const int ch = selectLocalChannel;
  auto send = [ch](int code) {
    dispatch_async(dispatch_get_global_queue(0, 0),
                   [ch, code] { CatEyeSdk::shared()->RemoteOperationAtTextChatSendDataToDevice(ch, code); });
  };
  if (type == 1) {
    dismissProgressView();
    send(1079);
  } else if (type == 2) {
    send(1074);
  } else if (type == 4) {
    send(1078);
  }
}
