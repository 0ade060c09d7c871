// Playing, pausing and seeking on the camera playback page, its state reports and the end of playback, the
// scrolling of its time scales and the speed.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/devices/CoveredPage.h"
#include "app/playback/HVLandscapeTools.h"
#include "app/playback/HVPlayBackRecords.h"
#include "app/playback/PauseCover.h"
#include "app/playback/PlaybackPageKit.h"
#include "app/playback/connect/HVIPCPlayBackViewController.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"

namespace {

using playback::bottomOf;
using playback::indexPath;
using playback::textOf;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Playing, pausing and seeking.

void HVIPCPlayBackViewController::playBackVideoWithIndex(long index) {
  if (index < 0 || static_cast<size_t>(index) >= playBackItems.size()) return;
  selectedIndexPlayBack = index;
  const auto item = playBackItems[static_cast<size_t>(index)];
  timeStr = item->time;
  if (timeLabel) timeLabel->setText(dateStr + " " + timeStr);
  if (sliderPlay) sliderPlay->setValue(0);
  const std::string path = item->disk;
  startPlaybackAfterPause([path](HVIPCPlayBackViewController&) { return path; });
}

void HVIPCPlayBackViewController::playBackVideoPauseClick() {
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1028, 0); });
}

void HVIPCPlayBackViewController::playBackVideoGoonClick() {
  if (btnPause) btnPause->setSelected(false);
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1029, 0); });
}

