// Scrolling and play at a time, playback control, progress, the end of playback, the list page's notices and
// the speed of the remote playback page.
#include <algorithm>

#include "app/devices/CoveredPage.h"
#include "app/playback/HVLandscapeTools.h"
#include "app/playback/HVPlayBackViewController.h"
#include "app/playback/PauseCover.h"
#include "app/playback/PlaybackPageKit.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {

using playback::intOf;
using playback::textOf;

using playback::indexPath;

// Splits seconds since midnight into the fields a relay device takes: 45296 gives hour 12, minute
// 34 and second 56. Nothing is clamped here, so the caller has to pass a time within one day;
// 86400 would come out as hour 24.
Json::Value whenOf(int y, int mo, int d, long secs) {
  Json::Value when(Json::objectValue);
  when["year"] = y;
  when["month"] = mo;
  when["day"] = d;
  when["hour"] = static_cast<int>(secs / 3600);
  when["minute"] = static_cast<int>(secs / 60 % 60);
  when["second"] = static_cast<int>(secs % 60);
  return when;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Scrolling and play at a time.

void HVPlayBackViewController::scrollViewDidScroll(UIScrollView& sv) {
  if (timeLine && &sv == timeLine.get()) {
    // The largest offset the line can scroll to is its content width less the visible width. A
    // range of zero or less is replaced by 1 before it is handed on.
    const double range = sv.contentSize().width - width;
    timeStr = playback::axisTimeAt(sv.contentOffset().x, range > 0 ? range : 1);
    if (timeLabel) timeLabel->setText(dateStr + " " + timeStr);
  } else if (timeAxisView && &sv == timeAxisView.get()) {
    const double range = sv.contentSize().width - sv.bounds().size.width;
    const std::string t = playback::axisTimeAt(sv.contentOffset().x, range);
    // Progress reports also update the axis, so its scroll position counts as a chosen time only
    // while the user holds it. Outside a drag, timeStr keeps coming from the progress handler
    // instead of from the axis.
    if (isAccurateScrolling) {
      timeStr = t;
      if (timeAccuratePlaybackLable) timeAccuratePlaybackLable->setText(t);
    }
  }
}

void HVPlayBackViewController::scrollViewWillBeginDragging(UIScrollView& sv) {
  // Both values record where the drag began, so they have to be taken before scrolling rewrites
  // timeStr and the label. playAtTime later compares lastPlayAtTime with the file under the chosen
  // time, and the end of the drag compares firstTimeString with the time then shown.
  lastPlayAtTime = playback::fileNameAt(playBackListArray, timeStr);
  firstTimeString = timeAccuratePlaybackLable ? timeAccuratePlaybackLable->text() : timeStr;
  // From here on handleProgress and handleRelayProgress leave the label and the axis alone.
  // Without this hold, progress of the recording still playing would pull the axis back under the
  // finger.
  isAccurateScrolling = true;
  if (noPlayBacklist) {
    sv.setContentSize(CGSizeMake(0, 0));
    toast("playback_nofile");
  }
}

void HVPlayBackViewController::scrollViewDidEndDraggingWillDecelerate(UIScrollView& sv, bool decelerate) {
  if (&sv != timeLine.get() && &sv != timeAxisView.get()) return;
  if (decelerate) playback::stopGlideWhereLifted(sv, timeLine, timeAxisView);
  // A second drag within the second postpones the send: only the last position is played.
  schedulePlayAtTime(1000);
  const std::string now = timeAccuratePlaybackLable ? timeAccuratePlaybackLable->text() : timeStr;
  const int a = playback::containFileListTime(playBackListArray, firstTimeString);
  const int b = playback::containFileListTime(playBackListArray, now);
  cancelScrollingReset();
  // Both ends of the drag gave the same result, and 1000 does not count as a match. The hold is
  // released two seconds from now, and isAfterTime tells playAtTime not to schedule that release
  // again: a send one second after the lift could otherwise move the release from second two to
  // second three.
  if (a == b && a != 1000) {
    scheduleScrollingReset(2000);
    isAfterTime = true;
  } else {
    isAfterTime = false;
  }
}

void HVPlayBackViewController::scrollViewDidEndDecelerating(UIScrollView& sv) {
  if (&sv != timeLine.get() && &sv != timeAxisView.get()) return;
  // The axis has come to rest, so its time is played at once. The send scheduled when the finger
  // lifted is dropped first, or the same position would go to the device twice.
  cancelPlayAtTime();
  playAtTime();
}

std::shared_ptr<UIView> HVPlayBackViewController::viewForZoomingInScrollView(UIScrollView& sv) {
  if (!showView || !showView->videoBackView || &sv != showView->videoBackView.get()) return nullptr;
  // A still picture gets a maximum scale of 1, so a pinch does nothing while paused. The limit is
  // worked out again at each request, whatever the pause code last set.
  const bool paused = playback::pictureStill(isAccuratePlayback, playOrPauseBtn, btnPause);
  showView->videoBackView->maximumZoomScale = paused ? 1 : 3;
  return showView->videoView;
}

void HVPlayBackViewController::schedulePlayAtTime(int64_t ms) {
  // Each call takes a new number, and a timer acts only if its number is still the newest. If one
  // drag ends at 0 ms and another at 600 ms, the first timer finds a newer number at 1000 ms and
  // does nothing, and the second plays at 1600 ms.
  const unsigned gen = ++playAtTimeGeneration_;
  afterMs(ms, [gen](HVPlayBackViewController& s) {
    if (s.playAtTimeGeneration_ == gen) s.startUnlessCovered([](HVPlayBackViewController& st) { st.playAtTime(); });
  });
}

void HVPlayBackViewController::scheduleScrollingReset(int64_t ms) {
  // The same numbering with its own counter, so a later request replaces an earlier one. In
  // playAtTime a 4000 ms release for a time outside the list thus overrides the 2000 ms one
  // scheduled just before it.
  const unsigned gen = ++scrollingGeneration_;
  afterMs(ms, [gen](HVPlayBackViewController& s) {
    if (s.scrollingGeneration_ == gen) s.isAccurateScrolling = false;
  });
}

// Plays timeStr in one of three ways: a relay device skips or opens at that time, the accurate
// page sends a seek or play command, and the file page picks a list entry and plays it. Recording
// and sound on the file page are ended first. An empty list stops the method after the time has
// been remembered for the next comparison.
void HVPlayBackViewController::playAtTime() {
  if (!isAfterTime) {
    // The chosen time is compared with the one played last, or with the label on the first call,
    // when nothing has been played yet.
    const std::string other =
        playAtTimeStringSet ? playAtTimeString : (timeAccuratePlaybackLable ? timeAccuratePlaybackLable->text() : "");
    const int a = playback::containFileListTime(playBackListArray, timeStr);
    const int b = playback::containFileListTime(playBackListArray, other);
    if (a == b && a != 1000) scheduleScrollingReset(2000);
  }
  playAtTimeString = timeStr;
  playAtTimeStringSet = true;
  if (playBackListArray.empty()) return;
  if (!isAccuratePlayback) {
    if (btnRecVideo && btnRecVideo->isSelected()) {
      // recordVideo is called only while the button is selected, so a jump ends a running
      // recording and does not begin one.
      isNotOnlyClickRecord = true;
      recordVideo(btnRecVideo);
    }
    if (btnTalk && btnTalk->isSelected()) {
      clickAudioListeningStaus(false);
      btnTalk->setSelected(false);
    }
  }
  const long t = playback::hhmmssOf(timeStr);
  // Times are compared as plain numbers, and the list has to be in order of start for its front
  // and back to be the limits. The upper limit is the start of the last entry, not its end, so a
  // time inside the last recording also counts as out of range.
  const bool outOfRange = t < playback::entryInt(playBackListArray.front(), "start") ||
                          t > playback::entryInt(playBackListArray.back(), "start");
  const int ch = selectLocalChannel;
  if (isSecond) {
    changeRecordBtnStatus(false);
    dismissStatusLable = true;
    if (playOrPauseBtn->isSelected()) playOrPauseBtnClick();
    if (outOfRange) scheduleScrollingReset(4000);
    const Json::Value when = vodPostData(timeStr);
    // Copied before the send, so the choice rests on the state at the time of the request.
    // Skipping needs a stream that is open; with none playing, the device has to open one at that
    // time.
    const bool playing = isPlaying;
    sendAsync([ch, when, playing](HVPlayBackDevice& d) {
      if (playing)
        d.vodSkip(ch, when);
      else
        d.vodOpen(ch, when);
    });
    return;
  }
  setStatus("connectResultInfo_buffer");
  // While this is false, reports still arriving from the old position neither clear the buffering
  // text nor overwrite timeStr and the label with the old time. State 100, the start of playback,
  // sets it back to true.
  dismissStatusLable = false;
  if (isAccuratePlayback) {
    if (playOrPauseBtn->isSelected()) playOrPauseBtnClick();
    // After the end of playback there is nothing to seek in, so the device is told to play again.
    // The command text is built with the same flag that picks the call, and the two have to agree.
    // An empty command is not sent.
    const bool play = isPlayEnd;
    const std::string cmd = commandAt(play, timeStr);
    if (!cmd.empty()) {
      sendAsync([ch, cmd, play](HVPlayBackDevice& d) {
        if (play)
          d.play(ch, cmd);
        else
          d.seek(ch, cmd);
      });
    }
    if (outOfRange) isAccurateScrolling = false;
    // The jump stays within the file where the drag began, so the hold is given back after a
    // second. For a jump to another file, remoteplaybackState ends the hold when a state other
    // than 102 arrives.
    if (playback::fileNameAt(playBackListArray, timeStr) == lastPlayAtTime)
      afterMs(1000, [](HVPlayBackViewController& s) { s.isAccurateScrolling = false; });
    return;
  }
  // File mode: the last entry that starts no later than the time.
  size_t index = playBackListArray.size() - 1;
  const std::string firstTime = playback::entryTime(playBackListArray.front());
  // Plain string order equals time order only because the times are zero-padded. A time before the
  // first recording shows the no-file message, and the first entry is then still chosen.
  if (timeStr < firstTime) {
    runOnMain([](HVPlayBackViewController& s) {
      ProgressHUD::dismiss();
      s.toast("playback_nofile");
      if (s.showView) s.showView->changeConnectionStatue(13);
      s.statusText = s.text("playback_nofile");
      s.placePauseImage();
    });
    index = 0;
  } else {
    // Later matches overwrite earlier ones. With entries at 08:00:00, 09:30:00 and 11:00:00, a
    // time of 10:15:00 ends on index 1.
    for (size_t i = 0; i < playBackListArray.size(); ++i)
      if (playback::entryTime(playBackListArray[i]) <= timeStr) index = i;
  }
  selectIndex = static_cast<long>(index);
  // The file is played from its beginning: playBackVideoWithIndex sets timeStr back to the entry's
  // start, so the exact time chosen within the file is not kept.
  playBackVideoWithIndex(index);
}

// ---------------------------------------------------------------------------------------------------------------
// Playback control, progress and end.

int HVPlayBackViewController::speedCode() const { return relaySpeedCode(playBackSpeed); }

// Slow speeds become negative divisors and the others their whole number: 0.25 gives -4, 0.5 gives
// -2 and 4 gives 4. The exact comparisons work because both fractions are exact in binary. Any
// other fraction below 1 would be cut to 0, which is the value playBackVideoPauseClick sends to
// pause.
int HVPlayBackViewController::relaySpeedCode(float speed) {
  if (speed == 0.25f) return -4;
  if (speed == 0.5f) return -2;
  return static_cast<int>(speed);
}

// Gives the speed as a power of two: 4 is halved twice and gives 2, 1 gives 0, and 0.25 is doubled
// twice and gives -2. The limit of -8 ends the loop for a speed of 0, which doubling would never
// bring up to 1.
int HVPlayBackViewController::classicSpeedCode(float speed) {
  int code = 0;
  if (speed >= 1) {
    for (float s = speed; s >= 2; s /= 2) ++code;
  } else {
    for (float s = speed; s < 1 && code > -8; s *= 2) --code;
  }
  return code;
}

std::string HVPlayBackViewController::speedName(float speed) const {
  if (speed < 1) return speed == 0.25f ? "0.25X" : "0.5X";
  if (speed == 1) return text("AccuratePlayback_speedPlay_zero");
  return std::to_string(static_cast<int>(speed)) + "X";
}

void HVPlayBackViewController::showOrHiddenPalyOrPauseBtn() {
  auto full = toolButton(670);
  const bool land = full && full->isSelected();
  // In landscape a tap with the speed chooser open only closes the chooser; the controls keep
  // their state until the next tap.
  if (speedPlaySettingView && speedPlaySettingView->isShow && land) {
    playback::slideSpeedChooserOut(speedPlaySettingView, landToolBottomView, height, width);
    return;
  }
  if (!playOrPauseBtn) return;
  if (playOrPauseBtn->isHidden()) {
    playOrPauseBtn->setHidden(false);
    playback::placePauseCover(playOrPauseBtn, showView);
    if (showView) showView->bringSubviewToFront(playOrPauseBtn);
    // An unselected button means the picture is running, so the button goes away after three
    // seconds. While paused it stays, as it is the way to resume. Taking a new number makes a
    // timer left from an earlier showing do nothing, so it cannot hide the button early.
    if (!playOrPauseBtn->isSelected()) {
      const unsigned gen = ++hideGeneration_;
      afterMs(3000, [gen](HVPlayBackViewController& s) {
        if (s.hideGeneration_ == gen) s.hidePlayOrPauseBtn();
      });
    }
    if (land) hiddenOperationView(false);
  } else {
    playOrPauseBtn->setHidden(true);
    if (land) hiddenOperationView(true);
  }
}

void HVPlayBackViewController::hidePlayOrPauseBtn() {
  if (playOrPauseBtn) playOrPauseBtn->setHidden(true);
}

void HVPlayBackViewController::showviewTap() {
  if (!btnFullScreen || !btnFullScreen->isSelected()) return;
  for (auto& v : std::initializer_list<std::shared_ptr<UIView>>{sliderPlay, toolView, landscapeTopView, topView})
    if (v) v->setHidden(!v->isHidden());
}

// Toggles pause on the file page, where a selected btnPause means paused. Other methods call it
// too, after checking the button to know which way it will go. It returns without toggling when
// nothing plays or playback has ended, so a caller cannot count on the button having changed.
void HVPlayBackViewController::pausePlay() {
  if (!btnPause) return;
  if (noPlayBacklist) {
    if (pauseImage) pauseImage->setHidden(false);
    placePauseImage();
    ProgressHUD::dismiss();
    toast("playback_nofile");
    btnPause->setSelected(true);
    return;
  }
  // This has to come before the isPlaying check, which would swallow the tap while nothing is
  // playing yet.
  if (resumeHeldStart()) return;
  if (!isPlaying) return;
  if (isPlayEnd) {
    if (pauseImage) pauseImage->setHidden(true);
    return;
  }
  if (btnRecVideo && btnRecVideo->isSelected()) {
    isNotOnlyClickRecord = true;
    recordVideo(btnRecVideo);
  }
  btnPause->setSelected(!btnPause->isSelected());
  // Lets handleProgress send the pause once more if data still arrives under the pause image on a
  // device whose constyleValue is 1.
  isClickPauseButton = true;
  auto back = showView ? showView->videoBackView : nullptr;
  if (btnPause->isSelected()) {
    if (pauseImage) {
      pauseImage->setTitle(text("goon_playing"), UIControlStateNormal);
      pauseImage->setHidden(false);
      setStatus("");
      placePauseImage();
      if (superShowView) superShowView->bringSubviewToFront(pauseImage);
    }
    playBackVideoPauseClick();
    if (back) {
      back->scrollEnabled = false;
      back->setZoomScale(1);
      back->maximumZoomScale = 1;
    }
    if (btnTalk && btnTalk->isSelected()) {
      btnTalk->setSelected(false);
      playBackVideoChangeMonitor(false);
    }
    return;
  }
  if (pauseImage) pauseImage->setHidden(true);
  if (btnTalk && btnTalk->isSelected()) playBackVideoChangeMonitor(true);
  setStatus("connectResultInfo_buffer");
  // Playback was stopped from outside through getNotification, so there is nothing to continue and
  // the file is started again. The lower limit of 0 matters because a negative selectIndex cast to
  // size_t would become a huge index.
  if (stopPlayBack) {
    stopPlayBack = false;
    playBackVideoWithIndex(static_cast<size_t>(std::max(0L, selectIndex)));
  }
  if (back) {
    back->scrollEnabled = true;
    back->setZoomScale(1);
    back->maximumZoomScale = 3;
  }
  playBackVideoGoonClick();
}

void HVPlayBackViewController::goonPlay() {
  if (noPlayBacklist) {
    if (pauseImage) pauseImage->setHidden(false);
    placePauseImage();
    ProgressHUD::dismiss();
    toast("playback_nofile");
    if (btnPause) btnPause->setSelected(true);
    return;
  }
  pausePlay();
}

// Pause toggle of the accurate page, used both for taps and by the page itself. A selected button
// means paused, so callers test it first to get a resume or a pause. It leaves the button as it is
// when isPlaying is false or isPlayEnd is true; callers that need the toggle must set those flags
// beforehand.
void HVPlayBackViewController::playOrPauseBtnClick() {
  if (!playOrPauseBtn) return;
  if (noPlayBacklist) {
    playOrPauseBtn->setHidden(false);
    ProgressHUD::dismiss();
    toast("playback_nofile");
    playOrPauseBtn->setSelected(true);
    return;
  }
  if (resumeHeldStart()) return;
  if (!isPlaying) return;
  if (isPlayEnd) {
    playOrPauseBtn->setHidden(true);
    if (pauseImage) pauseImage->setHidden(true);
    return;
  }
  for (long tag : {669L, 779L}) {
    if (auto r = toolButton(tag); r && r->isSelected()) {
      isNotOnlyClickRecord = true;
      recordVideo(r);
    }
  }
  playOrPauseBtn->setSelected(!playOrPauseBtn->isSelected());
  isClickPauseButton = true;
  auto back = showView ? showView->videoBackView : nullptr;
  if (playOrPauseBtn->isSelected()) {
    // Cancels the pending three-second hide; otherwise the button would vanish just after a pause
    // and leave no visible way to resume.
    ++hideGeneration_;
    playOrPauseBtn->setImage(UIImage::imageNamed("playback_playOrPause_play_n_image"), UIControlStateNormal);
    playOrPauseBtn->setImage(UIImage::imageNamed("playback_playOrPause_play_p_image"), UIControlStateHighlighted);
    setStatus("");
    if (showView) showView->bringSubviewToFront(playOrPauseBtn);
    playBackVideoPauseClick();
    if (back) {
      back->scrollEnabled = false;
      back->setZoomScale(1);
      back->maximumZoomScale = 1;
    }
    for (long tag : {666L, 777L}) {
      if (auto s = toolButton(tag); s && s->isSelected()) {
        s->setSelected(false);
        playBackVideoChangeMonitor(false);
      }
    }
    return;
  }
  playOrPauseBtn->setImage(UIImage::imageNamed("playback_playOrPause_pause_n_image"), UIControlStateNormal);
  playOrPauseBtn->setImage(UIImage::imageNamed("playback_playOrPause_pause_p_image"), UIControlStateHighlighted);
  // Playback runs again, so a fresh three seconds begin. Timers from before the pause hold older
  // numbers and do nothing.
  const unsigned gen = ++hideGeneration_;
  afterMs(3000, [gen](HVPlayBackViewController& s) {
    if (s.hideGeneration_ == gen) s.hidePlayOrPauseBtn();
  });
  if (pauseImage) pauseImage->setHidden(true);
  for (long tag : {666L, 777L})
    if (auto s = toolButton(tag); s && s->isSelected()) playBackVideoChangeMonitor(true);
  setStatus("connectResultInfo_buffer");
  if (stopPlayBack) {
    stopPlayBack = false;
    const std::string cmd = commandAt(false, timeStr);
    const int ch = selectLocalChannel;
    if (!cmd.empty()) sendAsync([ch, cmd](HVPlayBackDevice& d) { d.play(ch, cmd); });
  }
  if (back) {
    back->scrollEnabled = true;
    back->setZoomScale(1);
    back->maximumZoomScale = 3;
  }
  playBackVideoGoonClick();
}

// A relay device is paused by setting its speed to 0, while the others take a command of their
// own. playBackVideoGoonClick undoes each in the matching way.
void HVPlayBackViewController::playBackVideoPauseClick() {
  const int ch = selectLocalChannel;
  if (isSecond)
    sendAsync([ch](HVPlayBackDevice& d) { d.vodSpeed(ch, 0); });
  else
    sendAsync([ch](HVPlayBackDevice& d) { d.command(ch, 55); });
}

void HVPlayBackViewController::playBackVideoGoonClick() {
  if (btnPause) btnPause->setSelected(false);
  const int ch = selectLocalChannel;
  if (isSecond) {
    // The chosen speed is sent again because the pause replaced it with 0. A page at 4X therefore
    // resumes with 4, not with normal speed.
    const int code = speedCode();
    sendAsync([ch, code](HVPlayBackDevice& d) { d.vodSpeed(ch, code); });
    return;
  }
  // A channel lost during the pause cannot continue, so the page connects again instead of sending
  // a command to it.
  if (device_->channelConnected(ch, deviceInfoModel->deviceGuid))
    sendAsync([ch](HVPlayBackDevice& d) { d.command(ch, 56); });
  else
    connetDevice();
}

void HVPlayBackViewController::playBackVideoChangeMonitor(bool on) {
  const int ch = selectLocalChannel;
  sendAsync([ch, on](HVPlayBackDevice& d) { d.remoteOperation(ch, 3, on ? 1 : 0); });
}

void HVPlayBackViewController::playBackVideoEndClick() {
  const int ch = selectLocalChannel;
  const bool relay = isSecond, accurate = isAccuratePlayback;
  sendAsync([ch, relay, accurate](HVPlayBackDevice& d) {
    if (relay)
      d.vodClose(ch);
    else
      d.command(ch, accurate ? 61 : 54);
    d.command(ch, 50);
  });
  // The end is handled right away, without waiting for the device to report it. If the page is
  // being left, this is also what reaches finishLeaving.
  handleState(102);
}

void HVPlayBackViewController::playBackVideoWithIndex(size_t index) {
  if (index >= playBackListArray.size()) return;
  selectedIndexPlayBack = index;
  // A copy, not a reference: the delayed start below uses it 200 ms later, when the list may have
  // been replaced.
  const auto entry = playBackListArray[index];
  timeStr = playback::entryTime(entry);
  if (timeLine) {
    const long secs = std::max(0L, playback::secondsOf(timeStr));
    // The line is 1200 points for 86400 seconds, so 12:00:00 lands on 600 and one point covers 72
    // seconds. Moving it can run scrollViewDidScroll, which rewrites timeStr from the position, so
    // the entry's exact time is set again afterwards.
    timeLine->setContentOffset(CGPointMake(secs / 86400.0 * 1200, 0));
    timeStr = playback::entryTime(entry);
  }
  if (timeLabel) timeLabel->setText(dateStr + " " + timeStr);
  if (dateLabel) dateLabel->setText(dateStr);
  if (sliderPlay) sliderPlay->setValue(0);
  const int ch = selectLocalChannel;
  // Reads year, month and day by position, so dateStr must have the form yyyy-MM-dd. A part that
  // is not a number becomes 0, but substr throws if the string is shorter than eight characters.
  const int y = std::atoi(dateStr.substr(0, 4).c_str()), m = std::atoi(dateStr.substr(5, 2).c_str()),
            d = std::atoi(dateStr.substr(8, 2).c_str());
  // The running file is stopped first and the new one follows 200 ms later, unless another page
  // covers this one by then.
  sendAsync([ch](HVPlayBackDevice& dev) { dev.command(ch, 54); });
  afterMs(200, [ch, entry, y, m, d, index](HVPlayBackViewController& s) {
    s.startUnlessCovered([ch, entry, y, m, d, index](HVPlayBackViewController& st) {
      st.playState = 0;
      st.sendAsync([ch, entry, y, m, d, index](HVPlayBackDevice& dev) {
        dev.playFile(ch, entry, y, m, d, static_cast<int>(index));
      });
    });
  });
}

// Plays the accurate page on from `secs` into `day` ("yyyy-MM-dd"): with `isSecond` the device skips or opens there;
// otherwise its playback stops and, 200 ms on, plays or seeks there unless another page covers it.
void HVPlayBackViewController::playAccurateAt(const std::string& day, long secs) {
  // An empty day or a negative time is ignored. Any other day has to be a full date, since stoi
  // throws on text that does not begin with a number.
  if (day.empty() || secs < 0) return;
  const int y = std::stoi(day.substr(0, 4)), mo = std::stoi(day.substr(5, 2)), d = std::stoi(day.substr(8, 2));
  const int ch = selectLocalChannel;
  if (isSecond) {
    playState = 0;
    const Json::Value when = whenOf(y, mo, d, secs);
    const bool playing = isPlaying;
    sendAsync([ch, when, playing](HVPlayBackDevice& dev) {
      if (playing)
        dev.vodSkip(ch, when);
      else
        dev.vodOpen(ch, when);
    });
    return;
  }
  const int h = static_cast<int>(secs / 3600), mi = static_cast<int>(secs / 60 % 60), se = static_cast<int>(secs % 60);
  sendAsync([ch](HVPlayBackDevice& dev) { dev.command(ch, 61); });
  afterMs(200, [ch, y, mo, d, h, mi, se](HVPlayBackViewController& page) {
    page.startUnlessCovered([ch, y, mo, d, h, mi, se](HVPlayBackViewController& st) {
      st.playState = 0;
      // Read when the delay is over, not when the jump was asked for, so an end of playback
      // reported in between still leads to play instead of seek. The flag is cleared only when
      // playback starts anew.
      const bool play = st.isPlayEnd;
      const std::string cmd = playback::accurateCommandJson(play, y, mo, d, h, mi, se);
      if (play) st.isPlayEnd = false;
      st.sendAsync([ch, cmd, play](HVPlayBackDevice& dev) {
        if (play)
          dev.play(ch, cmd);
        else
          dev.seek(ch, cmd);
      });
    });
  });
}

void HVPlayBackViewController::playAlarmVideo(size_t index) {
  // An alarm row that went with a reloaded list is ignored.
  if (index >= playBackAlarmListArray.size()) {
    toast("playback_nofile");
    return;
  }
  const auto alarm = playBackAlarmListArray[index];
  stopRecordingAndSound();
  setStatus("connectResultInfo_buffer");
  // Finds the list entry of the same file to mark it as selected. Without a match the first entry
  // is marked, and among duplicates the last one wins. What is played does not depend on this: day
  // and time come from the alarm itself.
  size_t found = 0;
  for (size_t i = 0; i < playBackListArray.size(); ++i)
    if (textOf(playBackListArray[i], "file") == textOf(alarm, "file")) found = i;
  selectedIndexPlayBack = found;
  selectIndex = static_cast<long>(found);
  if (playOrPauseBtn->isSelected()) {
    // Hidden before the click because resuming hides the button only after three seconds.
    playOrPauseBtn->setHidden(true);
    playOrPauseBtnClick();
  }
  const std::string day = playback::dayOfDate(textOf(alarm, "date"));
  const std::string time = playback::timeOfStart(textOf(alarm, "start"));
  const long s = playback::secondsOf(time);
  playAccurateAt(day, s);
}

void HVPlayBackViewController::seekTo(int frame) {
  const int ch = selectLocalChannel;
  sendAsync([ch, frame](HVPlayBackDevice& d) { d.seekFrame(ch, frame); });
}

void HVPlayBackViewController::RePlayShowViewPlaybaackVideo() {
  if (noPlayBacklist) {
    ProgressHUD::dismiss();
    toast("playback_nofile");
    return;
  }
  if (playBackListArray.empty()) return;
  setStatus("connectResultInfo_buffer");
  timeStr = playback::timeOfStart(textOf(playBackListArray.front(), "start"));
  const int ch = selectLocalChannel;
  if (isSecond) {
    // Fixed before the delay, so a change of timeStr during the 200 ms between closing and opening
    // cannot move the replay away from the first recording.
    const Json::Value when = vodPostData(timeStr);
    sendAsync([ch](HVPlayBackDevice& d) { d.vodClose(ch); });
    afterMs(200, [ch, when](HVPlayBackViewController& s) {
      s.startUnlessCovered([ch, when](HVPlayBackViewController& st) {
        st.sendAsync([ch, when](HVPlayBackDevice& d) { d.vodOpen(ch, when); });
      });
    });
    return;
  }
  NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(indexPath(0)),
                                                             Json::Value());
}

