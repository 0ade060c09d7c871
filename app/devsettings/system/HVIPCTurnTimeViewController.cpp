#include "app/devsettings/system/HVIPCTurnTimeViewController.h"

#include <cctype>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/SettingsBusy.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/system/DevSystemKeys.h"
#include "app/devsettings/system/DevSystemSdk.h"
#include "app/devsettings/system/DevSystemTime.h"
#include "app/devsettings/system/HVTimeZoneViewController.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;
using namespace devsystem;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

}  // namespace

HVIPCTurnTimeViewController::~HVIPCTurnTimeViewController() {
  if (timer) timer->invalidate();
}

std::shared_ptr<HVIPCTurnTimeViewController> HVIPCTurnTimeViewController::me() {
  return std::static_pointer_cast<HVIPCTurnTimeViewController>(shared_from_this());
}

bool HVIPCTurnTimeViewController::isConnect() const { return deviceModel && deviceModel->constyle == "1"; }
bool HVIPCTurnTimeViewController::isCDevice() const { return isCatEyeNumber(deviceModel); }
Json::Value HVIPCTurnTimeViewController::cacheEntry() const { return paramsOf(deviceModel); }

void HVIPCTurnTimeViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  setTitle(L("setting_device_time_timeZone"));
  view()->setBackgroundColor(UIColor::whiteColor());
  zoneArray = homeZones();
  NSNotificationCenter::defaultCenter().addObserver(me(), &HVIPCTurnTimeViewController::changeZone, kChangeZone);
  streamMediaDict = cacheEntry();
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStylePlain, me());
  buildRows();
  if (isConnect()) getCatSupportOperation();
}

void HVIPCTurnTimeViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  modifiedTime.reset();
  setSettingShown(true);
}

void HVIPCTurnTimeViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  modifiedTime.reset();
  setSettingShown(false);
  // "Setting..." lies on the window and takes every touch: it goes with the page (only its own, by its text).
  devsettings::dismissBusyShowing(L("Operation_setting"));
  for (auto* a : {&showTimeAlert, &showTimeFormatAlert})
    if (*a) (*a)->hide();
}

void HVIPCTurnTimeViewController::buildRows() {
  arrayList = timeSettingRows(4, isConnect());
  if (!isConnect()) return;
  const bool on = boolValue(member(cacheEntry(), "bSntp"));
  arrayList[0]->isOpen = on;
  if (on) arrayList.erase(arrayList.begin() + 1, arrayList.begin() + 3);
}

void HVIPCTurnTimeViewController::getCatSupportOperation() {
  streamMediaDict = cacheEntry();
  dropUnsupportedRows(arrayList, streamMediaDict);
}

std::string HVIPCTurnTimeViewController::getTime(int a) {
  const long stored = intValue(member(cacheEntry(), "timeFormat"), 0);
  const int f = stored >= 0 && stored <= 2 ? static_cast<int>(stored) : 1;
  if (a < 0 || a > 2) a = f;
  if (modifiedTime) return rewriteDate(*modifiedTime, a);
  NSDateFormatter fmt;
  // The 24-hour clock: a 12-hour field without AM/PM would show 15:07 as 03:07.
  fmt.setDateFormat(dateFormatPatterns()[a] + " HH:mm:ss");
  return fmt.stringFromDate(NSDate());
}

std::string HVIPCTurnTimeViewController::detailFor(const HVNMoreSetting& row) {
  const std::string& op = row.operationName;
  if (op == "nTimeFormat") {
    if (arrayList.size() == 3) return getTime(-1);
    const long f = intValue(member(cacheEntry(), isCDevice() ? "nTimeFormat" : "timeFormat"), 0);
    if (f < 0) return "";
    return formatArray[f > 2 ? 0 : f];
  }
  if (op == "nSystime") return getTime(-1);
  if (op == "timeZone") {
    currentIndex = static_cast<int>(intValue(member(cacheEntry(), isCDevice() ? "nTimeZone" : "timezone"), 0));
    return currentIndex >= -12 && currentIndex <= 12 ? zoneArray[12 - currentIndex] : "";
  }
  return "";
}

