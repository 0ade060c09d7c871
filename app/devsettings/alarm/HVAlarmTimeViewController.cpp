/*
 * Shows the window as three rows and writes a changed one to the camera. Relay cameras are read
 * and written through mdetectDict, the others through the cached parameters and
 * RemoteSetAlarmTime. refreshTimes derives begintime and endtime from that data before they are
 * shown or edited, and writeWindow sends them and starts a wait marked by isSetting. The wait ends
 * with a reply or after kWaitSeconds, and until then taps start no second write.
 */
#include "app/devsettings/alarm/HVAlarmTimeViewController.h"

#include <cstdlib>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/SettingsBusy.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/alarm/AlarmPages.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
#include "app/devsettings/alarm/AlarmSettingsUtil.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;
using namespace alarmsettings;

namespace {

// "07:30" gives 7; atoi turns empty or non-numeric text into 0 instead of failing.
int hourOf(const std::string& hhmm) { return std::atoi(hhmm.substr(0, 2).c_str()); }
// Text shorter than "HH:mm" gives 0, and the size check also keeps substr(3, 2) from throwing on
// fewer than three characters.
int minuteOf(const std::string& hhmm) { return hhmm.size() >= 5 ? std::atoi(hhmm.substr(3, 2).c_str()) : 0; }

}  // namespace

std::shared_ptr<HVAlarmTimeViewController> HVAlarmTimeViewController::me() {
  return std::static_pointer_cast<HVAlarmTimeViewController>(shared_from_this());
}

// Without a device model the page takes the non-relay path, so code behind this check can rely on
// deviceModel being set.
bool HVAlarmTimeViewController::isRelay() const { return deviceModel && deviceModel->constyle == "3"; }

void HVAlarmTimeViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  setTitle(L("protect_time"));
  view()->setBackgroundColor(UIColor::whiteColor());
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());
  arrayList = protectTimeRows();
  selectedIndex = 1;
  if (isRelay()) getMdetectParam();
}

void HVAlarmTimeViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  alarmPageShown(me());
}

void HVAlarmTimeViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  setSettingShown(false);
  if (showTimeAlert) showTimeAlert->hide();
  // "Setting..." lies on the window and takes every touch: it goes with the page (only its own, by its text).
  devsettings::dismissBusyShowing(L("Operation_setting"));
}

void HVAlarmTimeViewController::getMdetectParam() {
  auto sdk = AlarmSettingsSdk::shared();
  sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
  sdk->VTLGetMdetect(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword());
}

// Overwrites both times when it finds data, so an edit must be applied after this call and sent
// before the next one. A relay camera's entry is found by remote channel, counted from 1: channel
// 2 reads times[1]. If there is no such entry, the times stay as they were.
void HVAlarmTimeViewController::refreshTimes() {
  if (isRelay()) {
    const Json::Value& task = member(mdetectDict, "task");
    if (flag(task, "bAllTime")) {
      begintime = "00:00", endtime = "23:59";
      return;
    }
    const int remote = AlarmSettingsSdk::shared()->secondGetNRemoteChannel(selectLocalChannel);
    const Json::Value& times = member(task, "time");
    if (times.isArray() && remote >= 1 && remote - 1 < static_cast<int>(times.size())) {
      const Json::Value& t = times[remote - 1];
      begintime = changeLowTen(member(t, "begin_hour")) + ":" + changeLowTen(member(t, "begin_min"));
      endtime = changeLowTen(member(t, "end_hour")) + ":" + changeLowTen(member(t, "end_min"));
    }
    return;
  }
  const std::string text = textValue(member(cachedParams(deviceModel ? deviceModel->deviceGuid : ""), "alarmTime0"));
  // Status is set by choosing the whole day and cleared by a picked time; while it is set the
  // cached text is ignored.
  if (text.size() < 5 || Status) {
    begintime = "00:00", endtime = "23:59";
    return;
  }
  // "08:00:00-18:30:00" is cut at the dash and each part to five characters, giving 08:00 and
  // 18:30. With more than one dash the first and last parts count, and with none the end becomes
  // 23:59.
  const size_t first = text.find('-'), last = text.rfind('-');
  begintime = text.substr(0, first).substr(0, 5);
  endtime = last == std::string::npos ? "23:59" : text.substr(last + 1).substr(0, 5);
  // A kept time that is no time of day is shown, and so saved back, as the whole day.
  if (!alarmsettings::isClockTime(begintime) || !alarmsettings::isClockTime(endtime))
    begintime = "00:00", endtime = "23:59";
}

double HVAlarmTimeViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath path) {
  return settingsScale() * (path.row == 0 ? 136 : 112);
}

std::shared_ptr<UITableViewCell> HVAlarmTimeViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                           NSIndexPath path) {
  auto cell = dequeueRowCell(table);
  if (path.row < 0 || path.row >= static_cast<long>(arrayList.size())) return cell;
  refreshTimes();
  auto row = arrayList[static_cast<size_t>(path.row)];
  row->detailText = path.row == 1 ? begintime : path.row == 2 ? endtime : "";
  cell->initContentCells(*row, tableViewHeightForRowAtIndexPath(table, path), table.frame().size.width);
  return cell;
}

void HVAlarmTimeViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (path.row == 0) {
    if (isSetting) return;
    Status = true;
    writeWindow(true);
    return;
  }
  showTimerPickerWithIndex(static_cast<int>(path.row));
}

void HVAlarmTimeViewController::showTimerPickerWithIndex(int row) {
  // The dialog's answer does not name a row, so this remembers which side the picked time
  // replaces: 1 is the start, another row the end.
  selectedIndex = row;
  refreshTimes();
  const std::string current = row == 1 ? begintime : endtime;
  showTimeAlert = showBoundPicker(me(), current, kPickerTag);
}

void HVAlarmTimeViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                              const std::string& time, int) {
  if (index != 1 || alert.tag() != kPickerTag) return;
  alert.hide();
  if (time.size() < 5) return;
  // Refreshing first supplies the side that was not picked; the pick then replaces its own. After
  // a whole-day choice on a non-relay camera, a picked start of 08:00 gives 08:00 to 23:59.
  refreshTimes();
  (selectedIndex == 1 ? begintime : endtime) = time.substr(0, 5);
  const std::string begin = begintime, end = endtime;
  if (isSetting) {
    if (tableView) tableView->reloadData();
    return;
  }
  // A relay camera gets no window of zero length: 08:00 to 08:00 is refused with a message and
  // nothing is sent.
  if (isRelay() && hourOf(begin) == hourOf(end) && minuteOf(begin) == minuteOf(end)) {
    toastKey("vtl_device_setting_alarm_time__error_info");
    return;
  }
  Status = false;
  writeWindow(false);
}

void HVAlarmTimeViewController::alarmTimeBtnCallBackWithTime(const std::string& time) {
  (selectedIndex == 1 ? begintime : endtime) = time;
}

void HVAlarmTimeViewController::putWindow(bool wholeDay) {
  const int remote = AlarmSettingsSdk::shared()->secondGetNRemoteChannel(selectLocalChannel);
  // Remote channels count from 1 and the list from 0; a channel below 1 uses the first entry.
  const int at = remote >= 1 ? remote - 1 : 0;
  auto fill = [&](Json::Value& e, bool seconds) {
    e["week"] = "EveryDay";
    e["begin_hour"] = hourOf(begintime);
    e["begin_min"] = minuteOf(begintime);
    e["end_hour"] = hourOf(endtime);
    e["end_min"] = minuteOf(endtime);
    if (seconds) {
      e["begin_sec"] = 0;
      e["end_sec"] = 0;
    }
  };
  // The device's own dictionary: its parts are checked, changed as copies and put back.
  Json::Value task = safe::objectForKey(mdetectDict, "task");
  if (!task.isObject()) task = Json::Value(Json::objectValue);
  Json::Value times = safe::objectForKey(task, "time");
  if (!times.isArray()) {
    times = Json::Value(Json::arrayValue);
    Json::Value e(Json::objectValue);
    fill(e, true);
    times.append(e);
  } else {
    // An entry for a channel past the end of the list fills the gap with empty entries.
    while (static_cast<int>(times.size()) < at) times.append(Json::Value(Json::objectValue));
    // With one entry in the list and remote channel 3, at is 2: the loop has added one empty
    // entry, and the assignment to times[2] makes the third.
    Json::Value e = safe::objectAtIndex(times, static_cast<unsigned long>(at));
    if (!e.isObject()) e = Json::Value(Json::objectValue);
    // In an existing list, seconds are written only for a picked window; a whole day leaves those
    // already in the entry alone.
    fill(e, !wholeDay);
    times[at] = e;
  }
  task["time"] = times;
  mdetectDict["task"] = task;
}