void HVPlayBackViewController::remoteplaybackState(int state) {
  runOnMain([state](HVPlayBackViewController& s) {
    // A 102 is the end of a playback, not a sign that the new position runs, so the chosen time
    // stays protected from progress until another state arrives.
    if (state != 102) {
      s.cancelScrollingReset();
      s.isAccurateScrolling = false;
    }
    s.handleState(state);
  });
}

// Acts on four states: 103 and 104 show an error, 100 marks playback as started, and 102 marks an
// end; others are ignored. An end on the file page moves on to the next file, while the accurate
// page first decides whether the whole day is over. It touches views, so device reports reach it
// through runOnMain.
void HVPlayBackViewController::handleState(int state) {
  const int ch = selectLocalChannel;
  if (state == 103 || state == 104) {
    ProgressHUD::dismiss();
    toast("playbackerror");
    setSingleStatus("playbackerror");
    if (btnPause && btnPause->isSelected() && pauseImage) pauseImage->setHidden(true);
    return;
  }
  if (state == 100) {
    device_->addPlayBackView(ch);
    isPlaying = true;
    dismissStatusLable = true;
    if (isAccuratePlayback) {
      changeRecordBtnStatus(false);
      if (playOrPauseBtn && playOrPauseBtn->isSelected()) {
        // Cleared before the click, and isPlaying is set above, because playOrPauseBtnClick
        // returns before toggling if playback counts as ended or not running.
        isPlayEnd = false;
        playOrPauseBtnClick();
      }
    } else if (btnPause && btnPause->isSelected()) {
      isPlayEnd = false;
      pausePlay();
    }
    // The end of playback removes and drops the image, so a new start has to build it again.
    if (!pauseImage) initPauseImage();
    return;
  }
  if (state != 102) return;
  // The pages it pops back over are its own; a call screen rung over the playback (which plays on under it and
  // ends there) stays in front.
  if (auto nav = navigationController();
      nav && !isAccuratePlayback && nav->topViewController().get() != this && !coveredpage::underCall(*this))
    nav->popToViewController(self(), false);
  if (isBack) {
    finishLeaving();
    return;
  }
  if (!isAccuratePlayback) {
    if (sliderPlay) sliderPlay->setValue(sliderPlay->maximumValue);
    // Adding 1 to the index instead of taking 1 from the size keeps an empty list from wrapping
    // around. With three files, the end of index 1 starts index 2, and the end of index 2 ends
    // playback.
    if (selectedIndexPlayBack + 1 < playBackListArray.size()) {
      // Pausing here also ends a running recording. The button stays selected until the next file
      // reports state 100, which calls pausePlay again to resume.
      if (btnPause && !btnPause->isSelected()) pausePlay();
      if (pauseImage) pauseImage->setHidden(true);
      setStatus("connectResultInfo_buffer");
      if (btnTalk && btnTalk->isSelected()) {
        clickAudioListeningStaus(false);
        btnTalk->setSelected(false);
      }
      playBackVideoWithIndex(selectedIndexPlayBack + 1);
      return;
    }
    isPlayEnd = true;
    if (btnPause && !btnPause->isSelected() && btnTalk && btnTalk->isSelected()) monitor(btnTalk);
    if (pauseImage) {
      pauseImage->removeFromSuperview();
      pauseImage.reset();
    }
    if (btnRecVideo && btnRecVideo->isSelected()) {
      isNotOnlyClickRecord = true;
      recordVideo(btnRecVideo);
    }
    isPlaying = false;
    if (btnPause) btnPause->setSelected(true);
    setSingleStatus("connectResultInfo_14");
    resetSpeed();
    return;
  }
  const long labelTime = playback::hhmmssOf(timeAccuratePlaybackLable ? timeAccuratePlaybackLable->text() : timeStr);
  // The accurate page has reached its end when the label shows the end of the last entry or
  // 23:59:59. If the last entry ends at 183000, a label of 18:30:00 counts. For an empty list, -2
  // is a value no clock time can have.
  const long lastEnd = playBackListArray.empty() ? -2 : playback::entryInt(playBackListArray.back(), "end");
  if (labelTime == lastEnd || labelTime == 235959) {
    isPlayEnd = true;
    if (!playOrPauseBtn->isSelected())
      for (long tag : {666L, 777L})
        if (auto s = toolButton(tag); s && s->isSelected()) monitor(s);
    if (pauseImage) {
      pauseImage->removeFromSuperview();
      pauseImage.reset();
    }
    playOrPauseBtn->setHidden(true);
    // isPlayEnd is already true, so a click that gets as far as that check only hides the button
    // and the pause image and sends no resume.
    if (playOrPauseBtn->isSelected()) playOrPauseBtnClick();
    for (long tag : {669L, 779L}) {
      if (auto r = toolButton(tag); r && r->isSelected()) {
        isNotOnlyClickRecord = true;
        recordVideo(r);
      }
    }
    isPlaying = false;
    if (!isSecond) {
      // Shown again as paused, after being hidden above, so the viewer has a button on the picture
      // once playback is over.
      playOrPauseBtn->setHidden(false);
      playOrPauseBtn->setSelected(true);
    }
    setSingleStatus("connectResultInfo_14");
    resetSpeed();
    return;
  }
  if (isSecond && playOrPauseBtn->isSelected()) {
    // Paused at a recording's end, a relay device's playback is over all the same (the library closed its
    // stream): a time chosen after it must open playback again, not skip within one that is gone, which the
    // device never answers and leaves the page buffering.
    isPlaying = false;
  } else if (!playOrPauseBtn->isSelected()) {
    if (isSecond) {
      isPlaying = false;
      setSingleStatus("connectResultInfo_14");
      resetSpeed();
    } else {
      playOrPauseBtnClick();
      if (pauseImage) pauseImage->setHidden(true);
      setStatus("connectResultInfo_buffer");
    }
  }
  runOnMain([](HVPlayBackViewController& s) {
    for (long tag : {666L, 777L}) {
      if (auto b = s.toolButton(tag); b && b->isSelected()) {
        s.clickAudioListeningStaus(false);
        b->setSelected(false);
      }
    }
    for (long tag : {669L, 779L}) {
      if (auto r = s.toolButton(tag); r && r->isSelected()) {
        s.isNotOnlyClickRecord = true;
        s.recordVideo(r);
      }
    }
  });
  // Set only after the click above, which would otherwise return without pausing. The next jump
  // then uses play instead of seek.
  isPlayEnd = true;
  if (!isSecond)
    NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(indexPath(0)),
                                                               Json::Value());
}

