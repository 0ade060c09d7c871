#include "app/devsettings/system/HVTimeViewController.h"

#include <algorithm>
#include <cctype>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/HVSettingViewController.h"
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
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;
using namespace devsystem;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

std::string numberText(const Json::Value& v) {
  if (v.isString()) return safe::text(v).value_or("");
  if (v.isNumeric() || v.isBool()) return std::to_string(intValue(v, 0));
  return "";
}

// A month, day, hour, minute or second as a person writes it in a date: two digits ("09:07:00").
std::string twoDigits(const std::string& number) {
  const bool digits = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
  return digits && number.size() == 1 ? "0" + number : number;
}

}  // namespace

HVTimeViewController::~HVTimeViewController() {
  if (timer) timer->invalidate();
}

std::shared_ptr<HVTimeViewController> HVTimeViewController::me() {
  return std::static_pointer_cast<HVTimeViewController>(shared_from_this());
}

bool HVTimeViewController::isConnect() const {
  return deviceModel && intValue(Json::Value(deviceModel->constyle), 0) == 1;
}
bool HVTimeViewController::isRelay() const { return deviceModel && deviceModel->constyle == "3"; }
bool HVTimeViewController::isCDevice() const { return isCatEyeNumber(deviceModel); }
Json::Value HVTimeViewController::cacheEntry() const { return paramsOf(deviceModel); }

void HVTimeViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  setTitle(L(isCDevice() ? "setting_device_language_time" : "setting_device_time_timeZone"));
  view()->setBackgroundColor(UIColor::whiteColor());
  devTimeDict = Json::Value(Json::objectValue);
  devNtpDict = Json::Value(Json::objectValue);
  devOSDDict = Json::Value(Json::objectValue);
  zoneArray = isRelay() ? relayZones() : homeZones();
  streamMediaDict = cacheEntry();
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());
  buildRows();
  if (isConnect()) {
    getCatSupportOperation();
  } else if (isRelay()) {
    getDevNtpDict();
    getDevOSDDict();
    getDevTimeDict();
  }
  NSNotificationCenter::defaultCenter().addObserver(me(), &HVTimeViewController::changeZone, kChangeZone);
}

void HVTimeViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  HVSettingViewController::backToHubIfChannelLost(shared_from_this());
  modifiedTime.reset();
  setSettingShown(true);
}

void HVTimeViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  modifiedTime.reset();
  disarmBusyLimit();
  ProgressHUD::dismiss();
  setSettingShown(false);
  for (auto* a : {&showTimeFormatAlert, &showTimeAlert, &languageAlert})
    if (*a) (*a)->hide();
}

void HVTimeViewController::buildRows() {
  arrayList = timeSettingRows(isConnect() ? 5 : 4, true);
  bool on = false;
  if (isConnect())
    on = boolValue(member(streamMediaDict, "bSntp"));
  else if (isRelay())
    on = boolValue(member(devNtpDict, "bEnableNtp"));
  else
    on = boolValue(member(cacheEntry(), "bSntp"));
  arrayList[0]->isOpen = on;
  if (on) arrayList.erase(arrayList.begin() + 1, arrayList.begin() + 3);
  if (isConnect() && !isCDevice()) arrayList.pop_back();
}

void HVTimeViewController::getCatSupportOperation() {
  streamMediaDict = cacheEntry();
  dropUnsupportedRows(arrayList, streamMediaDict);
}

int HVTimeViewController::dateFormatValue() {
  const long v = intValue(member(isConnect() ? streamMediaDict : cacheEntry(), "nTimeFormat"), 0);
  return v < 0 || v > 2 ? 1 : static_cast<int>(v);
}

std::string HVTimeViewController::getTime(int a) {
  const int d = a >= 0 ? a : dateFormatValue();
  if (modifiedTime && d >= 0 && d <= 2) return rewriteDate(*modifiedTime, d);
  NSDateFormatter f;
  f.setDateFormat((d > 2 || isCDevice() ? std::string("yyyy-MM-dd") : formatArrayF[d < 0 ? 1 : d]) + " HH:mm:ss");
  return f.stringFromDate(NSDate());
}