void HVIPCPlayBackViewController::closeBackVideo() {
  ProgressHUD::dismiss();
  if (isPlayEnd) return;
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVIPCPlayBackViewController::playBackVideoEndClick() {
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
}

bool HVIPCPlayBackViewController::pauseTapRefused(UIView& sign) {
  if (!isPlaying) {
    toast("Operation_video_alert");
    return true;
  }
  if (isPlayEnd) {
    sign.setHidden(true);
    return true;
  }
  stopRecordingIfAny();
  return false;
}

void HVIPCPlayBackViewController::pausePlay() {
  if (noPlayBacklist) {
    pauseImage->setHidden(false);
    placePauseImage();
    ProgressHUD::dismiss();
    toast("playback_nofile");
    return;
  }
  if (pauseTapRefused(*pauseImage)) return;
  btnPause->setSelected(!btnPause->isSelected());
  isClickPauseButton = true;
  if (btnPause->isSelected()) {
    pauseImage->setTitle(text("goon_playing"), UIControlStateNormal);
    pauseImage->setHidden(false);
    placePauseImage();
    showView->bringSubviewToFront(pauseImage);
    setStatus("");
    playBackVideoPauseClick();
    setSoundOff();
  } else {
    pauseImage->setHidden(true);
    if (auto b = soundButton(); b && b->isSelected()) changeAudioListeningStatus(true);
    if (stopPlayBack) {
      stopPlayBack = false;
      playBackVideoWithIndex(selectIndex);
    }
    playBackVideoGoonClick();
  }
}

void HVIPCPlayBackViewController::playOrPauseBtnClick() {
  if (noPlayBacklist) {
    playOrPauseBtn->setHidden(false);
    playOrPauseBtn->setSelected(true);
    ProgressHUD::dismiss();
    toast("playback_nofile");
    return;
  }
  if (pauseTapRefused(*playOrPauseBtn)) return;
  playOrPauseBtn->setSelected(!playOrPauseBtn->isSelected());
  isClickPauseButton = true;
  if (playOrPauseBtn->isSelected()) {
    cancelHidePlayOrPauseBtn();
    setStatus("");
    showView->bringSubviewToFront(playOrPauseBtn);
    playBackVideoPauseClick();
    setSoundOff();
  } else {
    scheduleHidePlayOrPauseBtn();
    if (auto b = soundButton(); b && b->isSelected()) changeAudioListeningStatus(true);
    stopPlayBack = false;
    playBackVideoGoonClick();
  }
}

void HVIPCPlayBackViewController::goonPlay() {
  if (noPlayBacklist) {
    pauseImage->setHidden(false);
    placePauseImage();
    ProgressHUD::dismiss();
    toast("playback_nofile");
    btnPause->setSelected(true);
    return;
  }
  pausePlay();
}

void HVIPCPlayBackViewController::showOrHiddenPalyOrPauseBtn() {
  // A tap on the video while it tells that playback stopped is the retry tap.
  if (noPlayBacklist || statusText == text("connectResultInfo_14") || statusText == text("playback_nofile")) {
    RePlayShowViewPlaybaackVideo();
    return;
  }
  cancelHidePlayOrPauseBtn();
  if (!isAccuratePlayback) {
    showviewTap();
    return;
  }
  // The open landscape chooser slides out, and what it put aside while open comes back.
  if (auto full = fullScreenButton();
      speedPlaySettingView && speedPlaySettingView->isShow && full && full->isSelected()) {
    const CGRect b = view()->bounds();
    playback::slideSpeedChooserOut(speedPlaySettingView, landToolBottomView, std::max(b.size.width, b.size.height),
                                   std::min(b.size.width, b.size.height));
    hiddenOperationView(false);
    playback::placePauseCover(playOrPauseBtn, showView);
    showView->bringSubviewToFront(playOrPauseBtn);
    return;
  }
  playOrPauseBtn->setHidden(!playOrPauseBtn->isHidden());
  if (!playOrPauseBtn->isHidden()) {
    playback::placePauseCover(playOrPauseBtn, showView);
    showView->bringSubviewToFront(playOrPauseBtn);
  }
  if (isLandscape) hiddenOperationView(playOrPauseBtn->isHidden());
}

void HVIPCPlayBackViewController::showviewTap() {
  if (!isLandscape || !btnFullScreen || !btnFullScreen->isSelected()) return;
  for (const auto& bar :
       std::initializer_list<std::shared_ptr<UIView>>{sliderPlay, toolView, landscapeTopView, topView})
    if (bar) bar->setHidden(!bar->isHidden());
}

void HVIPCPlayBackViewController::hidePlayOrPauseBtn() {
  playOrPauseBtn->setHidden(true);
  if (isLandscape) hiddenOperationView(true);
}

void HVIPCPlayBackViewController::hiddenOperationView(bool hide) {
  if (!landOperationView) return;
  if (isAccuratePlayback) playOrPauseBtn->setHidden(hide);
  if (!hide && !playOrPauseBtn->isSelected() && !btnPause->isSelected()) scheduleHidePlayOrPauseBtn();
  // The tools stay visible while they slide; the column and the strip are hidden once out.
  landscapeTopView->setHidden(false);
  if (!hide) landOperationView->setHidden(false);
  landToolBottomView->setHidden(!isAccuratePlayback);
  const CGRect b = view()->bounds();
  playback::slideLandscapeTools(landscapeTopView, landToolBottomView, landOperationView, hide,
                                std::min(b.size.width, b.size.height), std::max(b.size.width, b.size.height),
                                widthForIphoneX1);
}

void HVIPCPlayBackViewController::scheduleHidePlayOrPauseBtn() {
  const unsigned gen = ++hideGeneration_;
  afterMs(3000, [gen](HVIPCPlayBackViewController& s) {
    if (s.hideGeneration_ == gen) s.hidePlayOrPauseBtn();
  });
}

void HVIPCPlayBackViewController::seekTo(int position) {
  const int ch = selectLocalChannel;
  sendAsync([ch, position](IPCPlaybackDevice& d) { d.catPlayback(ch, 1030, position); });
  runOnMain([](HVIPCPlayBackViewController& s) {
    if (s.pauseImage && !s.pauseImage->isHidden()) {
      s.pauseImage->setHidden(true);
      s.playBackVideoGoonClick();
    }
  });
}

void HVIPCPlayBackViewController::fastForward(double value) {
  char b[64];
  std::snprintf(b, sizeof b, "%lf", value);
  const int position = std::atoi(b);
  const int ch = selectLocalChannel;
  sendAsync([ch, position](IPCPlaybackDevice& d) { d.catPlayback(ch, 1030, position); });
}

void HVIPCPlayBackViewController::touchUpSlider() {
  if (sliderPlay) seekTo(static_cast<int>(sliderPlay->value()));
}

void HVIPCPlayBackViewController::remoteplaybackState(int state) {
  runOnMain([state](HVIPCPlayBackViewController& s) { s.handleState(state); });
}

void HVIPCPlayBackViewController::handleState(int state) {
  isPlayBackError = false;
  if (state != 102) isAccurateScrolling = false;
  const int ch = selectLocalChannel;
  if (state == 103 || state == 104) {
    isPlayBackError = true;
    ProgressHUD::dismiss();
    toast("playbackerror");
    setSingleStatus("playbackerror");
    if (btnPause->isSelected()) pauseImage->setHidden(false);
    placePauseImage();
    return;
  }
  if (state == 100) {
    device_->addPlayBackView(ch);
    isPlaying = true;
    if (isAccuratePlayback) {
      changeRecordBtnStatus(false);
      if (playOrPauseBtn->isSelected()) {
        isPlayEnd = false;
        playOrPauseBtnClick();
      }
    } else if (btnPause->isSelected()) {
      isPlayEnd = false;
      pausePlay();
    }
    return;
  }
  if (state != 102) return;
  auto nav = navigationController();
  // The pages it pops back over are its own; a call screen rung over the playback (which plays on under it and
  // ends there) stays in front.
  if (!isAccuratePlayback && nav && nav->topViewController().get() != this && !coveredpage::underCall(*this))
    nav->popToViewController(self(), false);
  if (changeDate) {
    changeDate = false;
    return;
  }
  if (isBack) {
    finishLeave();
    return;
  }
  if (isAccuratePlayback) {
    const std::string shown = timeAccuratePlaybackLable ? timeAccuratePlaybackLable->text() : timeStr;
    const long clock = playback::hhmmssOf(shown);
    const bool dayOver =
        !playBackListArray.empty() && (clock == playback::entryInt(playBackListArray.back(), "end") || clock == 235959);
    isPlayEnd = true;
    setSoundOff();
    stopRecordingIfAny();
    if (dayOver) {
      playOrPauseBtn->setHidden(true);
      playOrPauseBtn->setSelected(true);
      isPlayingEnd = true;
      isPlaying = false;
    } else if (!noPlayBacklist && isAccurateDatePicker) {
      isAccurateDatePicker = false;
      timeStr = playback::timeOfStart(textOf(playBackListArray.front(), "start"));
      NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(indexPath(0)));
      return;
    } else {
      if (!playOrPauseBtn->isSelected()) playOrPauseBtn->setHidden(true);
      isPlayingEnd = true;
    }
    setSingleStatus("connectResultInfo_14");
    resetSpeed();
    return;
  }
  // File mode: the next file, or the end of the day.
  if (sliderPlay) sliderPlay->setValue(sliderPlay->maximumValue);
  if (selectedIndexPlayBack + 1 < static_cast<long>(playBackItems.size())) {
    pauseImage->setHidden(true);
    setStatus("connectResultInfo_buffer");
    setSoundOff();
    stopRecordingIfAny();
    playBackVideoWithIndex(selectedIndexPlayBack + 1);
    return;
  }
  isPlayEnd = true;
  setSoundOff();
  pauseImage->setHidden(true);
  stopRecordingIfAny();
  isPlaying = false;
  btnPause->setSelected(true);
  setSingleStatus("connectResultInfo_14");
  isPlayingEnd = true;
}