void HVPlayBackViewController::getNotification(const Json::Value& path, bool stop) {
  if (path.isObject()) {
    const Json::Value& row = safe::objectForKey(path, "row");
    // A missing or non-integer row becomes -1, which playIndex ignores.
    playIndex(row.isIntegral() ? safe::integer<int>(row).value_or(-1) : -1);
  }
  // Remembers that playback was stopped from outside. The buttons below are set to paused
  // directly, without a click, so no pause is sent; the next resume sees this flag and starts
  // playback again.
  stopPlayBack = stop;
  if (!stop) return;
  if (isAccuratePlayback) {
    if (playOrPauseBtn && !playOrPauseBtn->isSelected() && !isSecond) {
      if (showView) showView->LSProgressHUDHidden();
      playOrPauseBtn->setHidden(false);
      playOrPauseBtn->setSelected(true);
    }
  } else if (btnPause && !btnPause->isSelected()) {
    if (showView) showView->LSProgressHUDHidden();
    if (pauseImage) pauseImage->setHidden(false);
    placePauseImage();
    btnPause->setSelected(true);
  }
}

void HVPlayBackViewController::downloadStopIsAccuratePlayback() {
  if (!isAccuratePlayback || isSecond || !playOrPauseBtn || playOrPauseBtn->isSelected()) return;
  playOrPauseBtn->setHidden(false);
  playOrPauseBtnClick();
}