std::string HVTimeViewController::detailFor(const HVNMoreSetting& row) {
  const std::string& op = row.operationName;
  if (isRelay()) {
    const std::string fmt = textValue(member(devOSDDict, "timeFormat"));
    const std::string word = fmt.substr(0, fmt.find(' '));
    if (op == "nTimeFormat") return word;
    if (op == "nSystime") {
      const Json::Value& t = member(devTimeDict, "tminfo");
      if (!t.isObject()) return "";
      auto m = [&](const char* k) {
        const std::string n = numberText(member(t, k));
        return std::string(k) == "year" ? n : twoDigits(n);
      };
      if (word == formatArray[0])
        return m("month") + "/" + m("day") + "/" + m("year") + " " + m("hour") + ":" + m("min") + ":" + m("sec");
      if (word == formatArray[1])
        return m("year") + "-" + m("month") + "-" + m("day") + " " + m("hour") + ":" + m("min") + ":" + m("sec");
      if (word == formatArray[2])
        return m("day") + "/" + m("month") + "/" + m("year") + " " + m("hour") + ":" + m("min") + ":" + m("sec");
      return "";
    }
    if (op == "timeZone") return "UTC" + textValue(member(devTimeDict, "tz"));
  }
  if (op == "nTimeFormat") return formatArray[dateFormatValue()];
  if (op == "nSystime") return getTime(-1);
  if (op == "timeZone") {
    const Json::Value& src = isConnect() ? streamMediaDict : cacheEntry();
    const long v = intValue(member(src, isConnect() && isCDevice() ? "nTimeZone" : "timezone"), 0);
    return v >= -12 && v <= 12 ? zoneArray[12 - v] : "";
  }
  if (op == "nLanguage") {
    const long k = intValue(member(streamMediaDict, "nLanguage"), 0);
    return k >= 0 && k < static_cast<long>(row.dataArr.size()) ? row.dataArr[k] : "";
  }
  return "";
}

long HVTimeViewController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  return timeRowsInSection(arrayList.size(), section);
}

std::shared_ptr<UITableViewCell> HVTimeViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                      NSIndexPath path) {
  auto cell = dequeueRowCell(table);
  const long pos = path.section + path.row;
  if (pos < 0 || pos >= static_cast<long>(arrayList.size())) return cell;
  auto r = arrayList[pos];
  if (path.section == 0) {
    if (isRelay()) r->isOpen = boolValue(member(devNtpDict, "bEnableNtp"));
    r->detailText.clear();
  } else {
    r->detailText = detailFor(*r);
  }
  cell->initContentCells(*r, settingsScale() * 136, view()->bounds().size.width);
  if (path.section == 0 && cell->BlineImageView) cell->BlineImageView->setHidden(true);
  cell->setAccessibilityIdentifier(r->operationName);
  return cell;
}

double HVTimeViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 136;
}

double HVTimeViewController::tableViewHeightForHeaderInSection(UITableView&, long section) {
  return section == 1 ? settingsScale() * 24 : 0.0000001;
}

std::shared_ptr<UIView> HVTimeViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  return sectionBand();
}

void HVTimeViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  const long pos = path.section + path.row;
  if (pos < 0 || pos >= static_cast<long>(arrayList.size())) return;
  auto r = arrayList[pos];
  if (path.section == 0) {
    // The row is the switch: a tap moves it.
    changeBtnStatus(!r->isOpen);
    return;
  }
  const std::string& op = r->operationName;
  if (op == "nTimeFormat") {
    showTimeFormatView();
  } else if (op == "nSystime") {
    showTimeView();
  } else if (op == "timeZone") {
    auto list = std::make_shared<HVTimeZoneViewController>();
    list->zonearray = zoneArray;
    list->deviceModel = deviceModel;
    list->timeZone = "UTC" + textValue(member(devTimeDict, "tz"));
    if (auto nav = navigationController()) nav->pushViewController(list, true);
  } else if (op == "nLanguage") {
    showLanguageView(pos);
  }
}