// Sends the window and starts the wait. The times have to be handed over before the reload at the
// end, because each drawn cell calls refreshTimes, which can replace them with the held ones.
bool HVAlarmTimeViewController::writeWindow(bool wholeDay) {
  if (wholeDay) begintime = "00:00", endtime = "23:59";
  isSetting = true;
  ProgressHUD::show(L("Operation_setting"), false);
  auto sdk = AlarmSettingsSdk::shared();
  if (isRelay()) {
    Json::Value task = safe::objectForKey(mdetectDict, "task");
    if (!task.isObject()) task = Json::Value(Json::objectValue);
    // A picked 00:00 to 23:59 counts as the whole day too. The flag goes into mdetectDict before
    // putWindow runs, which takes its task from there and adds the times.
    task["bAllTime"] = wholeDay || (begintime == "00:00" && endtime == "23:59");
    if (!mdetectDict.isObject()) mdetectDict = Json::Value(Json::objectValue);
    mdetectDict["task"] = task;
    putWindow(wholeDay);
    sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
    // The block works on its own copies, so the page can change mdetectDict or be closed while the
    // call runs on the worker queue.
    dispatch_async(dispatch_get_global_queue(0, 0),
                   [sdk, ch = selectLocalChannel, md = mdetectDict, u = deviceModel->deviceUsername(),
                    p = deviceModel->devicePassword()] { sdk->VTLSetMdetect(ch, md, u, p); });
  } else {
    sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
    sdk->RemoteSetAlarmTime(selectLocalChannel, begintime, endtime);
  }
  // A new write replaces the wait of an earlier one, so an old time-out cannot end this wait early.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(static_cast<const void*>(this), "dismissHUD");
  std::weak_ptr<HVAlarmTimeViewController> weak = me();
  tv::RunLoop::main().performSelector(
      me(), "dismissHUD",
      [weak] {
        if (auto s = weak.lock()) s->dismissHUD();
      },
      kWaitSeconds);
  if (tableView) tableView->reloadData();
  return true;
}

void HVAlarmTimeViewController::dismissHUD() {
  if (!isSetting) return;
  ProgressHUD::dismiss();
  isSetting = false;
}

// Ends the wait on a reply and cancels the timer, which would otherwise still fire later.
void HVAlarmTimeViewController::endWait() {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(static_cast<const void*>(this), "dismissHUD");
  ProgressHUD::dismiss();
  isSetting = false;
}

void HVAlarmTimeViewController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  onMainWithPage(me(), [reply](auto& s) {
    const auto given = relayMethodOf(reply);
    if (!given) return;
    const std::string& method = *given;
    if (method == "mdetect_get_param") {
      // A reply without a result object keeps the last known one; the wait ends either way.
      if (member(reply, "result").isObject()) s.mdetectDict = safe::objectForKey(reply, "result");
      s.endWait();
      if (s.tableView) s.tableView->reloadData();
    } else if (method == "mdetect_set_param") {
      s.endWait();
      // The object is requested anew after a write, while TimeBackBlock gets the one held now,
      // without waiting for that read.
      s.getMdetectParam();
      if (s.TimeBackBlock) s.TimeBackBlock(s.mdetectDict);
    }
  });
}

void HVAlarmTimeViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  if (type != 1002 || !payload.isObject()) return;
  std::weak_ptr<HVAlarmTimeViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak, payload] {
    auto s = weak.lock();
    if (!s) return;
    // Stored before the reload, because refreshTimes reads these cameras' window from the cache.
    if (s->deviceModel) storeParams(s->deviceModel->deviceGuid, payload);
    s->endWait();
    if (s->tableView) s->tableView->reloadData();
  });
}