void HVPlayBackViewController::playIndex(long row) {
  // A row of a list that has changed since it was shown is ignored rather than read past the end.
  if (row < 0 || static_cast<size_t>(row) >= playBackListArray.size()) return;
  if (pauseImage) {
    pauseImage->setHidden(true);
    if (btnPause) btnPause->setSelected(false);
  }
  if (!isSecond) {
    setStatus("connectResultInfo_buffer");
    dismissStatusLable = false;
  }
  if (isAccuratePlayback) {
    if (auto s = toolButton(666); s && s->isSelected()) {
      clickAudioListeningStaus(false);
      s->setSelected(false);
    }
    if (auto r = toolButton(669); r && r->isSelected()) {
      isNotOnlyClickRecord = true;
      recordVideo(r);
    }
  } else if (btnTalk && btnTalk->isSelected()) {
    clickAudioListeningStaus(false);
    btnTalk->setSelected(false);
  }
  // Both indexes have to move together: the end of a file goes on from selectedIndexPlayBack,
  // while a resume after a stop restarts selectIndex.
  selectedIndexPlayBack = static_cast<size_t>(row);
  selectIndex = row;
  if (!isAccuratePlayback) {
    playBackVideoWithIndex(static_cast<size_t>(row));
    return;
  }
  const auto& entry = playBackListArray[static_cast<size_t>(row)];
  const std::string day = playback::dayOfDate(textOf(entry, "date"));
  const std::string time = playback::timeOfStart(textOf(entry, "start"));
  const long secs = playback::secondsOf(time);
  if (playOrPauseBtn->isSelected()) {
    playOrPauseBtn->setHidden(true);
    playOrPauseBtnClick();
  }
  playAccurateAt(day, secs);
}