void HVIPCPlayBackViewController::playBackvideoDataCallBackMath(int, int number) {
  runOnMain([number](HVIPCPlayBackViewController& s) { s.handleProgress(number); });
}

void HVIPCPlayBackViewController::handleProgress(int number) {
  isPlayEnd = false;
  if (!isAccuratePlayback && sliderPlay) {
    sliderPlay->maximumValue = number;
    sliderPlay->setValue(sliderPlay->value() + 1);
  }
  if (number > 0) {
    connectStatus = 1;
    if (!pauseImage->isHidden() && isClickPauseButton) isClickPauseButton = false;
    // A live picture that came back meanwhile (a channel connected from home starts live) gives way again.
    device_->hideVideo(selectLocalChannel);
    setStatus("");
  }
  if (!isAccuratePlayback || isAccurateScrolling) return;
  const std::string t = playBackListArray.empty() ? "00:00:00" : playback::progressText(number);
  timeStr = t;
  if (timeAccuratePlaybackLable) timeAccuratePlaybackLable->setText(t);
  if (timeAxisView) {
    timeAxisView->timeStr = t;
    timeAxisView->redraw();
  }
}

void HVIPCPlayBackViewController::getNotification(const Json::Value& path, bool stop) {
  if (!path.isObject()) {
    stopPlayBack = stop;
    return;
  }
  // A row index lies within an int (a row past it is no row: the first, as for a missing one); the entry before it
  // is where the index is left.
  const long row = safe::integer<int>(safe::objectForKey(path, "row")).value_or(0);
  pauseImage->setHidden(true);
  btnPause->setSelected(false);
  selectedIndexPlayBack = selectIndex = row - 1;
  changeAudioListeningStatus(false);
  if (auto b = soundButton()) b->setSelected(false);
  stopRecordingIfAny();
  setStatus("connectResultInfo_buffer");
  const int ch = selectLocalChannel;
  if (isAccuratePlayback) {
    if (row < 0 || static_cast<size_t>(row) >= playBackListArray.size()) return;
    selectedIndexPlayBack = selectIndex = row;
    if (playOrPauseBtn->isSelected()) {
      playOrPauseBtn->setHidden(true);
      playOrPauseBtnClick();
    }
    const auto& e = playBackListArray[static_cast<size_t>(row)];
    const bool play = isPlayEnd;
    const std::string cmd = accurateCommand(play, textOf(e, "date"), textOf(e, "start"));
    if (play) isPlayEnd = false;
    startPlaybackAfterPause([cmd](HVIPCPlayBackViewController&) { return cmd; });
    return;
  }
  if (isLastVideFile) {
    isLastVideFile = false;
    playBackVideoWithIndex(row);
    return;
  }
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
}

