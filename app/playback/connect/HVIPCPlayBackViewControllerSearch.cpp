// The day search of the camera playback page: the record days of a month and the recordings of a day through the
// day search manager, the day choice, and the start of the day's first recording or file.
#include <algorithm>

#include "app/playback/HVPlayBackRecords.h"
#include "app/playback/PlaybackPageKit.h"
#include "app/playback/connect/HVIPCPlayBackViewController.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/picker.h"
#include "platform/uikit/screen.h"

namespace {

using playback::dayText;
using playback::intOf;
using playback::textOf;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Day search.

void HVIPCPlayBackViewController::getVideoDate() {
  auto m = QLIPCPlayBackManager::sharedInstance();
  m->setDelegate(self());
  m->CatStreamDownload = true;
  m->selectLocalChannel = selectLocalChannel;
  m->isAccuratePlayback = isAccuratePlayback;
  m->remotePlayBackQueryDate(NSDate(), selectLocalChannel);
}

void HVIPCPlayBackViewController::playBackSendPlayVideoDate(const NSDate& day) {
  playBackSendPlayVideoDay(static_cast<int>(HVCalendarView::year(day)), static_cast<int>(HVCalendarView::month(day)),
                           static_cast<int>(HVCalendarView::day(day)));
}

void HVIPCPlayBackViewController::playBackSendPlayVideoDay(int year, int month, int day) {
  auto m = QLIPCPlayBackManager::sharedInstance();
  m->setDelegate(self());
  m->CatStreamDownload = true;
  m->selectLocalChannel = selectLocalChannel;
  m->isAccuratePlayback = isAccuratePlayback;
  m->remotePlayBackQueryDay(year, month, day, selectLocalChannel);
}

void HVIPCPlayBackViewController::getVideos(const Json::Value& raw, const IPCItems& videos) {
  runOnMain([raw, videos](HVIPCPlayBackViewController& s) { s.handleVideos(raw, videos); });
}

void HVIPCPlayBackViewController::handleVideos(const Json::Value& raw, const IPCItems& videos) {
  std::vector<std::string> days;
  if (raw.isArray() && playback::isDayListReply(raw, &days)) {
    dateList = days;
    if (hVCalendarView) hVCalendarView->setDateList(dateList);
    return;
  }
  // A day's list that lands once the leave has begun starts nothing: playback started now would outlast the stop
  // the leave waits on, behind its indicator.
  if (isBack) return;
  changeDate = false;
  if (isAccuratePlayback) {
    playBackListArray.clear();
    playBackAlarmListArray.clear();
    for (const auto& e : raw) {
      if (!e.isObject()) continue;
      // Entries drive the axis and the play requests: a start or date that is not all digits is left out.
      if (playback::timeOfStart(textOf(e, "start")).empty() || playback::dayOfDate(textOf(e, "date")).empty()) continue;
      playBackListArray.push_back(e);
      const long type = intOf(e, "type");
      if (type == 77 || type == 73) {
        Json::Value row(Json::objectValue);
        for (const char* k : {"date", "disk", "end", "file", "start", "type"}) row[k] = safe::objectForKey(e, k);
        row["isRead"] = "0";
        row["isPlaying"] = "0";
        playBackAlarmListArray.push_back(row);
      }
    }
  } else {
    playBackItems = videos;
    std::stable_sort(playBackItems.begin(), playBackItems.end(),
                     [](const auto& a, const auto& b) { return a->time < b->time; });
  }
  if (alarmTableview) alarmTableview->reloadData();
  const bool empty = isAccuratePlayback ? playBackListArray.empty() : playBackItems.empty();
  if (empty) {
    emptyRecordList();
    return;
  }
  lockDayControls(false);
  setStatus("connectResultInfo_buffer");
  if (isAccuratePlayback) {
    runOnMain([](HVIPCPlayBackViewController& s) {
      if (!s.isBack) s.startFirstRecord();
    });
    return;
  }
  noPlayBacklist = false;
  selectIndex = 0;
  runOnMain([](HVIPCPlayBackViewController& s) {
    if (!s.isBack) s.playBackVideoWithIndex(0);
  });
}

void HVIPCPlayBackViewController::markNoFiles() {
  if (isAccuratePlayback) {
    playOrPauseBtn->setHidden(false);
    playOrPauseBtn->setSelected(true);
  } else {
    pauseImage->setTitle(text("playback_nofile"), UIControlStateNormal);
    pauseImage->setHidden(false);
    placePauseImage();
    btnPause->setSelected(true);
  }
  noPlayBacklist = true;
  if (sliderPlay) sliderPlay->setValue(0);
}

void HVIPCPlayBackViewController::emptyRecordList() {
  if (auto b = soundButton(); b && b->isSelected()) monitor(b);
  markNoFiles();
  ProgressHUD::dismiss();
  toast("playback_nofile");
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
  lockDayControls(true);
  if (timeLabel) timeLabel->setText(dateStr + " " + timeStr);
  setStatus("");
  isPlayBackError = true;
  if (isAccuratePlayback) {
    timeStr = "00:00:00";
    if (timeAccuratePlaybackLable) timeAccuratePlaybackLable->setText("00:00:00");
    if (timeAxisView) {
      timeAxisView->timeStr = "00:00:00";
      timeAxisView->dataArr.clear();
      timeAxisView->redraw();
    }
  }
}

void HVIPCPlayBackViewController::startFirstRecord() {
  if (playBackListArray.empty()) return;
  const auto& first = playBackListArray.front();
  timeStr = playback::timeOfStart(textOf(first, "start"));
  if (timeAccuratePlaybackLable) timeAccuratePlaybackLable->setText(timeStr);
  if (timeAxisView) {
    timeAxisView->timeStr = timeStr;
    timeAxisView->dataArr = playBackListArray;
    timeAxisView->redraw();
  }
  const std::string cmd = accurateCommand(true, textOf(first, "date"), textOf(first, "start"));
  const int ch = selectLocalChannel;
  if (isAccurateDatePicker) {
    isAccurateScrolling = true;
    // A recording that has run out (or a finished day) leaves nothing to stop: the stop then brings no end report,
    // and the page waited behind "Buffering…" for good. It starts the first recording itself, as with no list.
    if (!noPlayBacklist && !isPlayEnd) {
      // The stopped playback's end report starts the first recording (through "playindex"); a report that does not
      // come within the bound leaves the page to start it.
      sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
      const unsigned choice = dayChoices_;
      afterMs(kStopReportBoundMs, [choice](HVIPCPlayBackViewController& s) {
        if (s.isBack || !s.isAccurateDatePicker || s.dayChoices_ != choice) return;
        s.noPlayBacklist = true;
        s.startFirstRecord();
      });
      return;
    }
    isAccurateDatePicker = false;
  }
  noPlayBacklist = false;
  startPlaybackAfterPause([cmd](HVIPCPlayBackViewController&) { return cmd; });
}

void HVIPCPlayBackViewController::selectDay(const std::string& day) {
  if (day.size() != 10) return;
  const std::string key = day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2);
  if (std::find(dateList.begin(), dateList.end(), key) == dateList.end()) {
    toast("playback_dateerr");
    return;
  }
  dateStr = day.substr(0, 4) + "/" + day.substr(5, 2) + "/" + day.substr(8, 2);
  if (titleDateLable) titleDateLable->setText(dateStr);
  isAccurateDatePicker = true;
  ++dayChoices_;
  playBackListArray.clear();
  playBackAlarmListArray.clear();
  if (alarmTableview) alarmTableview->reloadData();
  // The calendar hides itself once it has told the day: a second hide would put it off screen for good.
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1074, 0); });
  playBackSendPlayVideoDay(std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)), std::stoi(day.substr(8, 2)));
}

