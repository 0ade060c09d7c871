// The cloud clip of an alarm in the video area: start, the player's reports, the play controls, replay, the
// conversion to MP4 for the download and for sharing.
#include <cmath>
#include <cstdio>

#include "app/devices/CoveredPage.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/HVDoorbellViewController.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/HVShareSDKHandler.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemUtility.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

std::string localDay(const char* format) {
  NSDateFormatter f;
  f.setDateFormat(format);
  return f.stringFromDate(NSDate());
}

bool safeName(const std::string& s) {
  return !s.empty() && s.find('/') == std::string::npos && s.find("..") == std::string::npos;
}

// Documents/<userId>/<folder>/<yyyyMMdd>/, made when missing ("" for a user id that could leave Documents).
std::string albumFolder(const char* folder) {
  const std::string user = defaults().stringForKey(bell::kUserId);
  if (!user.empty() && !safeName(user)) return "";
  const std::string rel = (user.empty() ? std::string() : user + "/") + folder + "/" + localDay("yyyyMMdd") + "/";
  const std::string full = tv::sandbox::documents() + "/" + rel;
  NSFileManager::defaultManager().createDirectoryAtPath(full, true);
  return full;
}

}  // namespace

bool HVDoorbellViewController::splitClipReference(const std::string& avd, std::string& url, std::string& fileName) {
  const size_t slash = avd.rfind('/');
  if (slash == std::string::npos) return false;
  url = avd.substr(0, slash);
  const std::string last = avd.substr(slash + 1);
  fileName = last.substr(0, last.find('.'));
  return true;
}

int HVDoorbellViewController::snapClipSeconds(int ms) {
  const long d6 = std::labs(long(ms) - 6000), d10 = std::labs(long(ms) - 10000), d15 = std::labs(long(ms) - 15000);
  if (d6 < d10 && d6 < d15) return 6;
  if (d15 < d6 && d15 < d10) return 15;
  return 10;
}

std::string HVDoorbellViewController::positionText(double position, int seconds, double frames) {
  const long product = long(position) * seconds;
  const float value = frames > 0 ? float(product) / float(frames) : 0.0f;
  char b[16];
  std::snprintf(b, sizeof b, "00:%02d", int(value));
  return b;
}

std::string HVDoorbellViewController::downloadClipPath() {
  const std::string folder = albumFolder(bell::kDownloadFolder);
  if (folder.empty()) return "";
  char b[32];
  std::snprintf(b, sizeof b, "%.0f.mp4", std::floor(NSDate().timeIntervalSince1970()));
  return folder + b;
}

std::string HVDoorbellViewController::shareClipPath(const std::string& aguid) {
  if (!safeName(aguid)) return "";
  const std::string folder = albumFolder(bell::kShareFolder);
  return folder.empty() ? "" : folder + aguid + ".mp4";
}

void HVDoorbellViewController::PlayerHelperInit(const std::shared_ptr<HVAlarmModel>& record) {
  // The facade opens the cloud player on the calling thread, so the start leaves the main thread.
  std::weak_ptr<HVDoorbellViewController> weak = self();
  const bool share = isShare;
  std::shared_ptr<UIView> drawing = share ? nullptr : videoView->videoView;
  if (share) {
    shareSelectModel = record;
  } else {
    clickModel = selectModel = record;
    videoView->changeStatusLabel(alarms::text("video_connecting"));
    videoView->videoStatus = bell::kClipLoading;
  }
  std::string url, fileName;
  if (!splitClipReference(record->avd, url, fileName)) {
    // A reference without a folder names no clip the cloud can serve.
    playVideoFailText("bell_play_fail", true);
    ProgressHUD::dismiss();
    return;
  }
  BellCloudClip c;
  c.deviceId = record->dguid;
  c.localChannel = 1;
  c.type = int(DeviceInfoModel::textInt(record->atype));
  const std::string folder =
      tv::sandbox::documents() + "/" + bell::kCloudVideoFolder + "/" + record->dguid + "_" + localDay("yyyy-MM-dd");
  if (safeName(record->dguid)) NSFileManager::defaultManager().createDirectoryAtPath(folder, true);
  c.m3u8Path = folder;
  c.url = url;
  c.fileName = fileName;
  c.cloudUrl = "http://" + defaults().stringForKey(bell::kCsPlay);
  c.view = drawing;
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  sdk->setRole(sdk->qlkHLSDelegate, std::weak_ptr<QLKHLSDelegate>(self()));
  sdk->setRole(sdk->nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>(self()));
  dispatch_async(dispatch_get_global_queue(0, 0), [c] { clipStarter()(c); });
}