void HVIPCPlayBackViewController::downloadStopIsAccuratePlayback() {
  if (!isAccuratePlayback || playOrPauseBtn->isSelected()) return;
  playOrPauseBtn->setHidden(false);
  playOrPauseBtnClick();
}

void HVIPCPlayBackViewController::playAtTime() {
  if (isAccuratePlayback ? playBackListArray.empty() : playBackItems.empty()) return;
  const int ch = selectLocalChannel;
  if (isAccuratePlayback) {
    changeRecordBtnStatus(false);
    if (playOrPauseBtn->isSelected()) playOrPauseBtnClick();
    const bool play = isPlayEnd;
    if (play) NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(indexPath(0)));
    setStatus("connectResultInfo_buffer");
    std::string hhmmss;
    for (char c : timeStr)
      if (c != ':') hhmmss += c;
    const std::string cmd = accurateCommand(play, textOf(playBackListArray.front(), "date"), hhmmss);
    if (!cmd.empty()) {
      startSent_ = true;
      sendAsync([ch, cmd](IPCPlaybackDevice& d) { d.getPlaybackVideo(ch, cmd); });
    }
    if (play) isPlayEnd = false;
    const long t = playback::hhmmssOf(timeStr);
    if (t < playback::entryInt(playBackListArray.front(), "start") ||
        t > playback::entryInt(playBackListArray.back(), "start"))
      isAccurateScrolling = false;
    else if (playback::fileNameAt(playBackListArray, timeStr) == lastPlayAtTime)
      afterMs(1000, [](HVIPCPlayBackViewController& s) { s.isAccurateScrolling = false; });
    return;
  }
  stopRecordingIfAny();
  if (btnTalk && btnTalk->isSelected()) {
    changeAudioListeningStatus(false);
    btnTalk->setSelected(false);
  }
  isPlaying = false;
  long index = static_cast<long>(playBackItems.size()) - 1;
  if (timeStr < playBackItems.front()->time) {
    ProgressHUD::dismiss();
    toast("playback_nofile");
    setStatus("playback_nofile");
    index = 0;
  } else {
    for (size_t i = 0; i < playBackItems.size(); ++i)
      if (playBackItems[i]->time <= timeStr) index = static_cast<long>(i);
  }
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
  needPlayNext = false;
  selectIndex = selectedIndexPlayBack = index - 1;
  timeStr = playBackItems[static_cast<size_t>(index)]->time;
  if (timeLabel) timeLabel->setText(dateStr + " " + timeStr);
}