void HVTimeViewController::showTimeFormatView() {
  const Json::Value c = cacheEntry();
  const long pre = intValue(member(c, isConnect() && !isCDevice() ? "timeFormat" : "nTimeFormat"), 0);
  showTimeFormatAlert = showFormatPicker(me(), formatArray, pre, kFormatTag);
}

void HVTimeViewController::showTimeView() { showTimeAlert = showTimePicker(me(), kTimeTag); }

void HVTimeViewController::showLanguageView(long position) {
  if (position < 0 || position >= static_cast<long>(arrayList.size())) return;
  languageAlert = QLAlertView::initWithTableView(
      "", "", std::static_pointer_cast<QLAlertViewDelegate>(me()), arrayList[position]->dataArr,
      static_cast<int>(intValue(member(streamMediaDict, "nLanguage"), 0)), L("cancel"), L("confirm"));
  languageAlert->setTag(kLanguageTag);
  languageAlert->show();
}

void HVTimeViewController::showBusy() { ProgressHUD::show(L("Operation_setting"), false); }

void HVTimeViewController::armBusyLimit() { busyLimit_.arm(); }

void HVTimeViewController::disarmBusyLimit() { busyLimit_.disarm(); }

void HVTimeViewController::takeTextRole() {
  DevSettingsSdk::shared()->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
}

void HVTimeViewController::takeRelayRole() {
  DevSettingsSdk::shared()->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
}

void HVTimeViewController::startCountdown() { startSecondCountdown(me(), 10); }

void HVTimeViewController::stopCountdown() { stopTimer(timer); }

void HVTimeViewController::secondRun() {
  if (second < 0) {
    stopCountdown();
    // Only this page's role ends: a screen that took the delegate since keeps it.
    DevSystemSdk::shared()->clearNbrNWTDDelegateIfHeldBy(static_cast<const nbrNetWorkHelpTextDataDelegate*>(this));
    ProgressHUD::dismiss();
  }
  --second;
}

void HVTimeViewController::changeBtnStatus(bool on) {
  if (!deviceModel) return;
  showBusy();
  takeTextRole();
  Status = on;
  if (isConnect()) {
    startCountdown();
    DevSettingsSdk::shared()->QLKSendOperation(selectLocalChannel, 1039, on ? 1 : 0);
  } else if (isRelay()) {
    devNtpDict["bEnableNtp"] = on;
    takeRelayRole();
    DevSystemSdk::shared()->VTLSetTiming(selectLocalChannel, devNtpDict, deviceModel->deviceUsername(),
                                         deviceModel->devicePassword());
    armBusyLimit();
  } else {
    DevSettingsSdk::shared()->RemoteOperationSendDataToDevice(selectLocalChannel, 1024, on ? 1 : 0);
    armBusyLimit();
  }
}

void HVTimeViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int choice,
                                                         const std::string& time, int) {
  if (index != 1 || !deviceModel) return;
  switch (alert.tag()) {
    case kFormatTag:
      alert.hide();
      alarmTimeSaveCallBackWithTimeFormat(choice);
      break;
    case kTimeTag: {
      alert.hide();
      modifiedTime = time;
      if (isConnect()) {
        startCountdown();
        showBusy();
        takeTextRole();
        DevSystemSdk::shared()->QLKSendOperationText(selectLocalChannel, 1036, time, 1, deviceModel->deviceGuid,
                                                     deviceModel->deviceUsername(), deviceModel->devicePassword());
      } else if (isRelay()) {
        const size_t blank = time.find(' ');
        const auto d = splitText(time.substr(0, blank), '-');
        const auto t = splitText(blank == std::string::npos ? "" : time.substr(blank + 1), ':');
        if (d.size() != 3 || t.size() != 3) return;
        Json::Value info(Json::objectValue);
        if (safe::objectForKey(devTimeDict, "tminfo").isObject()) info = safe::objectForKey(devTimeDict, "tminfo");
        const char* keys[] = {"year", "month", "day", "hour", "min", "sec"};
        for (int i = 0; i < 6; ++i) info[keys[i]] = static_cast<int>(intValue(Json::Value(i < 3 ? d[i] : t[i - 3]), 0));
        devTimeDict["tminfo"] = info;
        takeRelayRole();
        DevSystemSdk::shared()->VTLSetTime(selectLocalChannel, devTimeDict, deviceModel->deviceUsername(),
                                           deviceModel->devicePassword());
      } else {
        setTimeFormatAndTimeWithFormat(dateFormatValue(), time);
      }
      reload();
      break;
    }
    case kLanguageTag:
      alert.hide();
      if (choice == intValue(member(streamMediaDict, "nLanguage"), 0)) {
        ProgressHUD::dismiss();
        return;
      }
      takeTextRole();
      DevSettingsSdk::shared()->QLKSendOperation(selectLocalChannel, 1042, choice);
      startCountdown();
      break;
    default:
      break;
  }
}

void HVTimeViewController::alarmTimeSaveCallBackWithTimeFormat(int k) {
  if (!deviceModel || k < 0 || k > 2) return;
  if (isRelay()) {
    devOSDDict["timeFormat"] = formatArray[k] + " hh:mm:ss";
    takeRelayRole();
    DevSystemSdk::shared()->VTLSetOSD(selectLocalChannel, devOSDDict, deviceModel->deviceUsername(),
                                      deviceModel->devicePassword());
    return;
  }
  if (k != dateFormatValue()) setTimeFormatAndTimeWithFormat(k, getTime(1));
}

void HVTimeViewController::setTimeFormatAndTimeWithFormat(int format, const std::string& time) {
  if (!deviceModel) return;
  showBusy();
  takeTextRole();
  if (isConnect()) {
    startCountdown();
    timeIndex = format;
    DevSettingsSdk::shared()->QLKSendOperation(selectLocalChannel, 1038, format);
  } else {
    DevSystemSdk::shared()->RemoteOperationSendDataToDeviceStr(selectLocalChannel, 1023,
                                                               std::to_string(format) + ":" + time);
    armBusyLimit();
  }
  modifiedTime = time;
  onMainWithPage(me(), [](auto& s) { s.reload(); });
}

void HVTimeViewController::changeZone() {
  if (!deviceModel) return;
  const long chosen = defaults().integerForKey(kZone);
  if (chosen < 0 || chosen >= static_cast<long>(zoneArray.size())) return;
  long v = 0;
  if (isRelay()) {
    const std::string current = "UTC" + textValue(member(devTimeDict, "tz"));
    const auto it = std::find(zoneArray.begin(), zoneArray.end(), current);
    v = it == zoneArray.end() ? -1 : static_cast<long>(it - zoneArray.begin());
  } else {
    if (isConnect()) streamMediaDict = cacheEntry();
    const Json::Value& src = isConnect() ? streamMediaDict : cacheEntry();
    v = intValue(member(src, isConnect() && isCDevice() ? "nTimeZone" : "timezone"), 0);
  }
  selectIndex = static_cast<int>(chosen);
  if (isRelay() ? selectIndex == v : v == 12 - selectIndex) return;
  takeTextRole();
  if (isConnect()) {
    showBusy();
    DevSettingsSdk::shared()->QLKSendOperation(selectLocalChannel, 1037, 12 - selectIndex);
    armBusyLimit();
  } else if (isRelay()) {
    devTimeDict["tz"] = zoneArray[selectIndex].substr(3);
    devTimeDict["tminfo"] = "";
    takeRelayRole();
    DevSystemSdk::shared()->VTLSetTime(selectLocalChannel, devTimeDict, deviceModel->deviceUsername(),
                                       deviceModel->devicePassword());
  } else {
    DevSettingsSdk::shared()->RemoteOperationSendDataToDevice(selectLocalChannel, 1018, 12 - selectIndex);
  }
}