void HVDoorbellViewController::startHLSParsing(const std::shared_ptr<HVAlarmModel>& record) {
  PlayerHelperInit(record);
}

void HVDoorbellViewController::sendSound(bool on) {
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [on] { QLKNimbrelSDK::shareQLKNimbrelSDK()->RemoteOperationSendDataToDevice(1, 3, on ? 1 : 0); });
}

void HVDoorbellViewController::QLKHLSInitSuccess() {
  if (isShare) QLKNimbrelSDK::shareQLKNimbrelSDK()->setOutFrameStaus(true, 1);
}

void HVDoorbellViewController::QLKHLSTOTALFRAMENUMCallBack(int frames, int) {
  std::weak_ptr<HVDoorbellViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, frames] {
    auto s = weak.lock();
    if (!s || s->isShare) return;
    s->videoView->videoConnectType = 2;
    s->videoView->changeStatusLabel(alarms::text("connectResultInfo_buffer"));
    s->progressSlider->minimumValue = 0;
    s->progressSlider->maximumValue = frames;
  });
}

void HVDoorbellViewController::QLKHLSTOTALALLTIMECallBack(int ms, int) {
  std::weak_ptr<HVDoorbellViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, ms] {
    auto s = weak.lock();
    if (!s || s->isShare) return;
    s->allTimeLength = snapClipSeconds(ms);
    char b[16];
    std::snprintf(b, sizeof b, "00:%02d", s->allTimeLength);
    s->endTimeLabel->setText(b);
  });
}

void HVDoorbellViewController::QLKHLSVideoPositionCallBack(int position, int) {
  std::weak_ptr<HVDoorbellViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, position] {
    auto s = weak.lock();
    if (!s || s->isShare || s->isSlider || s->videoView->videoStatus != bell::kClipPlaying) return;
    s->progressSlider->setValue(position);
    s->beginTimeLabel->setText(positionText(position, s->allTimeLength, s->progressSlider->maximumValue));
  });
}

void HVDoorbellViewController::OutVideoFrameDataCallBack(int) {
  std::weak_ptr<HVDoorbellViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    if (s->isShare) {
      s->playVideoFailText("connectResultInfo_14", true);
      s->videoPath = s->shareSelectModel ? shareClipPath(s->shareSelectModel->aguid) : "";
      if (!s->videoPath.empty()) QLKNimbrelSDK::shareQLKNimbrelSDK()->QLKHLSDownloadFile(s->videoPath, 1);
      return;
    }
    s->videoView->dismissStatusLabel();
    if (auto z = s->videoView->videoBackView) {
      z->setZoomScale(1);
      z->maximumZoomScale = 3;
      z->scrollEnabled = true;
    }
    s->videoView->videoStatus = bell::kClipPlaying;
    s->pauseButton->setSelected(true);
    s->soundButton->setSelected(false);
    s->isSlider = false;
    ProgressHUD::dismiss();
    if (s->isOpenListion) {
      s->sendSound(true);
      s->soundButton->setSelected(true);
    }
  });
}