void HVIPCPlayBackViewController::datePickerBtnClick(const std::string& date) {
  if (date.size() < 7) return;
  setSoundOff();
  stopRecordingIfAny();
  auto m = QLIPCPlayBackManager::sharedInstance();
  m->setDelegate(self());
  m->CatStreamDownload = true;
  m->selectLocalChannel = selectLocalChannel;
  m->isAccuratePlayback = isAccuratePlayback;
  m->remotePlayBackQueryMonth(std::atoi(date.substr(0, 4).c_str()), std::atoi(date.substr(5, 2).c_str()), 1,
                              selectLocalChannel);
}

void HVIPCPlayBackViewController::selectDate() {
  if (UIDevice::currentDevice().systemMajorVersion() >= 8) {
    dateSelectionVC = std::make_shared<DateSelectionSheet>();
    dateSelectionVC->delegate = std::weak_ptr<DateSelectionSheetDelegate>(self());
    dateSelectionVC->showFrom(self());
    return;
  }
  // The title's line breaks leave room for the picker above the buttons.
  dateActionSheet =
      UIAlertController::alertControllerWithTitle(std::string(11, '\n'), "", UIAlertControllerStyleActionSheet);
  std::weak_ptr<HVIPCPlayBackViewController> weak = self();
  const auto report = [weak](long index) {
    return [weak, index](const std::shared_ptr<UIAlertAction>&) {
      if (auto s = weak.lock()) s->actionSheetClickedButtonAtIndex(index);
    };
  };
  dateActionSheet->addAction(UIAlertAction::actionWithTitle(text("sure"), UIAlertActionStyleDestructive, report(0)));
  dateActionSheet->addAction(UIAlertAction::actionWithTitle(text("cancel"), UIAlertActionStyleCancel, report(1)));
  auto picker = std::make_shared<UIDatePicker>(CGRectMake(0, 0, view()->bounds().size.width, 216));
  picker->setDatePickerMode(UIDatePickerModeDate);
  if (UIDevice::currentDevice().systemMajorVersion() >= 14) picker->preferredDatePickerStyle = UIDatePickerStyleWheels;
  const std::string language = NSUserDefaults::standardUserDefaults().stringForKey("languages");
  if (!language.empty()) picker->setLocale(NSLocale::localeWithLocaleIdentifier(language));
  picker->setTag(101);
  dateActionSheet->view()->setUserInteractionEnabled(true);
  dateActionSheet->view()->addSubview(picker);
  presentViewController(dateActionSheet, true);
}