long HVIPCTurnTimeViewController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  return timeRowsInSection(arrayList.size(), section);
}

std::shared_ptr<UITableViewCell> HVIPCTurnTimeViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                             NSIndexPath path) {
  auto cell = dequeueRowCell(table);
  const long pos = path.section + path.row;
  if (pos < 0 || pos >= static_cast<long>(arrayList.size())) return cell;
  auto r = arrayList[pos];
  r->detailText = path.section == 0 ? "" : detailFor(*r);
  cell->initContentCells(*r, settingsScale() * 136, view()->bounds().size.width);
  // With network time on, only the zone can change.
  const bool covered =
      path.section == 1 && r->operationName != "timeZone" && boolValue(member(streamMediaDict, "bSntp"));
  cell->setUserInteractionEnabled(!covered);
  cell->setAlpha(covered ? 0.5 : 1);
  cell->setAccessibilityIdentifier(r->operationName);
  return cell;
}

double HVIPCTurnTimeViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 136;
}

double HVIPCTurnTimeViewController::tableViewHeightForHeaderInSection(UITableView&, long section) {
  return section == 1 ? settingsScale() * 24 : 0.0000001;
}

std::shared_ptr<UIView> HVIPCTurnTimeViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  return sectionBand();
}

void HVIPCTurnTimeViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  const long pos = path.section + path.row;
  if (pos < 0 || pos >= static_cast<long>(arrayList.size())) return;
  auto r = arrayList[pos];
  if (path.section == 0) return changeBtnStatus(!r->isOpen);
  const std::string& op = r->operationName;
  if (op == "nTimeFormat") {
    if (arrayList.size() == 3)
      showTimeView();
    else
      showTimeFormatView();
  } else if (op == "nSystime") {
    showTimeView();
  } else if (op == "timeZone") {
    detailFor(*r);
    auto list = std::make_shared<HVIPCTurnTimeZoneViewController>();
    list->zonearray = zoneArray;
    list->currentZone = currentIndex;
    list->deviceModel = deviceModel;
    list->needConnectDev = needConnectDev;
    if (auto nav = navigationController()) nav->pushViewController(list, true);
  }
}

void HVIPCTurnTimeViewController::showTimeFormatView() {
  const long pre = intValue(member(cacheEntry(), isCDevice() ? "nTimeFormat" : "timeFormat"), 0);
  showTimeFormatAlert = showFormatPicker(me(), formatArray, pre, kFormatTag);
}

void HVIPCTurnTimeViewController::showTimeView() { showTimeAlert = showTimePicker(me(), kTimeTag); }

void HVIPCTurnTimeViewController::takeTextRole() {
  DevSettingsSdk::shared()->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
}

void HVIPCTurnTimeViewController::send(int type, int value, bool openChannel) {
  auto sdk = DevSettingsSdk::shared();
  if (openChannel) return sdk->QLKSendOperation(selectLocalChannel, type, value);
  sdk->QLKNoNeedConnectSendIPCOperation(selectLocalChannel, type, value, needConnectDev ? 1 : 0,
                                        deviceModel->deviceGuid, deviceModel->deviceUsername(),
                                        deviceModel->devicePassword());
}

void HVIPCTurnTimeViewController::startCountdown() { startSecondCountdown(me(), 10); }

void HVIPCTurnTimeViewController::stopCountdown() { stopTimer(timer); }

void HVIPCTurnTimeViewController::secondRun() {
  if (second < 0) {
    stopCountdown();
    DevSystemSdk::shared()->clearNbrNWTDDelegateIfHeldBy(static_cast<const nbrNetWorkHelpTextDataDelegate*>(this));
    ProgressHUD::dismiss();
  }
  --second;
}

void HVIPCTurnTimeViewController::changeBtnStatus(bool on) {
  if (!deviceModel) return;
  ProgressHUD::show(L("Operation_setting"), false);
  takeTextRole();
  Status = on;
  startCountdown();
  send(1039, on ? 1 : 0, isCDevice());
}

void HVIPCTurnTimeViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                int choice, const std::string& time, int) {
  if (index != 1) return;
  if (alert.tag() == kFormatTag) {
    alert.hide();
    alarmTimeSaveCallBackWithTimeFormat(choice);
  } else if (alert.tag() == kTimeTag) {
    alert.hide();
    alarmTimeBtnCallBackWithTime(time);
  }
}

void HVIPCTurnTimeViewController::alarmTimeSaveCallBackWithTimeFormat(int k) {
  if (k < 0 || k > 2) return;
  setTimeFormatAndTimeWithFormat(k, getTime(1));
}

void HVIPCTurnTimeViewController::alarmTimeBtnCallBackWithTime(const std::string& t) {
  if (!deviceModel) return;
  modifiedTime = t;
  startCountdown();
  ProgressHUD::show(L("Operation_setting"), false);
  takeTextRole();
  const size_t blank = t.find(' ');
  const std::string text = blank == std::string::npos ? t : t.substr(0, blank) + "-" + t.substr(blank + 1);
  DevSystemSdk::shared()->QLKSendOperationText(selectLocalChannel, 1036, text, needConnectDev ? 1 : 0,
                                               deviceModel->deviceGuid, deviceModel->deviceUsername(),
                                               deviceModel->devicePassword());
  reload();
}

void HVIPCTurnTimeViewController::setTimeFormatAndTimeWithFormat(int k, const std::string& time) {
  if (!deviceModel) return;
  const long stored = intValue(member(streamMediaDict, "timeFormat"), 1);
  const long current = stored >= 0 && stored <= 2 ? stored : 1;
  if (k == current) return;
  ProgressHUD::show(L("Operation_setting"), false);
  takeTextRole();
  startCountdown();
  timeIndex = k;
  send(1038, k, false);
  modifiedTime = time;
  onMainWithPage(me(), [](auto& s) { s.reload(); });
}

void HVIPCTurnTimeViewController::changeZone() {
  if (!deviceModel) return;
  currentIndex = static_cast<int>(intValue(member(cacheEntry(), "timezone"), 0));
  if (isConnect()) {
    streamMediaDict = cacheEntry();
    currentIndex = static_cast<int>(intValue(member(streamMediaDict, isCDevice() ? "nTimeZone" : "timezone"), 0));
  }
  const long chosen = defaults().integerForKey(kZone);
  if (chosen < 0 || chosen > 24) return;
  selectIndex = static_cast<int>(chosen);
  if (currentIndex == 12 - selectIndex) return;
  takeTextRole();
  if (isConnect()) {
    ProgressHUD::show(L("Operation_setting"), false);
    send(1037, 12 - selectIndex, isCDevice());
    busyLimit_.arm();
  } else {
    DevSettingsSdk::shared()->RemoteOperationSendDataToDevice(selectLocalChannel, 1018, 12 - selectIndex);
  }
}

void HVIPCTurnTimeViewController::updateDeviceInfoDict(const std::string& key, const std::string& text) {
  storeParam(deviceModel, streamMediaDict, key, text);
}

void HVIPCTurnTimeViewController::reload() {
  if (tableView) tableView->reloadData();
}

void HVIPCTurnTimeViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  std::weak_ptr<HVIPCTurnTimeViewController> weak = me();
  Json::Value r = reply.isObject() ? reply : Json::Value(Json::objectValue);
  dispatch_async(dispatch_get_main_queue(), [weak, type, r] {
    if (auto s = weak.lock()) s->handleReply(type, r);
  });
}

void HVIPCTurnTimeViewController::handleReply(int type, const Json::Value& reply) {
  stopCountdown();
  busyLimit_.disarm();
  const TimeAnswer answer =
      timeSettingAnswer(type, reply, {isCDevice(), selectIndex, timeIndex, Status}, modifiedTime,
                        [this](const std::string& key, const std::string& value) { updateDeviceInfoDict(key, value); });
  if (answer == TimeAnswer::notTimeSetting) return;
  if (answer == TimeAnswer::networkTimeTaken) {
    buildRows();
    if (isConnect()) getCatSupportOperation();
  }
  reload();
}