void HVDoorbellViewController::QLKHLSPlayOverChannel(int) {
  playOver = true;
  std::weak_ptr<HVDoorbellViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->playOver = true;
    if (s->isShare) return;
    s->goonPlay->setHidden(true);
    s->progressSlider->setValue(0);
    s->videoView->showSingleLabel(alarms::text("connectResultInfo_14"));
    s->beginTimeLabel->setText("00:00");
    s->videoView->videoStatus = bell::kClipIdle;
    s->pauseButton->setSelected(false);
    if (auto z = s->videoView->videoBackView) {
      z->setZoomScale(1);
      z->maximumZoomScale = 1;
      z->scrollEnabled = false;
    }
    if (s->soundButton->isSelected()) {
      s->soundButton->setSelected(false);
      // The clip's end can come under a call screen that shows its own device on channel 1 by now: its sound is
      // the call's.
      if (!coveredpage::channelTakenOver(*s, 1))
        QLKNimbrelSDK::shareQLKNimbrelSDK()->RemoteOperationSendDataToDevice(1, 3, 0);
    }
    ProgressHUD::dismiss();
  });
}

void HVDoorbellViewController::QLKHLSDownloadSuccessCallBack(int result, int) {
  std::weak_ptr<HVDoorbellViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak, result] {
    auto s = weak.lock();
    if (!s) return;
    if (s->isShare || s->isLandShare) {
      if (!s->videoPath.empty()) {
        HVShareSDKHandler::shareVideo(s->videoPath, nullptr, s);
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2000000000LL), dispatch_get_main_queue(),
                       [] { ProgressHUD::dismiss(); });
      }
      return;
    }
    if (result == 1) {
      s->downButton->setSelected(true);
      s->toast("operationDownloadSuccess1");
    } else {
      s->toast("bell_downing_noFile");
    }
  });
}

void HVDoorbellViewController::ConnectMessageCallBackMath(const std::string&, int, int resultType) {
  if (resultType == 1) return;
  std::weak_ptr<HVDoorbellViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->playVideoFailText("bell_play_fail", true);
    ProgressHUD::dismiss();
  });
}

void HVDoorbellViewController::playVideoFailText(const std::string& key, bool hideView) {
  goonPlay->setHidden(true);
  playOver = false;
  progressSlider->setValue(0);
  videoView->showSingleLabel(alarms::text(key));
  beginTimeLabel->setText("00:00");
  // Under a call screen that has taken channel 1 since (a failure reported there), its picture and sound are the
  // call's: the page lets them be.
  const bool theirs = coveredpage::channelTakenOver(*this, 1);
  if (hideView && !theirs) QLKNimbrelSDK::shareQLKNimbrelSDK()->hiddenOpenGLView(1);
  videoView->videoStatus = bell::kClipIdle;
  pauseButton->setSelected(false);
  if (videoView->videoBackView) videoView->videoBackView->setZoomScale(1);
  if (soundButton->isSelected()) {
    soundButton->setSelected(false);
    if (!theirs) sendSound(false);
  }
}

void HVDoorbellViewController::pauseButtonClick() {
  if (isEdit) return toast("bell_connected_operation");
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  auto z = videoView->videoBackView;
  if (videoView->videoStatus == bell::kClipPlaying) {
    pauseButton->setSelected(!pauseButton->isSelected());
    if (pauseButton->isSelected()) {
      sdk->QLKHLSPlayResume(1);
      goonPlay->setHidden(true);
      if (z) z->maximumZoomScale = 3, z->scrollEnabled = true;
    } else {
      sdk->QLKHLSPlayPause(1);
      goonPlay->setHidden(false);
      if (z) z->maximumZoomScale = 1, z->scrollEnabled = false;
    }
    return;
  }
  if (z) z->maximumZoomScale = 3, z->scrollEnabled = true;
  if (!reconnectMethod()) toast("bell_connected_operation");
}

