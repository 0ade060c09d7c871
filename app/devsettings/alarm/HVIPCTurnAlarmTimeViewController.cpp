/*
 * Shows and changes the daily guard window of one camera as three rows: whole day, start and end.
 * Cells are filled through refreshTimes(), which takes both bounds from the cached record unless
 * Status holds them at the whole day. A tap on the first row, or a time confirmed in the picker,
 * ends in write(), which sends both bounds as one text and starts a time-out. applyAnswer() puts
 * them into the cached record only when the camera reports success, and isSetting keeps a second
 * write from starting meanwhile.
 */
#include "app/devsettings/alarm/HVIPCTurnAlarmTimeViewController.h"

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/SettingsBusy.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/alarm/AlarmPages.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
#include "app/devsettings/alarm/AlarmSettingsUtil.h"
#include "app/uikit/HVAlarmSettingCell.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;
using namespace alarmsettings;

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
}  // namespace

// Needs a page that a shared_ptr already owns, so it cannot be called from a constructor.
std::shared_ptr<HVIPCTurnAlarmTimeViewController> HVIPCTurnAlarmTimeViewController::me() {
  return std::static_pointer_cast<HVIPCTurnAlarmTimeViewController>(shared_from_this());
}

void HVIPCTurnAlarmTimeViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  selectedIndex = 0;
  setTitle(L("protect_time"));
  view()->setBackgroundColor(UIColor::whiteColor());
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());
  arrayList = protectTimeRows();
}

void HVIPCTurnAlarmTimeViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  alarmPageShown(me());
}

void HVIPCTurnAlarmTimeViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  setSettingShown(false);
  if (showTimeAlert) showTimeAlert->hide();
  // "Setting..." lies on the window and takes every touch: it goes with the page (only its own, by its text).
  devsettings::dismissBusyShowing(L("Operation_setting"));
}

void HVIPCTurnAlarmTimeViewController::refreshTimes() {
  const std::string text =
      textValue(member(cachedParams(deviceInfoModel ? deviceInfoModel->deviceGuid : ""), "alarmTime0SE"));
  // Status outranks the cached record: after a whole-day choice, cells redrawn before the camera
  // answers still show 00:00 and 23:59. A text too short to hold one HH:MM gives the same pair.
  if (text.size() < 5 || Status) {
    begintime = "00:00", endtime = "23:59";
    return;
  }
  // Only the first five characters of each side count: "08:30:00-17:45:59" gives 08:30 and 17:45.
  // Without a dash there is no second side, so both bounds come from the start of the text.
  const size_t first = text.find('-'), last = text.rfind('-');
  begintime = (first == std::string::npos ? text : text.substr(0, first)).substr(0, 5);
  endtime = (last == std::string::npos ? text : text.substr(last + 1)).substr(0, 5);
  // A kept time that is no time of day is shown, and so saved back, as the whole day.
  if (!alarmsettings::isClockTime(begintime) || !alarmsettings::isClockTime(endtime))
    begintime = "00:00", endtime = "23:59";
}

double HVIPCTurnAlarmTimeViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath path) {
  return settingsScale() * (path.row == 0 ? 136 : 112);
}

std::shared_ptr<UITableViewCell> HVIPCTurnAlarmTimeViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                  NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVAlarmSettingCell>(
      table.dequeueReusableCellWithIdentifier(HVAlarmSettingCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<HVAlarmSettingCell>();
  if (path.row < 0 || path.row > 2) return cell;
  refreshTimes();
  cell->indexPath = path;
  cell->initContentCells(*arrayList[static_cast<size_t>(path.row)], tableViewHeightForRowAtIndexPath(table, path),
                         table.frame().size.width);
  cell->HeadlineImageView->setHidden(true);
  cell->setValueText(path.row == 1 ? begintime : path.row == 2 ? endtime : "");
  return cell;
}

void HVIPCTurnAlarmTimeViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (path.row == 0) {
    Status = true;
    if (isSetting) return;
    begintime = "00:00", endtime = "23:59";
    write();
    if (tableView) tableView->reloadData();
    return;
  }
  showTimerPickerWithIndex(static_cast<int>(path.row));
}

void HVIPCTurnAlarmTimeViewController::showTimerPickerWithIndex(int row) {
  selectedIndex = row;
  refreshTimes();
  showTimeAlert = showBoundPicker(me(), row == 1 ? begintime : endtime, kPickerTag);
}

void HVIPCTurnAlarmTimeViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                     int, const std::string& time, int) {
  // Only button 1 of the picker opened under kPickerTag changes a time.
  if (index != 1 || alert.tag() != kPickerTag) return;
  alert.hide();
  if (time.size() < 5) return;
  // Both bounds are reloaded first so that only the picked one changes. After a whole-day choice
  // the other bound is the whole day's: picking 08:30 as the start gives 08:30 to 23:59.
  refreshTimes();
  (selectedIndex == 1 ? begintime : endtime) = time.substr(0, 5);
  if (isSetting) return;
  // Left set, this would make refreshTimes() go on giving the whole day after the new window is
  // stored.
  Status = false;
  write();
}

void HVIPCTurnAlarmTimeViewController::write() {
  if (!deviceInfoModel) return;
  isSetting = true;
  ProgressHUD::show(L("Operation_setting"));
  auto sdk = AlarmSettingsSdk::shared();
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  // The end minute is included in full: 08:30 and 17:45 go out as "08:30:00-17:45:59", the form
  // applyAnswer() stores and refreshTimes() parses.
  sdk->QLKSendOperationText(selectLocalChannel, 1052, begintime + ":00-" + endtime + ":59", needConnectDev ? 1 : 0,
                            deviceInfoModel->deviceGuid, deviceInfoModel->deviceUsername(),
                            deviceInfoModel->devicePassword());
  // One wait at a time: a new write replaces the time-out of the one before, an answer cancels it.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(static_cast<const void*>(this), "dismissHUD");
  std::weak_ptr<HVIPCTurnAlarmTimeViewController> weak = me();
  tv::RunLoop::main().performSelector(
      me(), "dismissHUD",
      [weak] {
        auto s = weak.lock();
        // An answer has already cleared isSetting; without one, this frees the page for another
        // write and leaves the cached record alone.
        if (!s || !s->isSetting) return;
        ProgressHUD::dismiss();
        s->isSetting = false;
      },
      kWaitSeconds);
}

void HVIPCTurnAlarmTimeViewController::turnNetWorkHelpTextChatCallBack(int, int, const Json::Value& payload) {
  onMainWithPage(me(), [payload](auto& s) { s.applyAnswer(payload); });
}

void HVIPCTurnAlarmTimeViewController::applyAnswer(const Json::Value& payload) {
  isSetting = false;
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(static_cast<const void*>(this), "dismissHUD");
  // A missing result reads as 0 and so counts as a failure, which leaves the cached record
  // unchanged.
  if (intValue(member(payload, "result"), 0) != 1) {
    ProgressHUD::showSuccess(L("error_streamCat"));
    return;
  }
  const std::string number = deviceInfoModel ? deviceInfoModel->deviceGuid : "";
  // The whole record is copied, one key replaced and the copy stored back, so the other parameters
  // survive. Storing comes before reloadData(), because the cells read their times from the
  // record.
  Json::Value params = cachedParams(number);
  params["alarmTime0SE"] = begintime + ":00-" + endtime + ":59";
  defaults().setObject(params, paramCacheKey(number));
  ProgressHUD::showSuccess(L("operation_success"));
  if (tableView) tableView->reloadData();
}