// ---------------------------------------------------------------------------------------------------------------
// Scrolling.

void HVIPCPlayBackViewController::scrollViewDidScroll(UIScrollView& sv) {
  if (timeLine && &sv == timeLine.get()) {
    const double range = sv.contentSize().width - sv.bounds().size.width;
    timeStr = playback::axisTimeAt(sv.contentOffset().x, range);
    if (timeLabel) timeLabel->setText(dateStr + " " + timeStr);
  } else if (timeAxisView && &sv == timeAxisView.get() && isAccurateScrolling) {
    const double range = sv.contentSize().width - sv.bounds().size.width;
    timeStr = playback::axisTimeAt(sv.contentOffset().x, range);
    if (timeAccuratePlaybackLable) timeAccuratePlaybackLable->setText(timeStr);
  }
}

void HVIPCPlayBackViewController::scrollViewWillBeginDragging(UIScrollView& sv) {
  if (isAccuratePlayback) lastPlayAtTime = playback::fileNameAt(playBackListArray, timeStr);
  isAccurateScrolling = true;
  if (noPlayBacklist) {
    sv.setContentSize(CGSizeMake(0, 0));
    toast("playback_nofile");
  }
}

void HVIPCPlayBackViewController::scrollViewDidEndDraggingWillDecelerate(UIScrollView& sv, bool decelerate) {
  if (&sv != timeLine.get() && &sv != timeAxisView.get()) return;
  if (decelerate) playback::stopGlideWhereLifted(sv, timeLine, timeAxisView);
  const unsigned gen = ++playAtTimeGeneration_;
  afterMs(1000, [gen](HVIPCPlayBackViewController& s) {
    // A page pushed over this one meanwhile plays on the channel now: the moment chosen here starts nothing.
    if (s.playAtTimeGeneration_ == gen && s.inFrontAndStaying()) s.playAtTime();
  });
}

void HVIPCPlayBackViewController::scrollViewDidEndDecelerating(UIScrollView& sv) {
  if (&sv != timeLine.get() && &sv != timeAxisView.get()) return;
  ++playAtTimeGeneration_;
  playAtTime();
}

// The picture zooms up to three times while the device is connected and file playback is not paused.
std::shared_ptr<UIView> HVIPCPlayBackViewController::viewForZoomingInScrollView(UIScrollView& sv) {
  if (!videoBackView || &sv != videoBackView.get()) return nullptr;
  videoBackView->maximumZoomScale = btnPause->isSelected() || connectStatus != 1 ? 1 : 3;
  return videoView;
}

// ---------------------------------------------------------------------------------------------------------------
// Speed.

int HVIPCPlayBackViewController::speedCode(float speed) {
  return static_cast<int>(std::lround(std::log2(speed > 0 ? speed : 1.0f)));
}

std::string HVIPCPlayBackViewController::speedToastValue(float speed) {
  char b[32];
  if (speed < 1)
    std::snprintf(b, sizeof b, "%.2f", static_cast<double>(speed));
  else
    std::snprintf(b, sizeof b, "%d", static_cast<int>(speed));
  return b;
}

bool HVIPCPlayBackViewController::speedRefused() {
  if (!playOrPauseBtn->isSelected()) return !speedPlaySettingView;
  ProgressHUD::dismiss();
  toast("playbackdisenable");
  return true;
}