bool HVDoorbellViewController::reconnectMethod() {
  if (!selectModel) return false;
  const auto& list = listOf(selectIndex);
  std::shared_ptr<HVAlarmModel> found;
  for (const auto& r : list)
    if (r->aguid == selectModel->aguid) {
      found = r;
      break;
    }
  if (!found) return false;
  if (playOver) {
    playOver = false;
    const bool wasShare = isShare;
    isShare = isLandShare = false;
    if (wasShare) {
      PlayerHelperInit(found);
    } else {
      QLKNimbrelSDK::shareQLKNimbrelSDK()->QLKHLSPlay(1);
    }
    return true;
  }
  isShare = isLandShare = false;
  PlayerHelperInit(selectModel);
  return true;
}

void HVDoorbellViewController::RePlayShowViewPlaybaackVideo() {
  if (isEdit) return toast("bell_connected_operation");
  reconnectMethod();
}

void HVDoorbellViewController::replayVideo() {
  if (isEdit) return toast("bell_connected_operation");
  reconnectMethod();
}

void HVDoorbellViewController::listionButtonClick() {
  if (isEdit || videoView->videoStatus != bell::kClipPlaying || !pauseButton->isSelected())
    return toast("bell_connected_operation");
  if (isAllowListion) return;
  isAllowListion = true;
  soundButton->setSelected(!soundButton->isSelected());
  isOpenListion = soundButton->isSelected();
  sendSound(isOpenListion);
  if (allowListionTimer_) allowListionTimer_->invalidate();
  std::weak_ptr<HVDoorbellViewController> weak = self();
  allowListionTimer_ = NSTimer::scheduledTimerWithTimeInterval(0.5, false, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->allowListionMethod();
  });
}

void HVDoorbellViewController::allowListionMethod() { isAllowListion = false; }

void HVDoorbellViewController::downButtonClick() {
  if (isEdit) return toast("bell_connected_operation");
  if (downButton->isSelected() || !selectModel) return;
  isShare = false;
  std::string url, name;
  if (splitClipReference(selectModel->avd, url, name)) downFinishMuArray.push_back(name);
  videoPath = downloadClipPath();
  if (!videoPath.empty()) QLKNimbrelSDK::shareQLKNimbrelSDK()->QLKHLSDownloadFile(videoPath, 1);
}

void HVDoorbellViewController::sliderTouchDown() {
  if (videoView->videoStatus == bell::kClipPlaying) isSlider = true;
}

void HVDoorbellViewController::changeSliderValue() {
  if (videoView->videoStatus == bell::kClipPlaying) {
    beginTimeLabel->setText(positionText(progressSlider->value(), allTimeLength, progressSlider->maximumValue));
  } else {
    progressSlider->setValue(0);
  }
}

void HVDoorbellViewController::sliderTouchUpInSide() {
  if (videoView->videoStatus != bell::kClipPlaying) return;
  isSlider = false;
  char b[64];
  std::snprintf(b, sizeof b, "%lf", progressSlider->value());
  const int target = std::atoi(b);
  dispatch_async(dispatch_get_global_queue(0, 0),
                 [target] { QLKNimbrelSDK::shareQLKNimbrelSDK()->QLKHLSPlaySeekAt(target, 1); });
}

void HVDoorbellViewController::allScreenButton() {
  if (isEdit) return toast("bell_connected_operation");
  gotoLandscape(true);
}

void HVDoorbellViewController::BackClick() {
  dispatch_async(dispatch_get_global_queue(0, 0), [] { QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(1); });
  std::weak_ptr<HVDoorbellViewController> weak = self();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    QLKAlertHelper::shareAlertHelper().alertHidenToastOnWindow();
    // The busy HUD of a share, a clip start or a picture this page began ends with the page: the disconnect above
    // stops the reports that would end it, and the share's fallback dismiss needs the page alive.
    ProgressHUD::dismiss();
    auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
    sdk->setRole(sdk->qlkHLSDelegate, std::weak_ptr<QLKHLSDelegate>());
    sdk->setRole(sdk->nbrNWHDelegate, std::weak_ptr<nbrNetWorkHelpDelegate>());
    NSNotificationCenter::defaultCenter().removeObserver(s.get());
    if (auto nav = s->navigationController()) nav->popViewControllerAnimated(false);
  });
}