void HVPlayBackViewController::playBackvideoDataCallBackMath(int, int number) {
  runOnMain([number](HVPlayBackViewController& s) { s.handleProgress(number); });
}

// The meaning of n depends on the page. For the file page it is the slider's maximum, and each
// call moves the slider on by one; for the accurate page it is a time of day that progressText
// turns into text.
void HVPlayBackViewController::handleProgress(long long n) {
  isPlaying = true;
  if (showView && showView->videoView) showView->videoView->setHidden(false);
  std::string guid = deviceInfoModel->deviceGuid;
  std::transform(guid.begin(), guid.end(), guid.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  // The slider is moved at one of two places, depending on this test. Devices in this group move
  // it only on the file page, further down; the others move it here on both pages.
  const bool catFamily = (!guid.empty() && guid[0] == 'C') || deviceInfoModel->constyleValue() == 1;
  if (sliderPlay && !catFamily) {
    sliderPlay->maximumValue = static_cast<double>(n);
    sliderPlay->setValue(sliderPlay->value() + 1);
  }
  // Data is arriving, so a later resume must continue this playback instead of starting it again.
  stopPlayBack = false;
  if (n > 0) {
    connectStatus = 1;
    if (isFromHome && btnFullScreen && btnFullScreen->isSelected() && superShowView &&
        ((UIScreen::mainScreen().currentMode().size.width == 640 &&
          UIScreen::mainScreen().currentMode().size.height == 960) ||
         UIDevice::currentDevice().model().find("iPad") != std::string::npos))
      superShowView->setFrame(CGRectMake(0, 0, height, width));
    if (showView && showView->videoBackView) showView->videoBackView->maximumZoomScale = 3;
    if (dismissStatusLable) setStatus("");
  }
  if (!isAccuratePlayback) {
    if (sliderPlay && catFamily) {
      sliderPlay->maximumValue = static_cast<double>(n);
      sliderPlay->setValue(sliderPlay->value() + 1);
    }
    // The device still sends data although the page shows a pause, so the pause is repeated.
    // Clearing the flag limits this to one repeat for each tap.
    if (deviceInfoModel->constyleValue() == 1 && pauseImage && !pauseImage->isHidden() && isClickPauseButton) {
      playBackVideoPauseClick();
      isClickPauseButton = false;
    }
    return;
  }
  if (isAccurateScrolling) return;
  const std::string t = playback::progressText(n);
  if (dismissStatusLable) {
    const std::string shown = playBackListArray.empty() ? "00:00:00" : t;
    timeStr = shown;
    if (timeAccuratePlaybackLable) timeAccuratePlaybackLable->setText(shown);
    if (timeAxisView) timeAxisView->upDateTimeAxisViewLineAndTimeWithTime(shown);
  }
  auto full = toolButton(670);
  if (full && full->isSelected() && !isAccurateLandSliderScrolling && AccurateLandSlider) {
    const long now = playback::hhmmssOf(timeStr);
    for (size_t i = 0; i < playBackListArray.size(); ++i) {
      // The start is included and the end is not, so a moment shared by two entries belongs to the
      // later one: with 100000 to 101500 and 101500 to 103000, 101500 selects the second. In a gap
      // between recordings the previous selection stays.
      if (playback::entryInt(playBackListArray[i], "start") <= now &&
          now < playback::entryInt(playBackListArray[i], "end")) {
        selectedIndexPlayBack = i;
        selectIndex = static_cast<long>(i);
      }
    }
    // An index kept from an earlier, longer list is not read past the end.
    if (selectedIndexPlayBack < playBackListArray.size()) {
      const auto& e = playBackListArray[selectedIndexPlayBack];
      const long start = playback::entryInt(e, "start"), end = playback::entryInt(e, "end");
      AccurateLandSlider->maximumValue = static_cast<double>(std::max(0L, end - start));
      AccurateLandSlider->setValue(static_cast<double>(now - start));
    }
  }
}

void HVPlayBackViewController::VTLGetDeviceVodProgressCallBack(int position) {
  runOnMain([position](HVPlayBackViewController& s) { s.handleRelayProgress(position); });
}

void HVPlayBackViewController::handleRelayProgress(long long n) {
  // A positive position shows that the stream runs, so it also undoes an earlier end. timeStr is
  // not updated here, which is why handleState judges the end by the label when there is one.
  if (n > 0) {
    connectStatus = 1;
    isPlaying = true;
    isPlayEnd = false;
  }
  const std::string t = playback::progressText(n);
  if (!isAccurateScrolling) {
    if (timeAccuratePlaybackLable) timeAccuratePlaybackLable->setText(t);
    if (timeAxisView) timeAxisView->upDateTimeAxisViewLineAndTimeWithTime(t);
  }
  if (n > 0 && dismissStatusLable) setStatus("");
}

void HVPlayBackViewController::shwoAccuratePlaybackDate() {
  if (!hVCalendarView) return;
  if (hVCalendarView->isShow)
    hVCalendarView->hide();
  else
    hVCalendarView->show();
}

void HVPlayBackViewController::accurateLandSlider(float value) {
  // Keeps handleProgress from moving the slider during the jump. Each way out of this method has
  // to clear it, or the slider would stop following playback.
  isAccurateLandSliderScrolling = true;
  if (playBackListArray.empty()) {
    isAccurateLandSliderScrolling = false;
    return;
  }
  const long t = playback::hhmmssOf(timeStr);
  for (size_t i = 0; i < playBackListArray.size(); ++i) {
    if (playback::entryInt(playBackListArray[i], "start") <= t && t < playback::entryInt(playBackListArray[i], "end")) {
      selectedIndexPlayBack = i;
      selectIndex = static_cast<long>(i);
    }
  }
  // An index kept from an earlier, longer list is not read past the end.
  if (selectedIndexPlayBack >= playBackListArray.size()) {
    isAccurateLandSliderScrolling = false;
    return;
  }
  const auto& entry = playBackListArray[selectedIndexPlayBack];
  const long target = playback::addSeconds(playback::entryInt(entry, "start"), static_cast<long>(value),
                                           playback::entryInt(entry, "end"));
  timeStr = playback::progressText(target);
  const bool play = isPlayEnd;
  const std::string cmd = commandAt(play, timeStr);
  const int ch = selectLocalChannel;
  if (!cmd.empty()) {
    sendAsync([ch, cmd, play](HVPlayBackDevice& d) {
      if (play)
        d.play(ch, cmd);
      else
        d.seek(ch, cmd);
    });
  }
  isAccurateLandSliderScrolling = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Speed.

bool HVPlayBackViewController::speedRefused() {
  // Returns true if the speed cannot be changed now, with a message when nothing plays or the
  // picture is paused. A missing chooser also refuses, silently; the callers rely on this and use
  // speedPlaySettingView without a check of their own.
  if (!isPlaying) {
    toast("Operation_video_alert");
    return true;
  }
  if (playOrPauseBtn && playOrPauseBtn->isSelected()) {
    ProgressHUD::dismiss();
    toast("playbackdisenable");
    return true;
  }
  return !speedPlaySettingView;
}

void HVPlayBackViewController::speedPlayViewShowOrHide() {
  if (speedRefused()) return;
  if (speedPlaySettingView->isShow) {
    speedPlaySettingView->removeFromSuperview();
    speedPlaySettingView->isShow = false;
    return;
  }
  view()->addSubview(speedPlaySettingView);
  view()->bringSubviewToFront(speedPlaySettingView);
  speedPlaySettingView->isShow = true;
}

// The landscape chooser slides in from the right edge and back out of it.
void HVPlayBackViewController::speedBtnClick() {
  if (speedRefused()) return;
  if (speedPlaySettingView->isShow)
    playback::slideSpeedChooserOut(speedPlaySettingView, landToolBottomView, height, width);
  else
    playback::slideSpeedChooserIn(speedPlaySettingView, landToolBottomView, view(), height, width, false);
}

void HVPlayBackViewController::hVSpeedPlaySettingViewClick(float speed) {
  // Stored before anything is sent, because a relay resume reads it through speedCode. The two
  // kinds of device take different codes for one speed: 4X is 4 for a relay device and 2 for the
  // others, and 0.5X is -2 and -1.
  playBackSpeed = speed;
  const int ch = selectLocalChannel;
  if (isSecond) {
    const int code = relaySpeedCode(speed);
    sendAsync([ch, code](HVPlayBackDevice& d) { d.vodSpeed(ch, code); });
  } else {
    const int code = classicSpeedCode(speed);
    sendAsync([ch, code](HVPlayBackDevice& d) { d.catPlayback(ch, 1074, code); });
  }
  const std::string name = speedName(speed);
  if (speedPlayLable) speedPlayLable->setText(tv::uikit::fillFirst(text("AccuratePlayback_speedPlay_text"), name, " "));
  if (speedBtn) speedBtn->setTitle(name, UIControlStateNormal);
  if (speedPlaySettingView) {
    speedPlaySettingView->setSpeed(name);
    speedPlaySettingView->removeFromSuperview();
    speedPlaySettingView->isShow = false;
  }
}

// Sets back only the page's own value and its texts; nothing is sent to the device. A later relay
// resume then sends 1.
void HVPlayBackViewController::resetSpeed() {
  playBackSpeed = 1.0f;
  const std::string one = text("AccuratePlayback_speedPlay_zero");
  if (speedPlayLable) speedPlayLable->setText(tv::uikit::fillFirst(text("AccuratePlayback_speedPlay_text"), one, " "));
  if (speedBtn) speedBtn->setTitle(one, UIControlStateNormal);
  if (speedPlaySettingView) speedPlaySettingView->setSpeed(one);
}