void HVIPCPlayBackViewController::actionSheetClickedButtonAtIndex(long index) {
  auto sheet = dateActionSheet;
  dateActionSheet.reset();
  if (index != 0 || !sheet) return;
  auto picker = std::dynamic_pointer_cast<UIDatePicker>(sheet->view()->viewWithTag(101));
  if (!picker) return;
  const NSDate date = picker->date();
  if (dayText(date) > dayText(NSDate())) {
    ProgressHUD::dismiss();
    toast("playback_dateerr");
    return;
  }
  // Only a running take stops here; the sound stays as it is.
  stopRecordingIfAny();
  selectedDate = date;
  searchChosenDay(date);
}

void HVIPCPlayBackViewController::dateSelectionSheetDidSelectDate(DateSelectionSheet&, const NSDate& date) {
  runOnMain([date](HVIPCPlayBackViewController& s) { s.dateChosen(date); });
}

void HVIPCPlayBackViewController::dateChosen(const NSDate& date) {
  const int ch = selectLocalChannel;
  setSoundOff();
  stopRecordingIfAny();
  if (dayText(date) > dayText(NSDate())) {
    toast("playback_dateerr");
    noPlayBacklist = true;
    sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
    pauseImage->setTitle(text("playback_nofile"), UIControlStateNormal);
    pauseImage->setHidden(false);
    placePauseImage();
    btnPause->setSelected(true);
    return;
  }
  searchChosenDay(date);
}

void HVIPCPlayBackViewController::searchChosenDay(const NSDate& date) {
  dateStr = dayText(date);
  if (timeLabel) timeLabel->setText(dateStr + " " + timeStr);
  if (titleDateLable) titleDateLable->setText(dateStr);
  playBackListArray.clear();
  playBackItems.clear();
  playBackAlarmListArray.clear();
  if (alarmTableview) alarmTableview->reloadData();
  // The stop's end report belongs to the old day: the next list reply clears the mark.
  changeDate = true;
  const int ch = selectLocalChannel;
  sendAsync([ch](IPCPlaybackDevice& d) { d.catPlayback(ch, 1027, 0); });
  playBackSendPlayVideoDate(date);
}

void HVIPCPlayBackViewController::shwoAccuratePlaybackDate() {
  if (!hVCalendarView) return;
  if (hVCalendarView->isShow)
    hVCalendarView->hide();
  else
    hVCalendarView->show();
}