std::shared_ptr<HVSpeedPlaySettingView> HVIPCPlayBackViewController::speedChooser(bool landscape) {
  if (speedPlaySettingView && speedPlaySettingView->isLandSpace == landscape) return speedPlaySettingView;
  const CGRect b = view()->bounds();
  const double w = std::min(b.size.width, b.size.height), h = std::max(b.size.width, b.size.height);
  const double u = w / 720;
  // Made again in the other form with the speed chosen so far; a page opened in landscape starts with none chosen.
  std::string current = landscape ? std::string() : text("AccuratePlayback_speedPlay_zero");
  if (speedPlaySettingView) {
    current = speedPlaySettingView->speed();
    speedPlaySettingView->removeFromSuperview();
  }
  // Portrait: in the place of the area under the tool bar.
  const CGRect frame = landscape ? CGRectMake(h - 420 * u, 0, 420 * u, w)
                                 : CGRectMake(0, bottomOf(middleBarLineView), w, h - bottomOf(middleBarView));
  speedPlaySettingView = HVSpeedPlaySettingView::initWithFrame(
      frame, {"0.25X", "0.5X", text("AccuratePlayback_speedPlay_zero"), "2X", "4X", "8X", "16X"}, current, landscape);
  speedPlaySettingView->delegate = std::weak_ptr<HVSpeedPlaySettingViewClickDelegate>(self());
  return speedPlaySettingView;
}

void HVIPCPlayBackViewController::speedBtnClick() {
  if (speedRefused()) return;
  auto chooser = speedChooser(true);
  const CGRect b = view()->bounds();
  const double w = std::min(b.size.width, b.size.height), h = std::max(b.size.width, b.size.height);
  if (chooser->isShow) {
    playback::slideSpeedChooserOut(chooser, landToolBottomView, h, w);
    return;
  }
  // The chooser takes the place of the play button and the tools while it is open.
  playOrPauseBtn->setHidden(true);
  hiddenOperationView(true);
  playback::slideSpeedChooserIn(chooser, landToolBottomView, view(), h, w, true);
}

void HVIPCPlayBackViewController::speedPlayViewShowOrHide() {
  if (speedRefused()) return;
  speedChooser(false);
  if (speedPlaySettingView->isShow) {
    speedPlaySettingView->removeFromSuperview();
    speedPlaySettingView->isShow = false;
  } else {
    view()->addSubview(speedPlaySettingView);
    view()->bringSubviewToFront(speedPlaySettingView);
    speedPlaySettingView->isShow = true;
  }
}

void HVIPCPlayBackViewController::hVSpeedPlaySettingViewClick(float speed) {
  const int code = speedCode(speed);
  const int ch = selectLocalChannel;
  sendAsync([ch, code](IPCPlaybackDevice& d) { d.catPlayback(ch, 1074, code); });
  std::string name;
  if (speed < 1)
    name = speed == 0.25f ? "0.25X" : "0.5X";
  else if (speed == 1)
    name = text("AccuratePlayback_speedPlay_zero");
  else
    name = std::to_string(static_cast<int>(speed)) + "X";
  if (speedPlayLable) speedPlayLable->setText(tv::uikit::fillFirst(text("AccuratePlayback_speedPlay_text"), name, " "));
  if (speedBtn) speedBtn->setTitle(name, UIControlStateNormal);
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(
      tv::uikit::fillFirst(text("allready_changeToNew_speed"), speedToastValue(speed), " "));
  if (speedPlaySettingView) {
    speedPlaySettingView->removeFromSuperview();
    speedPlaySettingView->isShow = false;
  }
}

void HVIPCPlayBackViewController::resetSpeed() {
  const std::string one = text("AccuratePlayback_speedPlay_zero");
  if (speedPlayLable) speedPlayLable->setText(tv::uikit::fillFirst(text("AccuratePlayback_speedPlay_text"), one, " "));
  if (speedBtn) speedBtn->setTitle(one, UIControlStateNormal);
  if (speedPlaySettingView) speedPlaySettingView->setSpeed(one);
}