void HVTimeViewController::getDevTimeDict() {
  takeRelayRole();
  DevSystemSdk::shared()->VTLGetTime(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword());
}
void HVTimeViewController::getDevNtpDict() {
  takeRelayRole();
  DevSystemSdk::shared()->VTLGetTiming(selectLocalChannel, deviceModel->deviceUsername(),
                                       deviceModel->devicePassword());
}
void HVTimeViewController::getDevOSDDict() {
  takeRelayRole();
  DevSystemSdk::shared()->VTLGetOSD(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword());
}

void HVTimeViewController::updateDeviceInfoDict(const std::string& key, const std::string& text) {
  storeParam(deviceModel, streamMediaDict, key, text);
}

void HVTimeViewController::reload() {
  if (tableView) tableView->reloadData();
}

void HVTimeViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  std::weak_ptr<HVTimeViewController> weak = me();
  Json::Value r = reply.isObject() ? reply : Json::Value(Json::objectValue);
  dispatch_async(dispatch_get_main_queue(), [weak, type, r] {
    if (auto s = weak.lock()) s->handleConnectReply(type, r);
  });
}

void HVTimeViewController::handleConnectReply(int type, const Json::Value& reply) {
  if (!deviceModel) return;
  disarmBusyLimit();
  const TimeAnswer answer =
      timeSettingAnswer(type, reply, {isCDevice(), selectIndex, timeIndex, Status}, modifiedTime,
                        [this](const std::string& key, const std::string& value) { updateDeviceInfoDict(key, value); });
  if (answer == TimeAnswer::networkTimeTaken) {
    buildRows();
    if (isConnect()) getCatSupportOperation();
  } else if (answer == TimeAnswer::notTimeSetting && type == 1042) {
    // The language: the device takes the other of its two.
    ProgressHUD::showSuccess(L("operation_success"));
    const long was = intValue(member(cacheEntry(), "nLanguage"), 0);
    updateDeviceInfoDict("nLanguage", was == 0 ? "1" : "0");
    ProgressHUD::showSuccess(L("settingSuccess"));
    streamMediaDict = cacheEntry();
  }
  reload();
}

void HVTimeViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  if (type != 1002 || !deviceModel || !payload.isObject()) return;
  storeParams(deviceModel->deviceGuid, payload);
  std::weak_ptr<HVTimeViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->disarmBusyLimit();
    ProgressHUD::dismiss();
    s->buildRows();
    s->reload();
  });
}

void HVTimeViewController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  if (!reply.isObject()) return;
  onMainWithPage(me(), [reply](auto& s) { s.handleRelay(reply); });
}

void HVTimeViewController::handleRelay(const Json::Value& reply) {
  if (!deviceModel) return;
  const std::string method = textValue(member(reply, "method"));
  const Json::Value& given = member(reply, "result");
  const Json::Value result = given.isObject() ? given : Json::Value(Json::objectValue);
  static const char* const known[] = {"dev_ntp_get",      "dev_ntp_set", "chnosd_get_param",
                                      "chnosd_set_param", "dev_gtime",   "dev_stime"};
  if (std::find(std::begin(known), std::end(known), method) == std::end(known)) return;
  disarmBusyLimit();
  ProgressHUD::dismiss();
  if (method == "dev_ntp_get") {
    devNtpDict = result;
    buildRows();
    reload();
  } else if (method == "dev_ntp_set") {
    getDevNtpDict();
  } else if (method == "chnosd_get_param") {
    devOSDDict = result;
    reload();
  } else if (method == "chnosd_set_param") {
    getDevOSDDict();
  } else if (method == "dev_gtime") {
    devTimeDict = result;
    reload();
  } else if (method == "dev_stime") {
    getDevTimeDict();
  }
}
